#!/usr/bin/env bash
# Builds the Win32 test program of the OS layer with mingw-w64 and runs it under Wine.
# Usage: tests/platform_win/run.sh BUILD_DIR. Exit code: the program's (non-zero on any failed check).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath -m "${1:-build}")
OUT="$BUILD_DIR/platform_win"
mkdir -p "$OUT"

x86_64-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -municode -static -O1 \
    -Isrc/core/platform tests/platform_win/platform_win_test.cpp src/core/platform/platform_win.cpp \
    src/core/platform/win_util.cpp \
    -o "$OUT/platform_win_test.exe" -lshell32 -lole32 -luuid -ladvapi32

WINE=${WINE:-/usr/lib/wine/wine64}
# A prefix of its own, made fresh each run, so no earlier run's registry or files can make it pass.
export WINEPREFIX="$OUT/prefix" HOME="$OUT/home" WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
rm -rf "$WINEPREFIX" "$HOME"
mkdir -p "$HOME"
# No display is needed or wanted: the checks are console-only.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 300 "$WINE" wineboot --init >/dev/null 2>&1 || true
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 300 "$WINE" "$OUT/platform_win_test.exe" || status=$?
"${WINE%64}server" -k 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null || true
exit $status
