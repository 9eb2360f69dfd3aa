#!/usr/bin/env bash
# run_fuzzer.sh <fuzzer> <seed folder> <work folder> <seconds>: one time-limited libFuzzer
# run from the committed seeds. New inputs go to <work folder>/corpus (emptied first); a
# finding fails the run and stays as <work folder>/crash-* (or leak-, timeout-, oom-) to
# reproduce with `<fuzzer> <file>`.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work/corpus" "$work/log"
mkdir -p "$work/corpus"
if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$work/log" 2>&1; then
  tail -n 60 "$work/log" >&2
  echo "$(basename "$fuzzer") found a fault; the input is in $work" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" || tail -n 3 "$work/log"
