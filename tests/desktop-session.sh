#!/bin/sh
# Runs a test program in a private desktop session: HOME and the XDG
# directories in a fresh temporary directory, and a session bus of its own
# (dbus-run-session), on which the desktop's services (the address book of
# Evolution Data Server) start by D-Bus activation and end with the session.
# With --no-session-bus the program runs in the private directories without
# any session bus.
#
# usage: desktop-session.sh [--no-session-bus] PROGRAM [ARGUMENTS...]
set -eu
bus=yes
if [ "${1:-}" = "--no-session-bus" ]; then
    bus=no
    shift
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zapri-session-XXXXXX")
trap 'rm -rf "$work" 2>/dev/null || true' EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
# Under the sanitizers: the address book service's client libraries
# allocate on threads of their own through GLib, built without frame
# pointers; only a full unwind reaches the library that the leak
# suppressions name.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
fi
status=0
if [ $bus = yes ]; then
    dbus-run-session -- "$@" || status=$?
else
    env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY "$@" || status=$?
fi
exit $status
