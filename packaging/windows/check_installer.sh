#!/usr/bin/env bash
# Compiles the resource script, and the installer script twice over a stand-in payload (warnings are
# errors). Where Wine is installed it also runs the installers silently: an install, an update in place
# while the old client is still ending, and the uninstall.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
WORK="$BUILD_DIR/installer-check"
NSI=packaging/windows/tevano.nsi
rm -rf "$WORK"
mkdir -p "$WORK"

# The program's own version resource and icon, compiled as the Windows build compiles them.
x86_64-w64-mingw32-windres "$BUILD_DIR/src/tevano.rc" -O coff -o "$WORK/tevano.res"

# What `cmake --install` puts beside the program, with a stand-in for the program.
make_payload() { # folder, stand-in text
    cmake --install "$BUILD_DIR" --prefix "$1" >/dev/null
    rm -f "$1/tevano"
    x86_64-w64-mingw32-gcc-posix -O1 -Wall -Werror \
        packaging/windows/stand_in_client.c "$WORK/tevano.res" -o "$1/Tevano.exe"
    echo "$2" >> "$1/Tevano.exe" # an overlay the loader ignores: tells the two versions apart
}
make_payload "$WORK/old" old
echo "an older version's library" > "$WORK/old/stale.dll"
make_payload "$WORK/new" new
echo "new" > "$WORK/new/new.dll"

# A signer that records what it is given, and one that refuses.
printf '#!/bin/sh\necho "$1" >> "%s/signed"\n' "$WORK" > "$WORK/sign"
printf '#!/bin/sh\nexit 1\n' > "$WORK/sign-fails"
chmod +x "$WORK/sign" "$WORK/sign-fails"

build_installer() { # payload folder, version, makensis options...
    makensis -V2 -WX -INPUTCHARSET UTF8 "-DVERSION=$2" "-DPAYLOAD=$WORK/$1" "-DOUTFILE=$WORK/tevano_$2.exe" \
        "${@:3}" "$NSI" >/dev/null
}
build_installer old 2.1.7.6
build_installer new 2.1.7.7 "-DSIGN=$WORK/sign"
# The uninstaller was signed before it went into the installer, the installer last.
[ "$(wc -l < "$WORK/signed")" -eq 2 ] && [ "$(tail -n 1 "$WORK/signed")" = "$WORK/tevano_2.1.7.7.exe" ] \
    || { echo "installer check: the signer was not run on the uninstaller and the installer" >&2; exit 1; }
if build_installer new 2.1.7.8 "-DSIGN=$WORK/sign-fails" 2>/dev/null; then
    echo "installer check: a failed signature did not fail the build" >&2
    exit 1
fi
echo "installer script compiles; signing hooks run"

WINE=/usr/lib/wine/wine64
if [ ! -x "$WINE" ]; then
    echo "no Wine: the installers were not run"
    exit 0
fi

# A prefix and a home of its own, so no shortcut or menu entry reaches the real desktop.
export WINEPREFIX="$WORK/prefix" HOME="$WORK/home" WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
mkdir -p "$HOME"
wine() { timeout 120 "$WINE" "$@"; }
"${WINE%64}server" -k 2>/dev/null || true
wine wineboot -i >/dev/null 2>&1
USERDIR="$WINEPREFIX/drive_c/users/$(id -un)"
APP="$USERDIR/AppData/Local/Programs/Tevano"
DATA="$USERDIR/AppData/Local/Tevano/logs"
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TevanoPC'
fail() { echo "installer check: $*" >&2; exit 1; }
reg_value() { wine reg query "$KEY" /v "$1" 2>/dev/null | tr -d '\r' | awk -v k="$1" '$1 == k { print $NF }'; }
wait_server() { timeout 120 "${WINE%64}server" -w; }
# wineboot returns while a new prefix is still being set up; an installer run then can fail.
wait_server

mkdir -p "$DATA"
echo "a log line" > "$DATA/app.log"

wine "$WORK/tevano_2.1.7.6.exe" /S || fail "first install failed"
wait_server
[ -f "$APP/Tevano.exe" ] && [ -f "$APP/stale.dll" ] && [ -f "$APP/img/logo.ico" ] && [ -f "$APP/uninstall.exe" ] \
    || fail "first install left no program"
[ -f "$USERDIR/Desktop/테바노.lnk" ] || fail "no desktop shortcut"
find "$USERDIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" -name '테바노.lnk' | grep -q . \
    || fail "no Start-menu shortcut"
[ "$(reg_value DisplayVersion)" = 2.1.7.6 ] || fail "uninstall entry missing"

# The update starts while the client that launched it is still ending.
MARKS="$WORK/marks"
mkdir -p "$MARKS"
"$WINE" "$APP/Tevano.exe" "$(wine winepath -w "$MARKS" | tr -d '\r')" &
client=$!
for _ in $(seq 200); do [ -f "$MARKS/client.started" ] && break; sleep 0.1; done
[ -f "$MARKS/client.started" ] || fail "stand-in client did not start"
wine "$WORK/tevano_2.1.7.7.exe" /S || fail "update failed"
[ -f "$MARKS/client.ended" ] || fail "update did not wait for the running client"
wait "$client"
wait_server
[ ! -e "$APP/stale.dll" ] || fail "a file of the older version survived the update"
[ -f "$APP/new.dll" ] && cmp -s "$APP/Tevano.exe" "$WORK/new/Tevano.exe" || fail "update did not install the new files"
[ "$(reg_value DisplayVersion)" = 2.1.7.7 ] || fail "uninstall entry not updated"
[ -f "$DATA/app.log" ] || fail "the update removed the user's logs"

wine "$APP/uninstall.exe" /S || fail "uninstall failed"
wait_server
[ ! -e "$APP" ] || fail "uninstall left the program folder"
[ ! -e "$USERDIR/Desktop/테바노.lnk" ] || fail "uninstall left the desktop shortcut"
[ -z "$(reg_value DisplayVersion)" ] || fail "uninstall left its registry entry"
[ -f "$DATA/app.log" ] || fail "uninstall removed the user's logs"
echo "installer installs, updates in place and uninstalls under Wine"
