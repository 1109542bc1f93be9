#!/usr/bin/env bash
# Counts the runs of bench_audioexit that end with a signal or a non-zero code,
# with and without the libraries' static teardown. Needs a sound server
# (a PulseAudio null sink is enough). Usage: run-audio-exit.sh <build dir> [runs]
set -u
build=${1:?build dir}
runs=${2:-600}
for mode in --static-teardown --process-exit; do
  failed=0
  for _ in $(seq 1 "$runs"); do
    "$build/bench/bench_audioexit" "$mode" 2>/dev/null || failed=$((failed + 1))
  done
  echo "$mode: $failed of $runs runs ended abnormally"
done
