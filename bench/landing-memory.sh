#!/bin/sh
# The demo's resident memory around a landing page: the demo runs headless
# against the reference ad network (a separate process on 127.0.0.1) under a
# virtual display, taps its first ad, and reports the resident set sizes of
# itself and of its WebKit processes before the tap, with the in-app browser
# up and its page loaded, and 15 s after Done (the browser keeps its web view
# 10 s after Done; then its web process ends); then it visits the browser a
# second time, to show what each visit leaves behind.
#
# usage: bench/landing-memory.sh [BUILD_DIR]   (default: build)
set -eu
build=${1:-build}
export GTK_A11Y=none
export WEBKIT_A11Y_BUS_ADDRESS=
# WebKit's sandbox needs user namespaces; only where they are missing do the
# pages run unsandboxed, as in the tests.
if ! bwrap --ro-bind / / true >/dev/null 2>&1; then
    export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi

work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

: >"$work/server.log"
"$build/tools/zapri" server --host 127.0.0.1 --port 0 >"$work/server.log" 2>&1 &
server=$!
url=
for _ in $(seq 100); do
    url=$(grep -o 'http://[^ ]*' "$work/server.log" | head -n 1 || true)
    [ -n "$url" ] && break
    sleep 0.1
done
if [ -z "$url" ]; then
    echo "landing-memory: the reference ad network did not start" >&2
    cat "$work/server.log" >&2
    exit 1
fi

# A first run of the demo: its documents and settings in a fresh folder.
if ! XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    xvfb-run -a -s "-screen 0 1024x768x24" "$build/app/jestbox" --ad-network "$url" --headless --memory-report \
    >"$work/report.txt" 2>"$work/jestbox.log"; then
    echo "landing-memory: the demo did not report" >&2
    tail -n 20 "$work/jestbox.log" >&2
    exit 1
fi
grep -E 'memory|landing page' "$work/report.txt"
