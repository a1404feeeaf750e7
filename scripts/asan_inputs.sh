#!/usr/bin/env bash
# Builds the code that reads outside files (image readers, the serializer, archives, JSON,
# imported animation sets, mesh blocks, scene files) with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs its tests: a broken or hostile file must never read or
# write out of bounds. Only the programs those tests need are built, so CI stays within its
# budget on two cores.
# Usage: scripts/asan_inputs.sh [extra ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh asan test_imagefile test_core test_anim test_mesh test_scene kvtool
jobs=$(nproc 2>/dev/null || echo 2)
# Every image-file test, the core tests of the readers of stored data, the imported animation
# set's packed form under random mutation and its damaged files, the animation set's reading
# and time mapping, the mesh blocks' damaged streams (in memory and through kvtool), and scene
# streams hand-made, damaged and cut short.
ctest --preset asan -j "$jobs" --no-label-summary -L imagefile "$@"
ctest --preset asan -j "$jobs" --no-label-summary "$@" \
  -R '^(Serializer|KvtoolSerial|JSON|KvtoolJson|Gzip|Compression|TarWriter|TarUnpack|LZW|BufferedStreamReader|TextReader|MemoryReadStream|ImportedAnimationSet|AnimationSet|ModelLoader|ObjFixture|SceneFiles)\.|^KvtoolMesh\.BlocksFromAnIndependentWriter$'
