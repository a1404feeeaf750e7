#!/usr/bin/env bash
# Configures and builds one preset (default: release). Usage: scripts/build.sh [preset] [target...]
# KV_JOBS=N runs at most N compilers at once (scripts/jobs.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
preset="${1:-release}"
shift || true
cmake --preset "$preset" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build --preset "$preset" ${kv_build_jobs[@]+"${kv_build_jobs[@]}"} --target "$@"
else
  cmake --build --preset "$preset" ${kv_build_jobs[@]+"${kv_build_jobs[@]}"}
fi
