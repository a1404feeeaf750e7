#!/usr/bin/env bash
# Builds the fuzz targets of the file readers (the fuzz preset: clang, libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each one for SECONDS (default 60).
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     default: every target
#   FUZZ_RUNS=100000 bash scripts/fuzz.sh 0 scene  a fixed number of inputs instead of a time
#   FUZZ_RUNS=0 bash scripts/fuzz.sh                every seed once through its reader (CI)
#
# It builds the fuzz targets only (the preset's target fuzz_targets), not the whole program; the
# sanitizer stage (scripts/asan_inputs.sh) builds the reader tests in the same tree, so after it
# only the targets and the libraries above the readers are compiled.
#
# Targets: the image readers tga bmp dds hdr pfm psd psdlayer tiff png jpeg exr zpic sif; the model
# readers mesh obj ply stl fbx alembic; the foreign material readers mtl vmt vmat; our USD layer usda
# usdc usdz; the readers of the program's own files: meshblocks objfixture scene undo project material
# animkeys animprops animclip animimported animpacked animset docklayout uitext.
#
# Seeds: the damaged files of each reader (tests/data/imagefile/hostile/<format>,
# tests/data/<area>/hostile), its small valid fixtures (a model reader's: the files of its format
# under tests/data/import, FBX files under tests/data/import/fbx, Alembic archives under
# tests/data/import/alembic/good and hostile, material libraries under tests/data/import/mtl
# and Valve files under tests/data/import/valve), valid files written by the program's own
# writers (fuzz_seeds), and a small scene (with a baker, its source, destination and cage) with
# its undo snapshot written by kvtool scene run.
# New inputs go to build/fuzz/corpus/<target>; findings to build/fuzz/findings/<target>/.
# Exits 1 when a target found something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(tga bmp dds hdr pfm psd psdlayer tiff png jpeg exr zpic sif mesh obj ply stl fbx alembic
  mtl vmt vmat usda usdc usdz
  meshblocks objfixture scene undo project material animkeys animprops animclip animimported animpacked animset
  docklayout uitext)

bash "$root/scripts/deps.sh"
# KV_JOBS=N: at most N compilers at once.
bash "$root/scripts/build.sh" fuzz fuzz_targets

data="$root/tests/data"
work="$root/build/fuzz"
seeds="$work/seeds"
mkdir -p "$seeds"
# Valid files of the image formats without fixtures of their own, written by the release kvtool.
for ext in psd zpic; do
  [ -s "$seeds/valid.$ext" ] || "$root/scripts/kvtool" image convert "$data/imagefile/png_rgb16.png" "$seeds/valid.$ext" >/dev/null
done
# A layered document with a group (its "Composite") and a pixel layer, the names the layer
# reader's target asks for.
[ -s "$seeds/valid.psdlayer" ] || "$root/scripts/kvtool" psd-layers "$seeds/valid.psdlayer" --group Group \
  --layer "Composite=$data/imagefile/tga_plain_top.tga" --end --mask-layer "Layer=$data/imagefile/tga_plain_top.tga" >/dev/null
[ -s "$seeds/valid.sif" ] || "$root/scripts/kvtool" sif write "$data/imagefile/tga_plain_top.tga" "$seeds/valid.sif" >/dev/null
# Valid files of the program's own formats.
"$work/bin/fuzz_seeds" "$seeds"
if [ ! -s "$seeds/scene/small.qxscene" ]; then
  mkdir -p "$seeds/scene" "$seeds/undo"
  cat >"$seeds/scene.kvs" <<EOF
new
add LITO Sun
add CAMO Cam
add GRPO Group
add FOGO Fog
add BAKO Baker
add BKSO Source Baker
add BKDO Destination Baker
add BKCO Cage Destination
mesh Cube $seeds/objfixture/cube.obj Group
mesh Tri $seeds/objfixture/tri.obj
key Cube "Translation X" 0 1
key Cube "Translation X" 10 3
save $seeds/scene/small.qxscene
snapshot $seeds/undo/small.snap
EOF
  "$root/scripts/kvtool" scene run "$seeds/scene.kvs" >/dev/null 2>&1
fi
# A scene with a small texture project: options, formats, an output map, a selection image and
# layers of a fill, a noise, a tiles and two colour-table effects.
if [ ! -s "$seeds/project/small.qxscene" ]; then
  mkdir -p "$seeds/project"
  cat >"$seeds/project.kvs" <<EOF
add PNTO P
project P size 64 32
project P format 2 3
project P map _x png 0 1 RGB 2,2,2,-1
project P selection $data/imagefile/png_rgb16.png
layers P layer A
layers P effect A FILL
layers P layer B
layers P effect B TURB
layers P layer C
layers P effect C TILE
layers P layer D
layers P effect D LEVL
layers P layer E
layers P effect E CURV
save $seeds/project/small.qxscene
EOF
  "$root/scripts/kvtool" scene run "$seeds/project.kvs" >/dev/null 2>&1
fi

# The seed folders of a target, besides its own folder of written seeds.
seed_sources() {
  case "$1" in
    tga|bmp|dds|hdr|pfm|psd|psdlayer|tiff|png|exr|zpic|sif)
      echo "$data/imagefile/hostile/$1 $data/imagefile/$1* $seeds/valid.$1" ;;
    jpeg) echo "$data/imagefile/hostile/jpeg $data/imagefile/jpg*" ;;
    mesh|obj|ply|stl) echo "$data/import/*.$1" ;;
    fbx) echo "$data/import/fbx" ;;
    alembic) echo "$data/import/alembic/good $data/import/alembic/hostile" ;;
    mtl) echo "$data/import/mtl" ;;
    vmt|vmat) echo "$data/import/valve/*.$1" ;;
    usda|usdc|usdz) echo "$data/import/usd/*.$1" ;;
    meshblocks) echo "$data/mesh/hostile" ;;
    scene|undo|project) echo "$data/scene/hostile" ;;
    animimported) echo "$data/anim/hostile" ;;
    uitext) echo "$root/data/text" ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  corpus="$work/corpus/$target"
  findings="$work/findings/$target"
  mkdir -p "$corpus" "$findings"
  for source in $(seed_sources "$target") "$seeds/$target"; do
    if [ -d "$source" ]; then
      cp -n "$source"/* "$corpus/" 2>/dev/null || true
    elif [ -f "$source" ]; then
      cp -n "$source" "$corpus/" 2>/dev/null || true
    fi
  done
  limit=(-max_total_time="$seconds")
  [ -z "${FUZZ_RUNS:-}" ] || limit=(-runs="$FUZZ_RUNS")
  # Leaks are looked for once, when the target ends (LeakSanitizer at exit), not after every
  # input that allocated more than it freed: that scan costs more than the input itself.
  echo "fuzz: $target (${FUZZ_RUNS:-$seconds s})"
  start=$(date +%s)
  # The GPU readers keep the Vulkan driver loaded: its own allocations are no finding.
  if ! LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" ASAN_OPTIONS="detect_leaks=1" \
      "$work/bin/fuzz_$target" "${limit[@]}" -detect_leaks=0 -artifact_prefix="$findings/" -print_final_stats=1 \
      "$corpus" >"$work/fuzz_$target.log" 2>&1; then
    echo "fuzz: $target FOUND SOMETHING, see $work/fuzz_$target.log and $findings/"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/fuzz_$target.log" | grep -o '[0-9]*$' || echo "?")
  echo "fuzz: $target ran $runs inputs in $(( $(date +%s) - start )) s"
done
exit $status
