# Sourced by the CI and test scripts: times the stages of a run.
#   kv_stage NAME COMMAND...   runs COMMAND; when KV_STAGE_LOG names a file, appends
#                              "stage NAME seconds=S" to it (also when COMMAND fails)
#   kv_ctest_log NAME          ctest arguments that copy its output to a log beside KV_STAGE_LOG
#                              ("NAME.ctest.log"), from which the slowest tests are read; none
#                              without KV_STAGE_LOG
# Test runs take KV_STAGE_LOG out of their tests' environment: tests that run these scripts
# themselves must not add stages to the run's log.
kv_stage() {
  local name="$1" start status=0
  shift
  start=$(date +%s)
  "$@" || status=$?
  if [ -n "${KV_STAGE_LOG:-}" ]; then
    printf 'stage %s seconds=%d\n' "$name" "$(( $(date +%s) - start ))" >>"$KV_STAGE_LOG"
  fi
  return "$status"
}

kv_ctest_log() {
  if [ -n "${KV_STAGE_LOG:-}" ]; then
    printf '%s\n' "--output-log" "$(dirname "$KV_STAGE_LOG")/$1.ctest.log"
  fi
}
