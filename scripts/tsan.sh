#!/usr/bin/env bash
# Builds the core tests under ThreadSanitizer and runs the job and event tests.
# Usage: scripts/tsan.sh [extra ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target test_core -j "${KV_JOBS:-4}"
exec ctest --preset tsan -R 'Job|Event' "$@"
