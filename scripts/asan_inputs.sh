#!/usr/bin/env bash
# Builds the code that reads outside files (image readers, the serializer, archives, JSON,
# imported animation sets, mesh blocks, seam maps, scene files, the render object's block, FBX,
# Alembic and USD files, workspaces, clipboard payloads) with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs its tests: a broken or hostile file must never read or
# write out of bounds. It builds one target, `readers` (timed as the stage "asan-build" when
# KV_STAGE_LOG is set): the reader test programs (test_<area>_readers, test_imagefile and
# test_usd) and kvtool_readers, kvtool's verbs of the reader areas, which their checks run in
# place of kvtool (KV_READER_DRIVER). They link the reader libraries only (core up to the scene
# and the importers), not the GUI, renderer, editor and tools; the tests it runs are exactly
# those labelled "readers" (`ctest -L readers`).
# They are built in the fuzz preset's tree (clang at -O1 with line tables, both sanitizers, the
# fuzzers' coverage instrumentation, own-bug checks stopping the program as in debug builds), so
# that scripts/fuzz.sh, run after it, finds the reader libraries built and compiles only its
# targets and the libraries above the readers.
# KV_JOBS=N runs at most N compilers, then at most N tests, at once (scripts/jobs.sh).
# Usage: scripts/asan_inputs.sh [extra ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
source scripts/stages.sh
bash scripts/deps.sh
preset=fuzz
source scripts/scratch.sh
# One ctest run of the sanitizer build; its output also goes to the stage logs (CI's slowest tests).
runs=0
asan_ctest() {
  runs=$((runs + 1))
  mapfile -t log < <(kv_ctest_log "asan-$runs")
  env -u KV_STAGE_LOG ctest --preset fuzz -j "$jobs" --no-label-summary ${log[@]+"${log[@]}"} "$@"
}
jobs="$kv_jobs"
kv_stage asan-build bash scripts/build.sh fuzz readers
# Every image-file test; the core readers of stored data (serializer, JSON, archives, LZW,
# streams, text, workspace files broken, nested deep and holding huge numbers); the imported
# animation set's packed form under random mutation and its damaged files, the animation set's
# reading and time mapping; the mesh blocks' damaged streams (in memory and through kvtool) and
# the seam-map files cut at every length and holding counts beyond their size; scene streams
# hand-made, damaged and cut short, external objects, the render object's settings blocks with
# older fields and list arrays shorter than their counts, and scene objects pasted from damaged
# clipboard payloads; FBX files cut, flipped, nested deep and damaged; Alembic archives
# hand-made, damaged, cyclic and nested deep, the Alembic library's own archives, its bad and
# fuzzer archives and cuts of the good ones through kvtool; our USD layer's text, crate and
# zipped layers and their composition, hand-made, hostile, cut and flipped, in memory and
# through kvtool.
asan_ctest -L readers "$@"
