#!/usr/bin/env bash
# Installs what is missing, builds, checks the Windows layer compiles and runs under Wine, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}

# Every tracked C++ file as .clang-format lays it out; a file that drifts fails the run. third_party/ keeps its
# authors' layout.
git ls-files -z '*.cpp' '*.h' ':!:third_party/' | xargs -0 clang-format-14 --dry-run -Werror

./scripts/build.sh

# The checks of .clang-tidy over the program's own code; only a finding is printed.
if ! run-clang-tidy-14 -quiet -j "$JOBS" -p "$BUILD_DIR" "$PWD/src/" >"$BUILD_DIR/clang-tidy.log" 2>&1; then
    grep -v -e '^clang-tidy-14 ' -e ' warnings\? generated\.$' "$BUILD_DIR/clang-tidy.log"
    exit 1
fi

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

# The tests labelled "sanitize" (the widget-free rules, the logger, the frame, the file readers) again
# under AddressSanitizer and UBSan, in build-sanitize: the linux-asan presets build only those and run them.
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j "$JOBS"
ctest --preset linux-asan

# The spreadsheet and CSV readers and the address-book reply under libFuzzer with AddressSanitizer and UBSan,
# a bounded time each, starting from a seed corpus the normal build writes.
FUZZ_DIR=build-fuzz
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz -j "$JOBS"
rm -rf "$FUZZ_DIR/corpus"
"$BUILD_DIR/bin/make_seed_corpus" "$FUZZ_DIR/corpus"
for format in xlsx xls csv contacts; do
    "$FUZZ_DIR/bin/fuzz_$format" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$FUZZ_DIR/crash-$format-" "$FUZZ_DIR/corpus/$format"
done
