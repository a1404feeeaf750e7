// The library window's per-keystroke and per-rebuild work on a tree of 100 folders of 100 assets
// (10,000 assets, three tags each), each beside its floor:
//   BM_CollectSuggestions  LibraryWindow::collectSuggestions for the typed text "me ta": every
//                          tag of every asset against both words, every name against the first
//                          (case folded), counting tags and keeping names once
//   BM_SuggestionFloor     the same walk comparing tags and name words byte for byte, without
//                          folding, counting or de-duplicating
//   BM_NameOrder           the grid's sort of the 10,000 names by libraryNameBefore
//   BM_NameOrderFloor      std::sort of the same names by std::string's operator<
//   BM_SyncTree            LibraryWindow::syncTree after the library's tree was rebuilt (every
//                          entry matched to a new node, one asset added)
//   BM_SyncFloor           a plain walk of the same node tree
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/libraryentry.h"
#include "app/librarywindow.h"
#include "library/librarynode.h"

namespace {

using orvo::LibraryEntry;
using orvo::SmartReference;

constexpr int kFolders = 100;
constexpr int kAssets = 100;

SmartReference<LibraryEntry> make(LibraryEntry* p_parent, const std::string& p_name, int p_kind) {
  SmartReference<LibraryEntry> e(new LibraryEntry());
  e->node = SmartReference<orvo::Library::Node>(new orvo::Library::Node());
  e->node->name = p_name;
  e->node->kind = p_kind;
  if (p_parent) {
    e->parent = p_parent;
    p_parent->addChild(e);
  }
  return e;
}

const char* const kWords[] = {"Metal", "Wood", "Stone", "mesh", "Brick", "Tile", "Rough", "meadow", "Painted", "Old"};

LibraryEntry& tree() {
  static SmartReference<LibraryEntry> root = [] {
    SmartReference<LibraryEntry> r = make(nullptr, "", orvo::kAssetFolder);
    for (int f = 0; f < kFolders; ++f) {
      SmartReference<LibraryEntry> folder = make(r.get(), "Folder " + std::to_string(f), orvo::kAssetFolder);
      for (int a = 0; a < kAssets; ++a) {
        const int n = f * kAssets + a;
        SmartReference<LibraryEntry> asset =
            make(folder.get(), std::string(kWords[n % 10]) + " " + kWords[(n / 10) % 10] + " " + std::to_string(n),
                 orvo::kAssetMaterial);
        for (int t = 0; t < 3; ++t) asset->node->tags.push_back(kWords[(n + t * 3) % 10]);
      }
    }
    return r;
  }();
  return *root;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const auto& folder : tree().children)
    for (const auto& asset : folder->children) out.push_back(asset->node->name);
  return out;
}

void BM_CollectSuggestions(benchmark::State& state) {
  LibraryEntry& root = tree();
  for (auto _ : state) {
    orvo::LibraryWindow::tagSuggestions().clear();
    orvo::LibraryWindow::nameSuggestions().clear();
    orvo::LibraryWindow::collectSuggestions(&root, "me ta");
    benchmark::DoNotOptimize(orvo::LibraryWindow::tagSuggestions().data());
  }
}
BENCHMARK(BM_CollectSuggestions)->Unit(benchmark::kMillisecond);

void BM_SuggestionFloor(benchmark::State& state) {
  LibraryEntry& root = tree();
  const std::string typed[2] = {"me", "ta"};
  for (auto _ : state) {
    size_t hits = 0;
    for (const auto& folder : root.children)
      for (const auto& asset : folder->children) {
        for (const std::string& word : typed)
          for (const std::string& tag : asset->node->tags) hits += tag.compare(0, word.size(), word) == 0;
        const std::string& name = asset->node->name;
        for (size_t start = 0; start < name.size();) {
          const size_t space = name.find(' ', start);
          hits += name.compare(start, typed[0].size(), typed[0]) == 0;
          if (space == std::string::npos) break;
          start = space + 1;
        }
      }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SuggestionFloor)->Unit(benchmark::kMillisecond);

void BM_NameOrder(benchmark::State& state) {
  const std::vector<std::string> source = names();
  for (auto _ : state) {
    std::vector<std::string> sorted = source;
    std::stable_sort(sorted.begin(), sorted.end(), orvo::libraryNameBefore);
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_NameOrder)->Unit(benchmark::kMillisecond);

void BM_NameOrderFloor(benchmark::State& state) {
  const std::vector<std::string> source = names();
  for (auto _ : state) {
    std::vector<std::string> sorted = source;
    std::sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_NameOrderFloor)->Unit(benchmark::kMillisecond);

SmartReference<orvo::Library::Node> nodeTree(int p_extra) {
  SmartReference<orvo::Library::Node> root(new orvo::Library::Node());
  root->kind = orvo::kAssetFolder;
  for (int f = 0; f < kFolders; ++f) {
    SmartReference<orvo::Library::Node> folder(new orvo::Library::Node());
    folder->name = "Folder " + std::to_string(f);
    folder->kind = orvo::kAssetFolder;
    for (int a = 0; a < kAssets + (f == 0 ? p_extra : 0); ++a) {
      SmartReference<orvo::Library::Node> asset(new orvo::Library::Node());
      asset->name = "Asset " + std::to_string(a);
      asset->kind = orvo::kAssetMaterial;
      folder->addChild(asset);
    }
    root->addChild(folder);
  }
  return root;
}

void BM_SyncTree(benchmark::State& state) {
  orvo::Library library;
  library.setRoot(nodeTree(0));
  SmartReference<orvo::LibraryWindow> window(new orvo::LibraryWindow(&library));
  int extra = 0;
  for (auto _ : state) {
    state.PauseTiming();
    library.setRoot(nodeTree(++extra));
    state.ResumeTiming();
    window->syncTree();
    benchmark::DoNotOptimize(window->root.get());
  }
}
BENCHMARK(BM_SyncTree)->Unit(benchmark::kMillisecond);

void BM_SyncFloor(benchmark::State& state) {
  SmartReference<orvo::Library::Node> root = nodeTree(1);
  for (auto _ : state) {
    size_t visited = 0;
    std::vector<const orvo::Library::Node*> walk{root.get()};
    while (!walk.empty()) {
      const orvo::Library::Node* at = walk.back();
      walk.pop_back();
      for (const auto& child : at->children) {
        visited += child->name.size();
        if (child->isFolder()) walk.push_back(child.get());
      }
    }
    benchmark::DoNotOptimize(visited);
  }
}
BENCHMARK(BM_SyncFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
