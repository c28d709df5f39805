#!/usr/bin/env bash
# Runs every fuzzer of a fuzzer build (ZENTROVA_BUILD_FUZZERS) for a while, side by side, each
# on a scratch copy of its committed seed corpus (fuzz/corpus/<target>/), so the committed seeds
# stay small. A finding fails the run; the input that caused it is kept in the scratch folder.
#   scripts/fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
# The build writes its list of fuzzers (fuzz/CMakeLists.txt defines them).
list="$build_dir/fuzz/targets"
if [ ! -f "$list" ]; then
  echo "fuzz.sh: $list is missing; configure $build_dir with -DZENTROVA_BUILD_FUZZERS=ON" >&2
  exit 1
fi
mapfile -t targets <"$list"
# The schedule writer syncs every file it writes; in memory (tmpfs) a sync costs nothing, and the
# CSV fuzzer runs about five times as many inputs.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

pids=()
for target in "${targets[@]}"; do
  work="$build_dir/fuzz-run/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  "$build_dir/bin/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  work="$build_dir/fuzz-run/${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz.sh: ${targets[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" || true)"
  else
    failed=1
    echo "fuzz.sh: ${targets[$i]} FAILED; the input is in $work/" >&2
    tail -n 60 "$work/log" >&2
  fi
done
exit "$failed"
