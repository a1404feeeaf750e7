#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
# Usage: scripts/test.sh [preset]   (release by default; debug, asan and tsan also work)
# KV_JOBS=N runs at most N compilers, then at most N tests, at once (scripts/jobs.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
source scripts/stages.sh
kv_stage deps bash scripts/deps.sh
preset="${1:-release}"
kv_stage "$preset-build" bash scripts/build.sh "$preset"
source scripts/scratch.sh
mapfile -t ctest_log < <(kv_ctest_log "$preset")
kv_stage "$preset-tests" env -u KV_STAGE_LOG ctest --preset "$preset" -j "$kv_jobs" --no-label-summary ${ctest_log[@]+"${ctest_log[@]}"}
