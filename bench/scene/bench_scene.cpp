// Scene-tree hot paths: world matrices of objects deep in the tree (asked by every view, pick
// and tool each frame), the lazy local-matrix rebuild after animation writes the values, and
// the decomposition every move runs.
#include <benchmark/benchmark.h>

#include <vector>

#include "scene/transformsceneobject.h"

namespace {

using namespace orvo;

class Node : public TransformSceneObject {
 public:
  Node() : TransformSceneObject(nullptr) {}
  uint32_t getTypeCode() const override { return fourCC("GRPO"); }
};

std::vector<SmartReference<Node>> chain(int p_depth) {
  std::vector<SmartReference<Node>> nodes;
  for (int i = 0; i < p_depth; ++i) {
    nodes.emplace_back(new Node());
    nodes.back()->transform.translation[0] = float(i);
    nodes.back()->transform.rotation[1] = float(7 * i);
    nodes.back()->transform.scale[0] = nodes.back()->transform.scale[1] = nodes.back()->transform.scale[2] = 1.01f;
    if (i) nodes[size_t(i) - 1]->addChild(nodes.back(), false);
  }
  return nodes;
}

void WorldTransformOfDeepObject(benchmark::State& p_state) {
  auto nodes = chain(int(p_state.range(0)));
  for (auto _ : p_state) benchmark::DoNotOptimize(nodes.back()->getWorldTransform());
}
BENCHMARK(WorldTransformOfDeepObject)->Arg(4)->Arg(16)->Arg(64);

void LocalMatrixRebuiltAfterAnimation(benchmark::State& p_state) {
  XForm x;
  float angle = 0.0f;
  for (auto _ : p_state) {
    x.rotation[1] = (angle += 0.5f);  // as a keyed property writes it
    benchmark::DoNotOptimize(x.getMatrix());
  }
}
BENCHMARK(LocalMatrixRebuiltAfterAnimation);

void DecomposeMatrix(benchmark::State& p_state) {
  XForm source;
  source.rotation[0] = 10, source.rotation[1] = 20, source.rotation[2] = 30;
  source.scale[0] = 2;
  const matrix m = source.getMatrix();
  XForm target;
  for (auto _ : p_state) {
    target.setFromMatrix(m);
    benchmark::DoNotOptimize(target.rotation[0]);
  }
}
BENCHMARK(DecomposeMatrix);

}  // namespace

