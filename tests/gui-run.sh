#!/bin/sh
# Runs a test program that shows web pages: on a virtual X display of its
# own, with the settings that keep WebKit quiet and small in tests.
set -eu
export GTK_A11Y=none
export WEBKIT_A11Y_BUS_ADDRESS=
export GSK_RENDERER=cairo
export WEBKIT_DISABLE_COMPOSITING_MODE=1
# WebKit's sandbox needs user namespaces; containers without them can only
# run pages unsandboxed. Only tests do this, never the application.
if ! bwrap --ro-bind / / true >/dev/null 2>&1; then
    export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
