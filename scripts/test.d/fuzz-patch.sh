#!/usr/bin/env bash
# Builds the patch fuzzer in its own clang configuration (build-fuzz) and runs it for
# about 30 seconds from the committed seeds. A finding fails the run; its input is kept
# as build-fuzz/patch-fuzz-crash-* (or -leak-, -timeout-, -oom-) to reproduce with
# `build-fuzz/bin/patch_fuzzer <file>`.
set -euo pipefail
cd "$(dirname "$0")/../.."

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVHT_FUZZ=ON -DVHT_BUILD_TESTS=OFF -DVHT_BUILD_UI=OFF >/dev/null
if ! ninja -C build-fuzz -t targets all | grep '^patch_fuzzer:' >/dev/null; then
  echo "fuzz-patch: clang's libFuzzer is not available, skipped" >&2
  exit 0
fi
ninja -C build-fuzz -j2 patch_fuzzer >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
if ! build-fuzz/bin/patch_fuzzer -max_total_time=30 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/patch-fuzz- "$work/corpus" fuzz/patch/corpus >"$work/log" 2>&1; then
  tail -n 60 "$work/log" >&2
  echo "fuzz-patch: the patch fuzzer found a fault" >&2
  exit 1
fi
grep -E '^(Done|stat::)' "$work/log" || tail -n 3 "$work/log"
