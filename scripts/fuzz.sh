#!/usr/bin/env bash
# Builds the fuzz targets of the image file and model readers (the fuzz preset: clang, libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each one for SECONDS (default 60).
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     targets: tga bmp dds hdr pfm psd tiff png
#                                                  jpeg exr zpic sif mesh obj ply stl
#                                                  (default: all)
#   FUZZ_RUNS=1000000 bash scripts/fuzz.sh 0 exr   a fixed number of inputs instead of a time
#
# Seeds: the damaged files of the format (tests/data/imagefile/hostile/<format>), its small
# valid fixtures, and small valid PSD, ZPIC and SIF files written by kvtool; for the model
# readers, the files of their format under tests/data/import. New inputs go to
# build/fuzz/corpus/<target>; findings to build/fuzz/findings/<target>/. Exits 1 when a target
# found something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(tga bmp dds hdr pfm psd tiff png jpeg exr zpic sif mesh obj ply stl)

bash "$root/scripts/deps.sh"
cmake --preset fuzz -S "$root" >/dev/null
cmake --build --preset fuzz

data="$root/tests/data/imagefile"
work="$root/build/fuzz"
seeds="$work/seeds"
mkdir -p "$seeds"
# Valid files of the formats without fixtures of their own, written by the release kvtool.
for ext in psd zpic; do
  [ -s "$seeds/valid.$ext" ] || "$root/scripts/kvtool" image convert "$data/png_rgb16.png" "$seeds/valid.$ext" >/dev/null
done
[ -s "$seeds/valid.sif" ] || "$root/scripts/kvtool" sif write "$data/tga_plain_top.tga" "$seeds/valid.sif" >/dev/null

prefix_of() {
  case "$1" in
    jpeg) echo jpg ;;
    *) echo "$1" ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  corpus="$work/corpus/$target"
  findings="$work/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp -n "$data/hostile/$target/"* "$corpus/" 2>/dev/null || true
  cp -n "$data/$(prefix_of "$target")"* "$corpus/" 2>/dev/null || true
  cp -n "$seeds/valid.$target" "$corpus/" 2>/dev/null || true
  cp -n "$root/tests/data/import/"*".$target" "$corpus/" 2>/dev/null || true
  limit=(-max_total_time="$seconds")
  [ -z "${FUZZ_RUNS:-}" ] || limit=(-runs="$FUZZ_RUNS")
  echo "fuzz: $target (${FUZZ_RUNS:-$seconds s})"
  start=$(date +%s)
  if ! "$work/bin/fuzz_$target" "${limit[@]}" -artifact_prefix="$findings/" -print_final_stats=1 \
      "$corpus" >"$work/fuzz_$target.log" 2>&1; then
    echo "fuzz: $target FOUND SOMETHING, see $work/fuzz_$target.log and $findings/"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/fuzz_$target.log" | grep -o '[0-9]*$' || echo "?")
  echo "fuzz: $target ran $runs inputs in $(( $(date +%s) - start )) s"
done
exit $status
