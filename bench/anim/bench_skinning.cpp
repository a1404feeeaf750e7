// Linear blend skinning of 200,000 vertices with 4 links each (8 bones, every vertex's links
// in a different mix), through the skeleton deformer as the animator calls it, beside a memcpy
// of the bytes the deformation writes (position, normal, tangent and bitangent: 48 per vertex)
// in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimationset.h"
#include "core/log.h"
#include "mesh/mesh.h"
#include "scene/meshsceneobject.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kVertices = 200000;
constexpr uint32_t kBones = 8;
constexpr uint32_t kLinks = 4;

struct Rig {
  Rig() {
    set.addAnimations(1);
    orvo::ImportedAnimation& clip = *set.getAnimation(0);
    clip.fps = 30;
    // One object more than there are bones: object 0 stays without keys and objects 1 to 8 carry
    // the bones.
    clip.allocateObjectAnimations(kBones + 1);
    for (uint32_t i = 0; i <= kBones; ++i) {
      orvo::ImportedObjectAnimation& o = *clip.getObjectAnimation(i);
      // Each object names itself as its parent, so no bone is chained to another.
      o.nodeIndex = o.targetIndex = o.parentIndex = i;
      o.fps = 30;
      o.frameCount = 30;
      // The i > 0 test skips object 0. Motion grows with frame and bone: bone 3 at frame 10 gets
      // an x translation of 0.3 and rotation values 20 and 30.
      for (uint32_t f = 0; i > 0 && f < 30; ++f) {
        o.localTransform.setTranslationKey(f, 0.01 * f * i, 0, 0, 0);
        o.localTransform.setRotationKey(f, 2.0 * f, 1.0 * i * f, 0, 0);
      }
    }
    auto* skin = new orvo::AnimationDeformerSkeleton();
    skin->allocateVertexArrays(kVertices);
    skin->allocateClusters(kBones);
    for (uint32_t c = 0; c < kBones; ++c) {
      // 200,000 * 4 / 8 gives 100,000 links per cluster. The fill below meets this exactly because
      // the vertex count is a multiple of 8.
      skin->getCluster(c)->allocate(kVertices * kLinks / kBones);
      skin->getCluster(c)->linkIndex = c + 1;
    }
    // Next free slot in each cluster.
    std::vector<uint32_t> filled(kBones, 0);
    for (uint32_t v = 0; v < kVertices; ++v) {
      const float p[3] = {float(v % 500) * 0.01f, float(v / 500) * 0.01f, 0.0f};
      std::memcpy(&skin->restPositions[size_t(v) * 3], p, 12);
      skin->restNormals[size_t(v) * 3 + 2] = 1.0f;
      skin->restTangents[size_t(v) * 3] = 1.0f;
      skin->restBitangents[size_t(v) * 3 + 1] = 1.0f;
      for (uint32_t k = 0; k < kLinks; ++k) {
        // The offsets 0, 2, 4 and 6 give four different clusters per vertex: v = 5 links to 5, 7,
        // 1 and 3.
        const uint32_t c = (v + 2 * k) % kBones;
        orvo::AnimationDeformerSkeleton::Cluster& cluster = *skin->getCluster(c);
        cluster.vertexIndices[filled[c]] = v;
        // The weights 0.1, 0.2, 0.3 and 0.4 add up to 1 for each vertex. The slot advances only
        // here, after the index above has used it.
        cluster.weights[filled[c]++] = 0.1f + 0.1f * float(k);
      }
    }
    // Comes after the fill loop, when every cluster holds its final indices and weights.
    skin->generateVertexClusterLinkMap();
    set.addAnimationDeformer(skin);
    deformer = skin;
    set.cacheAllWorldTransforms();
    orvo::MeshDesc desc;
    desc.numVertices = kVertices;
    object->mesh = new orvo::Mesh(desc);
  }
  orvo::ImportedAnimationSet set;
  orvo::AnimationDeformerSkeleton* deformer = nullptr;
  // Initialized before the constructor body runs, which assigns the object's mesh.
  SmartReference<orvo::MeshSceneObject> object{new orvo::MeshSceneObject(nullptr)};
};

Rig& rig() {
  static Rig instance;
  return instance;
}

void BM_SkinDeform200kVertices4Links(benchmark::State& r_state) {
  Rig& r = rig();
  float time = 0.0f;
  for (auto _ : r_state) {
    const bool ok = r.deformer->deformMeshSceneObject(&r.set, 0, 0, orvo::deformTargetOf(r.object.get()), time, false);
    benchmark::DoNotOptimize(ok);
    // Steps one frame at 30 fps and wraps soon after 0.9 s, staying below the last key at 29/30 s.
    time = time < 0.9f ? time + 1.0f / 30.0f : 0.0f;
  }
  r_state.SetBytesProcessed(int64_t(r_state.iterations()) * kVertices * 48);
}
BENCHMARK(BM_SkinDeform200kVertices4Links)->Unit(benchmark::kMillisecond);

void BM_MemcpyOfTheOutputBytes(benchmark::State& r_state) {
  // Twelve floats per vertex make the 48 bytes. Both buffers are filled before timing starts.
  std::vector<float> from(size_t(kVertices) * 12, 1.0f), to(size_t(kVertices) * 12);
  for (auto _ : r_state) {
    std::memcpy(to.data(), from.data(), to.size() * sizeof(float));
    benchmark::ClobberMemory();
  }
  r_state.SetBytesProcessed(int64_t(r_state.iterations()) * kVertices * 48);
}
BENCHMARK(BM_MemcpyOfTheOutputBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int p_argc, char** p_argv) {
  orvo::setLogConsole(nullptr, false);
  benchmark::Initialize(&p_argc, p_argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
