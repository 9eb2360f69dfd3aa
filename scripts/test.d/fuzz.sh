#!/usr/bin/env bash
# Builds the fuzz targets (and only them) in their own clang configuration, build-fuzz,
# and runs each for 20 seconds from its committed seeds, two at a time (`ctest -L fuzz`).
# A finding fails the run; its input stays as build-fuzz/fuzz-runs/<target>/crash-* (or
# leak-, timeout-, oom-) to reproduce with `build-fuzz/bin/<target> <file>`.
set -euo pipefail
cd "$(dirname "$0")/../.."

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVHT_FUZZ=ON -DVHT_BUILD_TESTS=OFF >/dev/null
if ! ninja -C build-fuzz -t targets all | grep '^fuzzers:' >/dev/null; then
  echo "fuzz: clang's libFuzzer is not available, skipped" >&2
  exit 0
fi
# Quiet when it builds; a failed build shows its last lines, or CI would only see the exit.
if ! built=$(ninja -C build-fuzz -j2 fuzzers 2>&1); then
  echo "$built" | tail -n 60 >&2
  exit 1
fi
ctest --test-dir build-fuzz -L fuzz -j2 --output-on-failure
