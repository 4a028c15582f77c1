#!/usr/bin/env bash
# Builds the whole tree with clang and the thread sanitizer and runs the test suite under
# it. A report fails the test it happens in (halt_on_error); the only suppressions are
# for third-party libraries, in tests/tsan.supp, each with its reason.
# KW_BUILD_DIR chooses the build folder (default build-tsan); KW_WERROR=ON makes every
# warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${KW_BUILD_DIR:-build-tsan}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=thread \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKW_WERROR=${KW_WERROR:-OFF} >/dev/null
cmake --build "$dir"
# Two tests at a time: the sanitizer slows every thread down several times, and the
# sessions in the tests keep watchdogs.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600
