#!/usr/bin/env bash
# Builds the core tests under ThreadSanitizer and runs the job and event tests.
# KV_JOBS=N runs at most N compilers at once (scripts/jobs.sh); the tests run one at a time.
# Usage: scripts/tsan.sh [extra ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/deps.sh
bash scripts/build.sh tsan test_core
exec ctest --preset tsan -R 'Job|Event' "$@"
