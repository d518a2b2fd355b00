#!/bin/sh
# Runs a Windows program under Wine: run_under_wine.sh WINE PROGRAM [PREFIX]. The program's exit code is
# the result.
# Without PREFIX the program gets a new prefix of its own, which Wine takes some ten seconds to set up. A
# PREFIX folder is set up once and kept for the runs after it: only a prefix whose first run passed is kept,
# and what the probe leaves in its temporary folder goes before each run.
wine="$1"
program="$2"
if [ -n "$3" ]; then
    prefix="$3"
    if [ ! -f "$prefix/.set-up" ]; then
        rm -rf "$prefix"
        mkdir -p "$prefix"
    fi
    find "$prefix/drive_c" -name '테바노 tempdata' -prune -exec rm -rf {} + 2>/dev/null
    keep=1
else
    prefix=$(mktemp -d)
    keep=
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all
"$wine" "$program"
rc=$?
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true
if [ -z "$keep" ]; then
    rm -rf "$prefix"
elif [ $rc -eq 0 ]; then
    touch "$prefix/.set-up"
else
    rm -f "$prefix/.set-up"
fi
exit $rc
