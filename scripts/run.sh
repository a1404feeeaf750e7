#!/usr/bin/env bash
# Installs what is needed, builds the program and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
# A window needs an X display; say so before installing and building anything.
if [ -z "${DISPLAY:-}" ]; then
  windowless=0
  for arg in "$@"; do
    case "$arg" in -headless | --help | -help | --version) windowless=1 ;; esac
  done
  if [ "$windowless" = 0 ]; then
    echo "no X display: run under xvfb-run, or kelvane -headless" >&2
    exit 1
  fi
fi
bash scripts/deps.sh
bash scripts/build.sh release kelvane kvtool
exec build/release/bin/kelvane "$@"
