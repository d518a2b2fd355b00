#!/usr/bin/env bash
# Runs the demo as a user does with TEVANO_DEMO_VNC=1 (the client in Xvfb behind x11vnc), takes a frame of the
# client through VNC with the password the demo printed, and checks that a wrong password is refused, that the
# VNC port listens on 127.0.0.1 only and answers on no other address of the machine, that the terminal shows only
# the demo's and the client's own lines, and that ending the demo closes the port.
#
#   test_demo_vnc.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(realpath "$1")
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
for tool in x11vnc vncsnapshot Xvfb identify python3 hostname; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; scripts/install-deps.sh installs it"; exit 1; }
done

WORK=$(mktemp -d)
DEMO=""
finish() {
    [ -n "$DEMO" ] && kill "$DEMO" 2>/dev/null && wait "$DEMO" 2>/dev/null
    rm -rf "$WORK"
    return 0
}
trap finish EXIT
fail() {
    echo "FAIL: $*"
    echo "--- the demo's terminal:"
    cat "$WORK/demo.out"
    exit 1
}

env -u DISPLAY -u WAYLAND_DISPLAY -u QTWEBENGINE_CHROMIUM_FLAGS -u QT_LOGGING_RULES TEVANO_DEMO_VNC=1 \
    TEVANO_DEMO_NO_BUILD=1 TEVANO_DEMO_DATA="$WORK/service" BUILD_DIR="$BUILD_DIR" "$ROOT/scripts/demo.sh" \
    >"$WORK/demo.out" 2>&1 &
DEMO=$!

PORT=""
PASSWORD=""
for _ in $(seq 600); do
    PORT=$(sed -n 's/^vnc          : 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$WORK/demo.out")
    PASSWORD=$(sed -n 's/^vnc password : \([^ ]*\) .*/\1/p' "$WORK/demo.out")
    grep -q '^클라이언트 시작…' "$WORK/demo.out" && [ -n "$PORT" ] && [ -n "$PASSWORD" ] && break
    kill -0 "$DEMO" 2>/dev/null || fail "the demo ended before starting the client"
    sleep 0.1
done
[ -n "$PORT" ] && [ -n "$PASSWORD" ] || fail "the demo printed no VNC port and password"
echo "VNC on 127.0.0.1:$PORT"

# A frame with the printed password: the login window, not an empty screen.
x11vnc -storepasswd "$PASSWORD" "$WORK/passwd" >/dev/null 2>&1
colours=0
for _ in $(seq 300); do
    rm -f "$WORK/frame.jpg"
    if timeout 20 vncsnapshot -quiet -passwd "$WORK/passwd" "127.0.0.1:$((PORT - 5900))" "$WORK/frame.jpg" \
        >/dev/null 2>&1 && [ -s "$WORK/frame.jpg" ]; then
        colours=$(identify -format '%k' "$WORK/frame.jpg")
        [ "$colours" -ge 100 ] && break
    fi
    sleep 0.2
done
[ "$colours" -ge 100 ] || fail "no frame showing the client came through VNC (colours: $colours)"
echo "frame: $(identify -format '%wx%h' "$WORK/frame.jpg"), $colours colours"

# Another password gets no frame.
x11vnc -storepasswd "x${PASSWORD:1}" "$WORK/wrong" >/dev/null 2>&1
if timeout 20 vncsnapshot -quiet -passwd "$WORK/wrong" "127.0.0.1:$((PORT - 5900))" "$WORK/wrong.jpg" \
    >/dev/null 2>&1; then
    fail "a wrong password got a frame"
fi

# Listening on loopback only, and no answer on the machine's other addresses.
python3 - "$PORT" $(hostname -I) <<'EOF' || fail "the VNC port is open beyond 127.0.0.1"
import socket, struct, sys

port = int(sys.argv[1])
bound = []
for path in ("/proc/net/tcp", "/proc/net/tcp6"):
    try:
        rows = open(path).read().splitlines()[1:]
    except FileNotFoundError:
        continue
    for row in rows:
        fields = row.split()
        address, local_port = fields[1].split(":")
        if fields[3] == "0A" and int(local_port, 16) == port:  # 0A: listening
            if len(address) == 8:
                bound.append(socket.inet_ntoa(struct.pack("=I", int(address, 16))))
            else:
                bound.append("IPv6 " + address)
print("listening on:", ", ".join(bound) or "nothing")
if bound != ["127.0.0.1"]:
    sys.exit(1)
for address in sys.argv[2:]:
    if address.startswith("127.") or address == "::1":
        continue
    try:
        with socket.create_connection((address, port), timeout=3):
            print("answered on", address)
            sys.exit(1)
    except OSError as e:
        print("refused on", address + ":", e.strerror or e)
EOF

# Only the demo's own lines (a label and a colon, or a stage ending in "…"), the client's log lines and the
# client's own traces; no Qt or Chromium noise.
noise=$(grep -v -E -e '^[a-z][a-z ]{12}: ' -e '…$' -e '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} : \[[A-Z]+\] ' \
    -e '^Cloudflare Beacon 차단: ' "$WORK/demo.out" || true)
[ -z "$noise" ] || fail "lines that are neither the demo's nor the client's: $noise"

# Ending the demo ends its VNC server. The port itself may be taken at once by another demo running beside this
# one, so it is this server's listening socket that must be gone.
sockets() {
    local port_hex
    port_hex=$(printf '%04X' "$PORT")
    awk -v p=":$port_hex" '$2 ~ p"$" && $4 == "0A" { print $10 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
listening=$(sockets)
[ -n "$listening" ] || fail "no socket listens on the VNC port"
kill "$DEMO"
wait "$DEMO" 2>/dev/null || true
DEMO=""
for inode in $listening; do
    sockets | grep -qx "$inode" && fail "the VNC port still answers after the demo ended"
done
echo "PASS"
