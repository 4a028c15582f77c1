#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (the whole library with libFuzzer's coverage
# hooks and the address and undefined-behaviour sanitizers) and runs fuzzing campaigns.
#
#   scripts/fuzz.sh [TARGET[,TARGET...]|all] [SECONDS]
#
# TARGET is a name from KW_FUZZ_TARGETS in fuzz/CMakeLists.txt (record_file,
# fama_units, ...), or several separated by commas; all (the default) runs every target, as many at a time as there are
# processors (KW_FUZZ_JOBS to change). SECONDS is each target's time (default 600).
# Each target grows its corpus in build-fuzz/corpus/<target>, starting from the seeds in
# fuzz/corpus/<target>; a finding is written to build-fuzz/findings/<target>/ and makes
# the script fail. The last statistics line of every run is printed at the end.
# KW_WERROR=ON makes every warning of the build an error.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
seconds=${2:-600}
dir=${KW_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${KW_FUZZ_JOBS:-$(nproc)}

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKW_FUZZ=ON -DKW_BUILD_TESTS=OFF -DKW_BUILD_BENCH=OFF -DKW_WERROR=${KW_WERROR:-OFF} >/dev/null
targets=$(tr '\n' ' ' <"$dir/fuzz_targets.txt")
if [ "$target" != all ]; then
  chosen=${target//,/ }
  for t in $chosen; do
    if ! grep -qw -- "$t" <<<"$targets"; then
      echo "fuzz.sh: no target '$t'; the targets are: $targets" >&2
      exit 2
    fi
  done
  targets=$chosen
fi
cmake --build "$dir" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

run_one() {
  local t=$1 corpus="$dir/corpus/$1" findings="$dir/findings/$1" log="$dir/logs/$1.log"
  mkdir -p "$corpus" "$findings" "$dir/logs"
  # -timeout: an input that takes longer than this is a finding (a hang);
  # -rss_limit_mb: so does one that makes the process grow beyond it.
  if "$dir/bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$t" \
    >"$log" 2>&1; then
    echo "$t: ok"
  else
    echo "$t: FINDING (see $log and $findings/)"
    touch "$dir/logs/$t.failed"
  fi
}

# Each run marks its failure in a file: the shell forgets the status of a background
# job once `jobs` has reported it finished.
mkdir -p "$dir/logs"
for t in $targets; do rm -f "$dir/logs/$t.failed"; done
for t in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$t" &
done
wait
failed=0
for t in $targets; do
  if [ -e "$dir/logs/$t.failed" ]; then failed=1; fi
done
echo "== last statistics of each run (runs, coverage, features, corpus) =="
for t in $targets; do
  line=$(grep -E '^#[0-9]+' "$dir/logs/$t.log" | tail -1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$t.log")
  echo "$t: ${runs:-?} runs; $line"
done
exit $failed
