#!/usr/bin/env bash
# Installs what is missing, builds what the demo runs, starts the local service with the demo account and runs the
# client against it. Without a display it tours the real client (log in, compose, paste, preview, send, the history
# page) with a picture of each step, then prints what the service stored. TEVANO_DEMO_XVFB=1 runs the client in an
# invisible display (Xvfb) instead and says how to take a screenshot; TEVANO_DEMO_VNC=1 runs it there with a VNC
# server on 127.0.0.1 only, to be watched and used through an SSH tunnel.
# Ctrl-C, or closing the client's window, ends the client and everything this demo started.
#
# TEVANO_DEMO_DATA names another folder for the local service's data; TEVANO_DEMO_NO_BUILD=1 runs what is built.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}

if [ -n "${TEVANO_DEMO_VNC:-}" ]; then
    MODE=vnc
elif [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    MODE=window
elif [ -n "${TEVANO_DEMO_XVFB:-}" ]; then
    MODE=xvfb
else
    MODE=tour
fi

# Everything this demo starts, ended in the reverse order; the private runtime folder goes last.
PIDS=()
RUNTIME=""
cleanup() {
    local i
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        kill "${PIDS[i]}" 2>/dev/null || true
        wait "${PIDS[i]}" 2>/dev/null || true
    done
    [ -n "${LOG:-}" ] && rm -f "$LOG"
    [ -n "${VNC_LOG:-}" ] && rm -f "$VNC_LOG"
    [ -n "$RUNTIME" ] && rm -rf "$RUNTIME"
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- build: only what this mode runs, one line on the terminal, the whole log in a file
build_progress() {
    local line
    if [ -t 1 ]; then
        printf '빌드 중…'
        while IFS= read -r line; do
            [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] && printf '\r빌드 중… %s/%s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
        done
        printf '\n'
    else
        echo "빌드 중…"
        cat >/dev/null
    fi
}

if [ -z "${TEVANO_DEMO_NO_BUILD:-}" ]; then
    ./scripts/install-deps.sh
    TARGETS=(tevano tevano_resources tevano-devserver)
    [ "$MODE" = tour ] && TARGETS+=(tevano-demo-tour)
    mkdir -p "$BUILD_DIR"
    BUILD_LOG=$(realpath "$BUILD_DIR")/demo-build.log
    if ! ./scripts/build.sh "${TARGETS[@]}" 2>&1 | tee "$BUILD_LOG" | build_progress; then
        grep -E -m 10 '(^FAILED: |error:|^CMake Error)' "$BUILD_LOG" >&2 || true
        echo "빌드 실패: 전체 기록은 $BUILD_LOG" >&2
        exit 1
    fi
fi

# ---- the local service
DATA=${TEVANO_DEMO_DATA:-$BUILD_DIR/demo-service}
mkdir -p "$DATA"
DATA=$(realpath "$DATA")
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

echo "로컬 서비스 시작…"
"$BUILD_DIR/bin/tevano-devserver" --data "$DATA" --demo-password "$PASSWORD" >"$LOG" 2>&1 &
SERVER=$!
PIDS+=("$SERVER")
for _ in $(seq 100); do
    grep -q '^ca ' "$LOG" 2>/dev/null && break
    kill -0 "$SERVER" 2>/dev/null || { cat "$LOG"; exit 1; }
    sleep 0.1
done
export TEVANO_HOME_URL=$(sed -n 's/^listening on //p' "$LOG")
export TEVANO_DEV_CA=$(sed -n 's/^ca //p' "$LOG")

# ---- the client's environment: only the client's own lines reach the terminal
# Qt wants a runtime folder of the user's own (mode 0700); a session without one gets a private one for this run.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -O "$XDG_RUNTIME_DIR" ] || [ "$(stat -c %a "$XDG_RUNTIME_DIR")" != 700 ]; then
    RUNTIME=$(mktemp -d "${TMPDIR:-/tmp}/tevano-demo-runtime.XXXXXX")
    export XDG_RUNTIME_DIR=$RUNTIME
fi
# Chromium logs every first connection to the local service as a failed handshake (net_error -202): its own
# verifier does not know the local CA, and the client then accepts the certificate only when its chain ends in
# that CA (lib/tls). Only fatal lines of Chromium's own log are shown; the client's log keeps its lines.
FLAGS="--log-level=3"
# Chromium refuses to start its sandbox as root; only then, and only for this demo, run without it.
[ "$(id -u)" -eq 0 ] && FLAGS+=" --no-sandbox"
# Xvfb and the offscreen platform have no GPU to offer.
[ "$MODE" != window ] && FLAGS+=" --disable-gpu"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }$FLAGS"
# The user's own rules come last and win.
export QT_LOGGING_RULES="qt.webengine*=false${QT_LOGGING_RULES:+;$QT_LOGGING_RULES}"

if [ "$MODE" = tour ]; then
    SHOTS="$DATA/tour-$$"
    TOUR_LOG="$DATA/tour-$$.log"
    TOUR_OUT="$DATA/tour-$$.out"
    echo "local service: $TEVANO_HOME_URL"
    echo "display      : none found; touring the client (log in, compose, paste, preview, send, history)"
    echo "클라이언트 둘러보기…"
    status=0
    (cd "$BUILD_DIR/bin" && QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
        ./tevano-demo-tour --id demo --password-file "$PASSWORD_FILE" --shots "$SHOTS" 2>"$TOUR_LOG" |
        tee "$TOUR_OUT") || status=$?
    if [ "$status" -ne 0 ]; then
        echo "the tour failed (exit code $status); its messages: $TOUR_LOG" >&2
        exit "$status"
    fi
    # Only a job this tour sent: an earlier demo's job is no answer to this one.
    if grep -q '^demo tour    : done' "$TOUR_OUT"; then
        echo "what the service stored for the job (amounts in won):"
        "$BUILD_DIR/bin/tevano-devserver" --data "$DATA" show-job --id demo | python3 -m json.tool --no-ensure-ascii
    else
        echo "nothing was sent, so there is no job to show"
    fi
    rm -f "$TOUR_OUT" "$TOUR_LOG"
    exit 0
fi

# Prints what the sed script picks out of FILE once process PID has written it; nothing when PID ends
# first or TRIES tenths of a second pass.
value_from() {
    local file=$1 script=$2 pid=$3 tries=$4 value=""
    for _ in $(seq "$tries"); do
        value=$(sed -n "$script" "$file")
        [ -n "$value" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    printf '%s' "$value"
}

# ---- an invisible display, for the xvfb and vnc modes
if [ "$MODE" = xvfb ] || [ "$MODE" = vnc ]; then
    # Xvfb takes the first free display number itself, under its own lock, and writes it when it listens: a
    # number chosen here could be taken by another demo starting at the same moment.
    DISPLAY_FILE=$(mktemp "$XDG_RUNTIME_DIR/xvfb-display.XXXXXX")
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$DISPLAY_FILE" >/dev/null 2>&1 &
    XVFB=$!
    PIDS+=("$XVFB")
    n=$(value_from "$DISPLAY_FILE" '1s/^\([0-9][0-9]*\)$/\1/p' "$XVFB" 300)
    rm -f "$DISPLAY_FILE"
    [ -n "$n" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$n"
    unset WAYLAND_DISPLAY
    echo "display      : the client runs in the invisible display $DISPLAY"
    [ "$MODE" = xvfb ] && echo "screenshot   : import -display $DISPLAY -window root tevano.png"
fi

if [ "$MODE" = vnc ]; then
    echo "VNC 서버 시작…"
    # A password for this run only: VNC uses its first eight characters. x11vnc reads it from a private file and
    # removes the file, so it is never on a command line.
    random=$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    VNC_PASSWORD=${random:0:8}
    VNC_LOG="$DATA/vnc-$$.out"
    VNC_PORT=""
    # -autoport probes for a free port and binds it later; another demo may bind it in between, and this
    # x11vnc then ends at once: start it again, on the next free port.
    for _ in 1 2 3 4 5; do
        VNC_PASSWORD_FILE=$(mktemp "$XDG_RUNTIME_DIR/vnc-password.XXXXXX")
        printf '%s\n' "$VNC_PASSWORD" >"$VNC_PASSWORD_FILE"
        x11vnc -norc -display "$DISPLAY" -localhost -noipv6 -autoport 5900 -passwdfile "rm:$VNC_PASSWORD_FILE" \
            -forever -shared >"$VNC_LOG" 2>&1 &
        VNC=$!
        VNC_PORT=$(value_from "$VNC_LOG" 's/^PORT=\([0-9]*\)$/\1/p' "$VNC" 100)
        rm -f "$VNC_PASSWORD_FILE"
        if [ -n "$VNC_PORT" ]; then
            PIDS+=("$VNC")
            break
        fi
        kill "$VNC" 2>/dev/null || true
        wait "$VNC" 2>/dev/null || true
    done
    [ -n "$VNC_PORT" ] || { cat "$VNC_LOG" >&2; echo "x11vnc did not start" >&2; exit 1; }
    echo "vnc          : 127.0.0.1:$VNC_PORT, on this machine only"
    echo "vnc password : $VNC_PASSWORD (this run only)"
    echo "from afar    : ssh -L $VNC_PORT:127.0.0.1:$VNC_PORT $(hostname), then a VNC viewer at localhost:$VNC_PORT"
fi

LOGS_DIR="${LOCALAPPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}/Tevano/logs"
echo "local service: $TEVANO_HOME_URL"
echo "demo login   : ID $(sed -n 's/^demo id \([^ ]*\) .*/\1/p' "$LOG") / password $PASSWORD"
echo "client log   : $LOGS_DIR/app.log"
echo "requests     : $DATA/journal.jsonl"
echo "stop         : Ctrl-C here, or close the client's window"
echo "클라이언트 시작…"

(cd "$BUILD_DIR/bin" && exec ./tevano) &
CLIENT=$!
PIDS+=("$CLIENT")
status=0
wait "$CLIENT" || status=$?
exit "$status"
