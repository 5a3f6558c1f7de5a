#!/bin/sh
# Fails when a program needs a library whose name matches the pattern (a
# basic regular expression), directly or through any library it loads.
#
# Used for GTK 3 (the desktop's address book packages bring it along; our
# programs use GTK 4, and the two cannot live in one process), and for the
# address book service's client, which only its module may need.
#
# usage: needs-none-of.sh PATTERN PROGRAM...
set -eu
pattern=$1
shift
for program in "$@"; do
    libraries=$(ldd "$program") || { echo "ldd failed on $program" >&2; exit 1; }
    if echo "$libraries" | grep -q "$pattern"; then
        echo "$program needs a library of '$pattern':" >&2
        echo "$libraries" | grep "$pattern" >&2
        exit 1
    fi
    echo "$program: $(echo "$libraries" | wc -l) libraries, none of '$pattern'"
done
