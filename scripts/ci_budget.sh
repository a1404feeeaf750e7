#!/usr/bin/env bash
# Measures CI's run as the smallest CI machine would see it: a fresh clone of this checkout's
# HEAD in a temporary folder, an empty compiler cache, CI=true, pinned to two cores (taskset
# -c 0,1 unless KV_BUDGET_CPUS names others). Prints the run's stage times and slowest tests
# (the last lines of .ci/run) and its total; exits with the run's status.
# Usage: scripts/ci_budget.sh            (everything is removed afterwards; KV_BUDGET_KEEP=1 keeps it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cpus="${KV_BUDGET_CPUS:-0,1}"
work="$(mktemp -d "${TMPDIR:-/tmp}/kv-budget.XXXXXX")"
[ -n "${KV_BUDGET_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
git clone --quiet "$root" "$work/clone"
mkdir -p "$work/ccache"
start=$(date +%s)
status=0
( cd "$work/clone" && env -u KV_JOBS CI=true CCACHE_DIR="$work/ccache" taskset -c "$cpus" bash .ci/run ) \
  >"$work/run.log" 2>&1 || status=$?
grep -E '^(stage|slowest) ' "$work/run.log" || true
echo "total seconds=$(( $(date +%s) - start )) status=$status cpus=$cpus${KV_BUDGET_KEEP:+ log=$work/run.log}"
exit "$status"
