#!/bin/sh
# Runs a test with the running local service's address and CA in its environment.
env_file="$1"; shift
if [ ! -f "$env_file" ]; then
    echo "local service is not running: $env_file missing" >&2
    exit 1
fi
set -a
. "$env_file"
set +a
exec "$@"
