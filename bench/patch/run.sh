#!/usr/bin/env bash
# Our patch generator (through vhtctl) and appliers (through patch_bench_apply, which links
# only the patch library, as bspatch links only its own: the launcher applies patches in
# its running process, so vhtctl's start-up, mostly loading libcurl and the TLS libraries,
# is no part of an apply) against bsdiff and bspatch on the same pairs of files in one
# run: wall-time ratios, peak memory and patch sizes. Two pairs: the mixed one (blocks of
# code, tables and media with a release's edits) and the program one (an executable whose
# relative addresses shift, followed by an asset archive).
#   bench/patch/run.sh [BUILD_DIR] [SIZE_MIB]     (defaults: build-patch-release, 100)
# BUILD_DIR must be an optimised build without sanitizers, holding bin/vhtctl,
# bin/patch_bench_apply and bin/patch_bench_make_pair. Each applier runs RUNS times
# (default 5) into a fresh output file and the fastest run counts, so that other work on
# the machine disturbs it least. Ours flush the new file before renaming it into place (an
# update records it as done right after); bspatch leaves its output in the page cache.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-patch-release}
size=${2:-100}
runs=${RUNS:-5}

if grep -q '^VHT_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "$build is a sanitizer build; configure an optimised one for benchmarks" >&2
  exit 2
fi
for tool in "$build/bin/vhtctl" "$build/bin/patch_bench_apply" "$build/bin/patch_bench_make_pair" /usr/bin/time bsdiff \
  bspatch; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vhtctl=$build/bin/vhtctl
apply=$build/bin/patch_bench_apply
missed=0

# measure NAME COMMAND...: runs it (fresh output each time) and keeps the fastest wall
# time and the largest peak resident size in the variables NAME_wall and NAME_kb. The
# wall time is taken to the millisecond: an applier's run lasts a tenth of a second.
measure() {
  local name=$1 best="" peak=0 wall kb start
  shift
  for _ in $(seq "$runs"); do
    rm -f "$work/out.bin"
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/time" "$@"
    wall=$(awk "BEGIN{printf \"%.3f\", ($(date +%s%N) - $start) / 1e9}")
    read -r kb <"$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best=$wall; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
    [ ! -e "$work/out.bin" ] || cmp -s "$work/out.bin" "$work/new.bin" || { echo "$name: wrong output" >&2; exit 1; }
  done
  printf -v "${name}_wall" '%s' "$best"
  printf -v "${name}_kb" '%s' "$peak"
}

mib() { awk "BEGIN{printf \"%.1f\", $1 / 1024}"; }
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
# goal TEXT VALUE CONDITION: prints a goal line and counts it when missed.
goal() {
  local met
  met=$(awk "BEGIN{print ($3) ? \"met\" : \"MISSED\"}")
  [ "$met" = met ] || missed=$((missed + 1))
  printf '%-58s %8s  %s\n' "$1" "$2" "$met"
}

# bench_pair KIND: makes the pair of that kind and measures every tool on it.
bench_pair() {
  local kind=$1
  "$build/bin/patch_bench_make_pair" "$work" "$size" "$kind" >/dev/null
  runs=1 measure make "$vhtctl" patch make "$work/old.bin" "$work/new.bin" "$work/ours.patch"
  runs=1 measure bsdiff bsdiff "$work/old.bin" "$work/new.bin" "$work/bsdiff.patch"
  measure streaming "$apply" "$work/old.bin" "$work/out.bin" "$work/ours.patch"
  measure memory "$apply" "$work/old.bin" "$work/out.bin" "$work/ours.patch" --in-memory
  measure bspatch bspatch "$work/old.bin" "$work/out.bin" "$work/bsdiff.patch"
  measure bspatch_flushed sh -c 'bspatch "$1" "$2" "$3" && sync "$2"' sh "$work/old.bin" "$work/out.bin" \
    "$work/bsdiff.patch"

  local ours_size bsdiff_size inner_kb
  ours_size=$(stat -c %s "$work/ours.patch")
  bsdiff_size=$(stat -c %s "$work/bsdiff.patch")
  inner_kb=$(( $(od -An -tu4 -N4 "$work/ours.patch") / 1024 ))

  printf '\n%s pair: old %s bytes, new %s bytes; best of %s runs per applier\n\n' \
    "$kind" "$(stat -c %s "$work/old.bin")" "$(stat -c %s "$work/new.bin")" "$runs"
  printf '%-26s %9s %11s\n' "" "wall (s)" "peak (MiB)"
  printf '%-26s %9s %11s\n' "generator (ours)" "$make_wall" "$(mib "$make_kb")"
  printf '%-26s %9s %11s\n' "bsdiff" "$bsdiff_wall" "$(mib "$bsdiff_kb")"
  printf '%-26s %9s %11s\n' "streaming applier (ours)" "$streaming_wall" "$(mib "$streaming_kb")"
  printf '%-26s %9s %11s\n' "in-memory applier (ours)" "$memory_wall" "$(mib "$memory_kb")"
  printf '%-26s %9s %11s\n' "bspatch" "$bspatch_wall" "$(mib "$bspatch_kb")"
  printf '%-26s %9s %11s\n' "bspatch, output flushed" "$bspatch_flushed_wall" "$(mib "$bspatch_flushed_kb")"
  printf '\npatch size: ours %s bytes, bsdiff %s bytes; inner block %s MiB\n\n' "$ours_size" "$bsdiff_size" "$(mib "$inner_kb")"

  local speed_stream speed_memory speed_make size_ratio stream_over
  speed_stream=$(ratio "$bspatch_wall" "$streaming_wall")
  speed_memory=$(ratio "$bspatch_wall" "$memory_wall")
  speed_make=$(ratio "$bsdiff_wall" "$make_wall")
  size_ratio=$(ratio "$ours_size" "$bsdiff_size")
  stream_over=$(mib $((streaming_kb - inner_kb)))
  printf 'with the output flushed like ours: streaming %sx, in-memory %sx bspatch\n\n' \
    "$(ratio "$bspatch_flushed_wall" "$streaming_wall")" "$(ratio "$bspatch_flushed_wall" "$memory_wall")"
  goal "streaming applier speed vs bspatch (goal >= 8x)" "${speed_stream}x" "$speed_stream >= 8"
  goal "streaming peak above the inner block (goal <= 110 MiB)" "$stream_over" "$stream_over <= 110"
  goal "in-memory applier speed vs bspatch (goal >= 8x)" "${speed_memory}x" "$speed_memory >= 8"
  goal "patch size vs bsdiff's (goal <= 1.00)" "$size_ratio" "$size_ratio <= 1.00"
  goal "generator speed vs bsdiff (goal >= 2x)" "${speed_make}x" "$speed_make >= 2"
}

bench_pair mixed
bench_pair program
printf '\n%s goal(s) missed\n' "$missed"
