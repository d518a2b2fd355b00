#!/bin/sh
# Runs a Windows program under Wine in a prefix of its own: run_under_wine.sh WINE PROGRAM.
# The program's exit code is the result.
prefix=$(mktemp -d)
export WINEPREFIX="$prefix" WINEDEBUG=-all
"$1" "$2"
rc=$?
"$(dirname "$1")/wineserver" -w 2>/dev/null || true
rm -rf "$prefix"
exit $rc
