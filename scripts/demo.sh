#!/usr/bin/env bash
# Installs what is missing, builds, starts the local service with the demo account and runs the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
DATA="$BUILD_DIR/demo-service"
mkdir -p "$DATA"
LOG="$DATA/server.out"
PASSWORD=${TEVANO_DEMO_PASSWORD:-$(head -c 9 /dev/urandom | base64 | tr -d '/+=' | head -c 10)}

"$BUILD_DIR/bin/tevano-devserver" --data "$DATA" --demo-password "$PASSWORD" >"$LOG" 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q '^ca ' "$LOG" 2>/dev/null && break
    kill -0 $SERVER 2>/dev/null || { cat "$LOG"; exit 1; }
    sleep 0.1
done
export TEVANO_HOME_URL=$(sed -n 's/^listening on //p' "$LOG")
export TEVANO_DEV_CA=$(sed -n 's/^ca //p' "$LOG")
echo "local service: $TEVANO_HOME_URL"
echo "demo login   : ID demo / password $PASSWORD"

# Chromium refuses to start its sandbox as root; only then, and only for this demo, run without it.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

cd "$BUILD_DIR/bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ./tevano
else
    ./tevano
fi
