#!/usr/bin/env bash
# Installs what is missing, builds, starts the local service with the demo account and runs the client against it.
# Without a display it tours the real client (log in, compose, paste, preview, send) with a picture of each
# step, then prints what the service stored; TEVANO_DEMO_XVFB=1 runs the client in an invisible display (Xvfb)
# instead and says how to take a screenshot.
# Ctrl-C, or closing the client's window, ends the client and this demo's local service.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
mkdir -p "$BUILD_DIR/demo-service"
DATA=$(realpath "$BUILD_DIR/demo-service")
# Each demo its own server output; the accounts, the journal and the certificates are shared.
LOG="$DATA/server-$$.out"

# The demo password lives with the demo's data, so a second demo keeps the first one's login valid.
PASSWORD_FILE="$DATA/demo-password"
if [ -n "${TEVANO_DEMO_PASSWORD:-}" ]; then
    PASSWORD=$TEVANO_DEMO_PASSWORD
elif [ -s "$PASSWORD_FILE" ]; then
    PASSWORD=$(cat "$PASSWORD_FILE")
else
    PASSWORD=$(head -c 9 /dev/urandom | base64 | tr -d '/+=' | head -c 10)
fi
(umask 077 && printf '%s\n' "$PASSWORD" > "$PASSWORD_FILE")

SERVER=""
XVFB=""
cleanup() {
    [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null || true
    [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
    rm -f "$LOG"
}
trap cleanup EXIT

"$BUILD_DIR/bin/tevano-devserver" --data "$DATA" --demo-password "$PASSWORD" >"$LOG" 2>&1 &
SERVER=$!
for _ in $(seq 100); do
    grep -q '^ca ' "$LOG" 2>/dev/null && break
    kill -0 $SERVER 2>/dev/null || { cat "$LOG"; exit 1; }
    sleep 0.1
done
export TEVANO_HOME_URL=$(sed -n 's/^listening on //p' "$LOG")
export TEVANO_DEV_CA=$(sed -n 's/^ca //p' "$LOG")

# Chromium refuses to start its sandbox as root; only then, and only for this demo, run without it.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${TEVANO_DEMO_XVFB:-}" ]; then
    SHOTS="$DATA/tour-$$"
    TOUR_LOG="$DATA/tour-$$.log"
    TOUR_OUT="$DATA/tour-$$.out"
    echo "local service: $TEVANO_HOME_URL"
    echo "display      : none found; touring the client (log in, compose, paste, preview, send)"
    status=0
    (cd "$BUILD_DIR/bin" && QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
        QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" ./tevano-demo-tour --id demo --password-file "$PASSWORD_FILE" \
        --shots "$SHOTS" 2>"$TOUR_LOG" | tee "$TOUR_OUT") || status=$?
    if [ "$status" -ne 0 ]; then
        echo "the tour failed (exit code $status); its messages: $TOUR_LOG" >&2
        exit "$status"
    fi
    # Only a job this tour sent: an earlier demo's job is no answer to this one.
    if grep -q '^demo tour    : done' "$TOUR_OUT"; then
        echo "what the service stored for the job:"
        "$BUILD_DIR/bin/tevano-devserver" --data "$DATA" show-job --id demo | python3 -m json.tool --no-ensure-ascii
    else
        echo "nothing was sent, so there is no job to show"
    fi
    rm -f "$TOUR_OUT" "$TOUR_LOG"
    exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # The first free display number; another demo may take the same one at the same moment, so try on.
    for n in $(seq 99 199); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB=$!
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$XVFB" 2>/dev/null || break
            sleep 0.1
        done
        if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$XVFB" 2>/dev/null; then
            export DISPLAY=":$n"
            break
        fi
        XVFB=""
    done
    [ -n "$XVFB" ] || { echo "no display and no free Xvfb display" >&2; exit 1; }
    echo "display      : none found; the client runs in the invisible display $DISPLAY"
    echo "screenshot   : import -display $DISPLAY -window root tevano.png"
fi

LOGS_DIR="${LOCALAPPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}/Tevano/logs"
echo "local service: $TEVANO_HOME_URL"
echo "demo login   : ID $(sed -n 's/^demo id \([^ ]*\) .*/\1/p' "$LOG") / password $PASSWORD"
echo "client log   : $LOGS_DIR/app.log"
echo "requests     : $DATA/journal.jsonl"
echo "stop         : Ctrl-C here, or close the client's window"

cd "$BUILD_DIR/bin"
./tevano
