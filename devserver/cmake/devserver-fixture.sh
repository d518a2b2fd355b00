#!/bin/sh
# start|stop BIN RUN_DIR: runs one tevano-devserver in the background for a CTest fixture.
set -eu
action="$1"
bin="$2"
run="$3"
pidfile="$run/server.pid"

stop_server() {
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    if kill "$pid" 2>/dev/null; then
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
}

case "$action" in
start)
    stop_server
    rm -rf "$run"
    mkdir -p "$run"
    # A lifetime bounds a server whose stop test never ran (an interrupted ctest).
    nohup "$bin" --data "$run" --port 0 --lifetime 7200 >"$run/server.log" 2>&1 </dev/null &
    echo $! >"$pidfile"
    i=0
    while ! grep -q '^listening on ' "$run/server.log" 2>/dev/null; do
        if ! kill -0 "$(cat "$pidfile")" 2>/dev/null || [ $i -ge 300 ]; then
            echo "tevano-devserver did not start:" >&2
            cat "$run/server.log" >&2
            exit 1
        fi
        sleep 0.1
        i=$((i + 1))
    done
    url=$(sed -n 's/^listening on //p' "$run/server.log")
    ca=$(sed -n 's/^ca //p' "$run/server.log")
    {
        echo "TEVANO_HOME_URL=$url"
        echo "TEVANO_DEV_CA=$ca"
        echo "TEVANO_DEVSERVER_DATA=$run"
        echo "TEVANO_DEVSERVER_BIN=$bin"
    } >"$run/server.env.tmp"
    mv "$run/server.env.tmp" "$run/server.env"
    cat "$run/server.env"
    ;;
stop)
    stop_server
    ;;
*)
    echo "usage: $0 start|stop BIN RUN_DIR" >&2
    exit 2
    ;;
esac
