#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
# Usage: scripts/test.sh [preset]   (release by default; debug, asan and tsan also work)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
preset="${1:-release}"
bash scripts/build.sh "$preset"
jobs=$(nproc 2>/dev/null || echo 2)
exec ctest --preset "$preset" -j "$jobs" --no-label-summary
