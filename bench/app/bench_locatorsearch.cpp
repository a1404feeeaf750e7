// The resource locator's folder search beside its floor, on a tree of 100 folders of 20 files
// each (2,100 entries) under the system's temporary folder:
//   BM_LocatorSearch  searchFolderForMissingFiles for 10 missing files, none of them present, so
//                     every entry walks the whole tree (the worst case: each walk lists every
//                     folder and tries the name in each)
//   BM_TreeWalkFloor  std::filesystem's recursive walk of the same tree, once per missing file
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/locatorsearch.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 20;
constexpr int kMissing = 10;

const std::string& tree() {
  static std::string root = [] {
    std::string pattern = (fs::temp_directory_path() / "kv_bench_locatorXXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    for (int f = 0; f < kFolders; ++f) {
      const std::string folder = pattern + "/d" + std::to_string(f / 10) + "/e" + std::to_string(f);
      fs::create_directories(folder);
      for (int i = 0; i < kFilesPerFolder; ++i) std::ofstream(folder + "/t" + std::to_string(i) + ".png") << "x";
    }
    std::atexit([] { fs::remove_all(tree()); });
    return pattern;
  }();
  return root;
}

void BM_LocatorSearch(benchmark::State& state) {
  const std::string& root = tree();
  for (auto _ : state) {
    std::vector<orvo::MissingFile> entries(kMissing);
    for (int i = 0; i < kMissing; ++i) entries[i].storedPath = "/gone/missing" + std::to_string(i) + ".png";
    orvo::searchFolderForMissingFiles(root, entries);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_LocatorSearch)->Unit(benchmark::kMillisecond);

void BM_TreeWalkFloor(benchmark::State& state) {
  const std::string& root = tree();
  for (auto _ : state) {
    size_t found = 0;
    for (int i = 0; i < kMissing; ++i) {
      const std::string name = "missing" + std::to_string(i) + ".png";
      for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.path().filename() == name && e.is_regular_file()) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_TreeWalkFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
