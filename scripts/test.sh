#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
# Usage: scripts/test.sh [preset]   (release by default; debug, asan and tsan also work)
# KV_JOBS=N runs at most N compilers, then at most N tests, at once (scripts/jobs.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/deps.sh
preset="${1:-release}"
bash scripts/build.sh "$preset"
source scripts/scratch.sh
exec ctest --preset "$preset" -j "$kv_jobs" --no-label-summary
