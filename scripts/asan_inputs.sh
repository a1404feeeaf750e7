#!/usr/bin/env bash
# Builds the code that reads outside files (image readers, the serializer, archives, JSON,
# imported animation sets, mesh blocks, scene files, FBX files, workspaces, clipboard payloads)
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs its tests: a broken or hostile
# file must never read or write out of bounds. It builds the twelve test programs of those areas
# and kvtool (the mesh block, serializer, JSON and layer record checks run it) in one build step, timed as the
# stage "asan-build" when KV_STAGE_LOG is set; kvtool links every library of the program, so the
# asan build compiles nearly all of it: expect about as long as a full build on a cold cache.
# KV_JOBS=N runs at most N compilers, then at most N tests, at once (scripts/jobs.sh).
# Usage: scripts/asan_inputs.sh [extra ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
source scripts/stages.sh
bash scripts/deps.sh
preset=asan
source scripts/scratch.sh
# One ctest run of the sanitizer build; its output also goes to the stage logs (CI's slowest tests).
runs=0
asan_ctest() {
  runs=$((runs + 1))
  mapfile -t log < <(kv_ctest_log "asan-$runs")
  env -u KV_STAGE_LOG ctest --preset asan -j "$jobs" --no-label-summary ${log[@]+"${log[@]}"} "$@"
}
jobs="$kv_jobs"
kv_stage asan-build bash scripts/build.sh asan test_imagefile test_core test_anim test_mesh test_scene test_import test_gui test_app_gpu kvtool test_tools test_finalrender test_usd test_layers
# Every image-file test, the core tests of the readers of stored data, the imported animation
# set's packed form under random mutation and its damaged files, the animation set's reading
# and time mapping, the mesh blocks' damaged streams (in memory and through kvtool), and scene
# streams hand-made, damaged and cut short, and FBX files cut, flipped, nested deep and damaged.
asan_ctest -L imagefile "$@"
asan_ctest "$@" \
  -R '^(Serializer|KvtoolSerial|JSON|KvtoolJson|Gzip|Compression|TarWriter|TarUnpack|LZW|BufferedStreamReader|TextReader|MemoryReadStream|ImportedAnimationSet|AnimationSet|AnimationSetImport|ModelLoader|ObjFixture|SceneFiles|ExternalObjects|FBXDocument|FBXStreamTranslator|FBXSceneTest|FBXAnimationTest)\.|^KvtoolMesh\.BlocksFromAnIndependentWriter$'
# Scene objects pasted from damaged clipboard payloads.
asan_ctest "$@" -R '^EditorObjects\.DamagedObjectPayloadsPasteNothing$'
# The paint tools' seam-map files cut at every length and holding counts beyond their size.
asan_ctest "$@" -R '^UVSeamsMap(File|Walk)\.'
# The render object's settings blocks with older fields and list arrays shorter than their counts.
asan_ctest "$@" -R '^RenderObjectBlock\.'
# Workspace files broken, nested deep and holding huge numbers.
asan_ctest "$@" -R '^FrameLayoutTest\.'
# Alembic archives hand-made, damaged, cyclic and nested deep, and their meshes converted and
# deformed; the Alembic library's own archives, its bad and fuzzer archives and cuts of the good
# ones imported through kvtool.
asan_ctest "$@" \
  -R '^(OgawaContainer|AlembicLayout|AlembicReaderTest|AlembicMeshTest|AlembicImportScale)\.|^KvtoolImport\.Alembic'
# Our USD layer: text, crate and zipped layers and their composition, hand-made, hostile, cut
# and flipped, in memory and through kvtool.
asan_ctest "$@" \
  -R '^(UsdaLayer|UsdStageTest|UsdcLayer|UsdImportTest)\.|^KvtoolImport\.Usd(StagesMeshesAndSettings|HostileStages)$'
# Layer records hand-made, hostile (counts past their fields and lists, nesting 5000 deep) and
# read back through kvtool, and the layer caches' trip through the stasis locker.
asan_ctest "$@" -R '^(KvtoolLayers|LayerMaskCache|StasisPayloads)\.'
