#!/bin/sh
# Fails when a program needs GTK 3, directly or through any library it
# loads (the desktop's address book packages bring GTK 3 along; our
# programs use GTK 4, and the two cannot live in one process).
#
# usage: no-gtk3.sh PROGRAM...
set -eu
for program in "$@"; do
    libraries=$(ldd "$program") || { echo "ldd failed on $program" >&2; exit 1; }
    if echo "$libraries" | grep -q 'libgtk-3'; then
        echo "$program loads GTK 3:" >&2
        echo "$libraries" | grep 'libgtk-3\|libgdk-3' >&2
        exit 1
    fi
    echo "$program: $(echo "$libraries" | wc -l) libraries, none of GTK 3"
done
