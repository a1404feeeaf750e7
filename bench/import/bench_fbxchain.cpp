// Importing an FBX file whose meshes hang in one chain of nested nodes (each node a triangle,
// moved and turned against its parent), 500 to 4,000 deep: ModelImporter::loadFile of the file
// into a fresh scene. Building the tree asks each new node for its world matrix several times
// (its draw record, its placement under the parent); with the matrices walked up to the root on
// every ask the import grew with the square of the depth.
//
// Beside it, on the imported chain: BM_WorldMatricesWalked, every node's world matrix made by
// walking its parents (what each ask cost before the matrices were kept), and
// BM_WorldMatricesAfterMove, every node's world matrix asked after the chain's top moved (the
// kept matrices made again once each).
//
// Measured on one core of the build machine, in ms:
//   depth                                                 500   1000   2000   4000
//   BM_ImportFbxChain, matrices walked on every ask        30    130    587   2029
//   BM_ImportFbxChain, matrices kept                       21     59    292   1023
//   BM_WorldMatricesAfterMove, walked                     7.0   47.8    264    783
//   BM_WorldMatricesAfterMove, kept                      0.19   0.41   0.80   1.62
// The import still grows with the square of the depth: attaching a node also walks its parents
// for a hidden one, for a shadow catcher and for the cycle check.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/log.h"
#include "import/modelimporter.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace {

using orvo::SmartReference;

// An ASCII FBX file of p_depth nested mesh nodes, each with its own triangle.
std::string chainFile(int p_depth) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kv-bench-fbxchain-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(p_depth) + ".fbx"))
          .string();
  std::string text =
      "; FBX 7.4.0 project file\nGlobalSettings:  {\n\tProperties70:  {\n"
      "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",100\n"
      "\t}\n}\nObjects:  {\n";
  std::string connections;
  for (int i = 0; i < p_depth; ++i) {
    const int model = 2 * i + 1, geometry = 2 * i + 2;
    text += "\tGeometry: " + std::to_string(geometry) + ", \"Geometry::\", \"Mesh\" {\n"
            "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
            "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n";
    text += "\tModel: " + std::to_string(model) + ", \"Model::N" + std::to_string(i) + "\", \"Mesh\" {\n"
            "\t\tProperties70:  {\n"
            "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0.5,0,0\n"
            "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",0,3,0\n\t\t}\n\t}\n";
    connections += "\tC: \"OO\"," + std::to_string(model) + "," + std::to_string(i ? model - 2 : 0) + "\n";
    connections += "\tC: \"OO\"," + std::to_string(geometry) + "," + std::to_string(model) + "\n";
  }
  text += "}\nConnections:  {\n" + connections + "}\n";
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return path;
}

struct ChainFile {
  std::string path;
  explicit ChainFile(int p_depth) : path(chainFile(p_depth)) {}
  ~ChainFile() { std::remove(path.c_str()); }
};

SmartReference<orvo::SceneObject> loadInto(orvo::Scene* p_scene, const std::string& p_path) {
  orvo::ModelLoadOptions options;
  options.scene = p_scene;
  options.importMaterials = false;
  return orvo::ModelImporter::loadFile(p_path.c_str(), options);
}

// The imported chain's nodes, top first.
std::vector<orvo::SceneObject*> chainOf(orvo::SceneObject* p_group) {
  std::vector<orvo::SceneObject*> nodes;
  for (orvo::SceneObject* at = p_group; at;) {
    orvo::SceneObject* next = nullptr;
    for (const SmartReference<orvo::SceneObject>& child : at->getChildren())
      if (child->getTypeCode() == orvo::fourCC("MSHO")) next = child.get();
    if (next) nodes.push_back(next);
    at = next;
  }
  return nodes;
}

void BM_ImportFbxChain(benchmark::State& p_state) {
  orvo::setLogConsole(nullptr, false);
  const ChainFile file(int(p_state.range(0)));
  SmartReference<orvo::Scene> scene(new orvo::Scene(false));
  size_t depth = 0;
  for (auto _ : p_state) {
    SmartReference<orvo::SceneObject> group = loadInto(scene.get(), file.path);
    depth = group ? chainOf(group.get()).size() : 0;
  }
  if (depth != size_t(p_state.range(0))) p_state.SkipWithError("the chain was not imported whole");
}

void BM_WorldMatricesWalked(benchmark::State& p_state) {
  orvo::setLogConsole(nullptr, false);
  const ChainFile file(int(p_state.range(0)));
  SmartReference<orvo::Scene> scene(new orvo::Scene(false));
  SmartReference<orvo::SceneObject> group = loadInto(scene.get(), file.path);
  const std::vector<orvo::SceneObject*> nodes = group ? chainOf(group.get()) : std::vector<orvo::SceneObject*>();
  for (auto _ : p_state) {
    for (orvo::SceneObject* node : nodes) {
      orvo::matrix world = node->transform.getMatrix();
      for (orvo::SceneObject* at = node->getParent(); at; at = at->getParent())
        world = orvo::applyThen(world, at->transform.getMatrix());
      benchmark::DoNotOptimize(world);
    }
  }
}

void BM_WorldMatricesAfterMove(benchmark::State& p_state) {
  orvo::setLogConsole(nullptr, false);
  const ChainFile file(int(p_state.range(0)));
  SmartReference<orvo::Scene> scene(new orvo::Scene(false));
  SmartReference<orvo::SceneObject> group = loadInto(scene.get(), file.path);
  const std::vector<orvo::SceneObject*> nodes = group ? chainOf(group.get()) : std::vector<orvo::SceneObject*>();
  if (nodes.empty()) {
    p_state.SkipWithError("the chain was not imported");
    return;
  }
  float x = 0.0f;
  for (auto _ : p_state) {
    orvo::matrix top = nodes[0]->getLocalTransform();
    top.m[12] = (x += 1.0f);
    nodes[0]->setLocalTransform(top);
    for (orvo::SceneObject* node : nodes) benchmark::DoNotOptimize(node->getWorldTransform());
  }
}

BENCHMARK(BM_ImportFbxChain)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldMatricesWalked)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldMatricesAfterMove)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
