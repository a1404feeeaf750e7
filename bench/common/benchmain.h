// The main of a benchmark program whose work loads resources: standard output carries the
// benchmark report (JSON with --benchmark_format=json), so the log's console lines, such as
// "opening image ...", go to standard error.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/log.h"

#define KV_BENCHMARK_MAIN()                                                         \
  int main(int p_argc, char** p_argv) {                                             \
    orvo::setLogConsole(stderr, false);                                             \
    benchmark::Initialize(&p_argc, p_argv);                                         \
    if (benchmark::ReportUnrecognizedArguments(p_argc, p_argv)) return 1;           \
    benchmark::RunSpecifiedBenchmarks();                                            \
    benchmark::Shutdown();                                                          \
    return 0;                                                                       \
  }                                                                                 \
  int main(int, char**)
