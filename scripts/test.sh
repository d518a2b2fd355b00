#!/usr/bin/env bash
# Installs what is missing, builds, checks the Windows layer compiles and runs under Wine, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}

# The Windows implementation cannot run here, but it must compile on every run.
for f in src/core/platform/*_win.cpp src/core/platform/win_util.cpp; do
    x86_64-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -c "$f" -o "$BUILD_DIR/$(basename "$f").o"
done

# The resource script and the installer script compile too; Wine, where present, runs the installer.
./packaging/windows/check_installer.sh "$BUILD_DIR"

# --- Win32 OS layer, run under Wine ---
# Its test program runs with a Korean LOCALAPPDATA and Korean file names; a failed check fails the run.
tests/platform_win/run.sh "$BUILD_DIR"
# --- end of the Win32 OS layer ---

(cd "$BUILD_DIR" && ctest --output-on-failure -j 2 --timeout 600)

# The widget-free rules, the logger and the frame again under AddressSanitizer and UBSan.
# Qt's own start-up leaks a few bytes on purpose, so leak checking stays off.
SAN_DIR="$BUILD_DIR-sanitize"
SAN_TESTS=(test_euckr test_pep440 test_phone_numbers test_byte_limit test_logger test_single_instance test_platform test_frame_widgets test_sheet_text test_xlsx_reader test_xls_reader test_csv_reader)
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
cmake -S . -B "$SAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTEVANO_DEV_BUILD=ON -DTEVANO_WERROR=ON \
    -DTEVANO_BUILD_BENCH=OFF -DTEVANO_BUILD_DEVSERVER=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$SAN_DIR" -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target "${SAN_TESTS[@]}"
(cd "$SAN_DIR" && ctest --output-on-failure -j 2 --timeout 600 -R "^($(IFS='|'; echo "${SAN_TESTS[*]}"))\$")

# The spreadsheet and CSV readers under libFuzzer with AddressSanitizer and UBSan, a bounded time each,
# starting from a seed corpus the normal build writes.
FUZZ_DIR="$BUILD_DIR-fuzz"
cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTEVANO_BUILD_BENCH=OFF -DTEVANO_BUILD_DEVSERVER=OFF >/dev/null
cmake --build "$FUZZ_DIR" -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target fuzz_xlsx fuzz_xls fuzz_csv
rm -rf "$FUZZ_DIR/corpus"
"$BUILD_DIR/bin/make_seed_corpus" "$FUZZ_DIR/corpus"
for format in xlsx xls csv; do
    "$FUZZ_DIR/bin/fuzz_$format" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$FUZZ_DIR/crash-$format-" "$FUZZ_DIR/corpus/$format"
done
