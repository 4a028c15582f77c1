#!/usr/bin/env bash
# Installs what is needed, builds KwSDK and runs the whole test suite.
# KW_BUILD_DIR chooses the build folder (default build); KW_SANITIZE=ON builds with
# the address and undefined-behaviour sanitizers; KW_WERROR=ON makes every warning an
# error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${KW_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${KW_BUILD_TYPE:-RelWithDebInfo} -DKW_SANITIZE=${KW_SANITIZE:-OFF} \
  -DKW_WERROR=${KW_WERROR:-OFF} >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j2 --timeout 300
