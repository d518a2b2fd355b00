#!/usr/bin/env bash
# Installs what is missing, builds, checks the Windows layer compiles, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}

# The Windows implementation cannot run here, but it must compile on every run.
for f in src/platform/*_win.cpp; do
    x86_64-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -c "$f" -o "$BUILD_DIR/$(basename "$f").o"
done

cd "$BUILD_DIR"
ctest --output-on-failure -j 2 --timeout 600
