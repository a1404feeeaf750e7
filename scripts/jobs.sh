# Sourced by the build and test scripts: how many compilers and tests run at once.
# KV_JOBS (a whole number from 1) sets it for building and for CTest alike; unset, builds take
# Ninja's own default and tests one per processor.
#   kv_jobs          the test count (KV_JOBS, else the processor count)
#   kv_build_jobs    "-j N" for cmake --build when KV_JOBS is set, else nothing
if [ -n "${KV_JOBS:-}" ]; then
  if ! [[ "$KV_JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "KV_JOBS must be a whole number from 1 (got '$KV_JOBS')" >&2
    exit 2
  fi
  kv_jobs="$KV_JOBS"
  kv_build_jobs=(-j "$KV_JOBS")
else
  kv_jobs="$(nproc 2>/dev/null || echo 2)"
  kv_build_jobs=()
fi
