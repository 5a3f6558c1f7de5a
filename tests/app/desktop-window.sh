#!/bin/sh
# The demo in a real GTK window on a virtual X display, against the
# reference ad network: it must open its window (not fall back to the
# headless screen), show its first ad and save the tour's screenshots.
#   desktop-window.sh JESTBOX ZAPRI
set -eu
jestbox=$1
zapri=$2
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$zapri" server --host 127.0.0.1 --port 0 >"$work/server.log" 2>&1 &
server=$!
address=""
for _ in $(seq 100); do
    address=$(sed -n 's/^zapri server: listening on //p' "$work/server.log")
    [ -n "$address" ] && break
    sleep 0.05
done
[ -n "$address" ] || { echo "the ad server did not start"; cat "$work/server.log"; exit 1; }

# GTK keeps one-time allocations until exit; they are not ours to report.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS
unset WAYLAND_DISPLAY
export GTK_A11Y=none WEBKIT_A11Y_BUS_ADDRESS=
# WebKit's sandbox needs user namespaces; containers without them can only
# run pages unsandboxed. Only tests do this, never the application.
if ! bwrap --ro-bind / / true >/dev/null 2>&1; then
    export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" GSK_RENDERER=cairo \
    xvfb-run -a -s "-screen 0 640x640x24" \
    "$jestbox" --ad-network "$address" --duration 24 --screenshots "$work/shots" >"$work/out.log" 2>&1 || {
    cat "$work/out.log"
    exit 1
}
cat "$work/out.log"
if grep -q "no display" "$work/out.log"; then
    echo "jestbox did not open a window"
    exit 1
fi
grep -q "Zapri: Did receive ad" "$work/out.log" || { echo "no ad was shown"; exit 1; }
for shot in 1-splash 2-fading 3-sound-screen 4-click 5-browser 6-carousel-page 7-canvas 8-search-ad 9-search-suggestions 10-call 11-contact; do
    [ -s "$work/shots/$shot.png" ] || { echo "missing screenshot $shot.png"; exit 1; }
done
# The tour's tap on the banner went to the ad network, whose click reply
# opened its landing page in the in-app browser.
grep -q 'jestbox: landing page "Zapri landing page' "$work/out.log" || { echo "the click opened no landing page"; exit 1; }
grep -q 'jestbox: landing page "Zapri canvas"' "$work/out.log" || { echo "the carousel opened no canvas"; exit 1; }
grep -q 'jestbox: [0-9]* suggestions for "pizza"' "$work/out.log" || { echo "typing on the search page showed no suggestions"; exit 1; }
grep -q 'jestbox: confirmation "Call ' "$work/out.log" || { echo "the call ad asked nothing"; exit 1; }
grep -q 'jestbox: confirmation "Add ' "$work/out.log" || { echo "the contact ad asked nothing"; exit 1; }
# The store ad's link went through the network's affiliate redirector and
# its store, and the cleaned link on the local store host went to the system.
grep -q 'jestbox: not opening http://127.0.0.3:[0-9]*/app/id123456789?mt=8$' "$work/out.log" || { echo "no cleaned store link reached the system"; exit 1; }
echo "desktop window: ok"
