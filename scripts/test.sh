#!/usr/bin/env bash
# Installs what is missing, builds OwlTalk and runs every test: the normal
# build (unit, net, gui and e2e labels), the AddressSanitizer and
# UndefinedBehaviorSanitizer build, and the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_UPDATE_IDLE_TIME=0

run_ctest() {
  local dir=$1; shift
  # e2e tests need a real X display; the others use Qt's offscreen platform.
  # -noreset: the X server stays as it is when its last client goes, so a
  # test that connects just as the one before it let go is not turned away.
  xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
run_ctest build -LE chroot

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOWLTALK_SANITIZE=ON -DOWLTALK_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build-asan -LE 'e2e|fuzz|package|chroot'

echo "== fuzz targets (clang, libFuzzer)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOWLTALK_FUZZ=ON -DOWLTALK_SANITIZE=ON -DOWLTALK_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target owltalk_fuzzers
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
