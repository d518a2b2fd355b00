#!/usr/bin/env bash
# Configures and builds the development build into build/ (Werror, the local service included).
#   ./scripts/build.sh [TARGET...]   everything, or only the named targets and what they need
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVANO_DEV_BUILD=ON -DTEVANO_WERROR=ON >/dev/null
# The machines have two cores however many nproc reports; more jobs only add memory pressure.
JOBS=${JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
cmake --build "$BUILD_DIR" -j "$JOBS" ${1:+--target "$@"}
