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

# The resource script and the installer script compile too; Wine, where present, runs the installer.
./packaging/windows/check_installer.sh "$BUILD_DIR"

(cd "$BUILD_DIR" && ctest --output-on-failure -j 2 --timeout 600)

# The widget-free rules, the logger and the frame again under AddressSanitizer and UBSan.
# Qt's own start-up leaks a few bytes on purpose, so leak checking stays off.
SAN_DIR="$BUILD_DIR-sanitize"
SAN_TESTS=(test_euckr test_pep440 test_phone_numbers test_byte_limit test_logger test_single_instance test_platform test_frame_widgets)
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
cmake -S . -B "$SAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTEVANO_DEV_BUILD=ON -DTEVANO_WERROR=ON \
    -DTEVANO_BUILD_BENCH=OFF -DTEVANO_BUILD_DEVSERVER=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$SAN_DIR" -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target "${SAN_TESTS[@]}"
(cd "$SAN_DIR" && ctest --output-on-failure -j 2 --timeout 600 -R "^($(IFS='|'; echo "${SAN_TESTS[*]}"))\$")
