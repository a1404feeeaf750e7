// Posing a skinned subdivided mesh per frame beside the skeleton deformer posing a mesh of the
// same vertex count, in the same run (on the software Vulkan device: the displayed mesh has
// buffers; run from the repository root).
//
// The subdivided object: a 112 x 112 quad grid (12,769 vertices) at Catmull-Clark level 2, a
// displayed mesh of 201,601 vertices, bound to 8 bones with 4 links per base vertex whose
// bone sets change every 29 rows (as a smooth rig's do); its subdivided vertices carry the
// interpolated weights. One frame: the deformer's 8 skinning matrices change and the object's
// auxiliary rig poses the displayed mesh (MeshSubdivision::updateVertexBuffers).
// The reference: the skeleton deformer skinning 201,601 vertices with 4 links each over the
// same 8 bones, with the same matrices (AnimationDeformerSkeleton::skinVertices).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimationset.h"
#include "anim/sceneobjectanimator.h"
#include "core/log.h"
#include "cpr/render.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "resource/resource.h"
#include "scene/externalsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "vulkandevice/vulkandevice.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kQuads = 112;
constexpr uint32_t kSide = kQuads + 1;
constexpr uint32_t kBones = 8;
constexpr uint32_t kLinks = 4;

// The grid's quads as triangle pairs, the quads' edges as wireframe (so each is one polygon).
SmartReference<orvo::Mesh> gridMesh() {
  orvo::MeshDesc desc;
  desc.numVertices = kSide * kSide;
  desc.numIndices = kQuads * kQuads * 6;
  desc.numWireframeIndices = kQuads * kQuads * 8;
  SmartReference<orvo::Mesh> mesh(new orvo::Mesh(desc));
  float* p = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* n = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t v = 0; v < desc.numVertices; ++v) {
    const float x = float(v % kSide), y = float(v / kSide);
    const float q[3] = {x * 0.01f, y * 0.01f, 0.05f * std::sin(x * 0.2f) * std::cos(y * 0.15f)};
    std::memcpy(p + size_t(v) * 3, q, 12);
    n[size_t(v) * 3 + 2] = 1.0f;
    uv[size_t(v) * 2] = x / kQuads;
    uv[size_t(v) * 2 + 1] = y / kQuads;
  }
  uint32_t* tri = mesh->indices();
  uint32_t* wire = mesh->wireframeIndices();
  for (uint32_t j = 0; j < kQuads; ++j) {
    for (uint32_t i = 0; i < kQuads; ++i) {
      const uint32_t a = j * kSide + i, b = a + 1, c = a + kSide + 1, d = a + kSide;
      const uint32_t t[6] = {a, b, c, a, c, d}, w[8] = {a, b, b, c, c, d, d, a};
      std::memcpy(tri, t, sizeof(t));
      std::memcpy(wire, w, sizeof(w));
      tri += 6;
      wire += 8;
      mesh->polyGroups.push_back({(j * kQuads + i) * 6, 2});
    }
  }
  return mesh;
}

// A skeleton over p_vertices vertices: 4 links each to bones (band + k) mod 8 with weights
// 0.1 to 0.4, the band a function of the vertex.
template <class Band>
orvo::AnimationDeformerSkeleton* makeSkin(uint32_t p_vertices, Band p_band, const float* p_positions) {
  auto* skin = new orvo::AnimationDeformerSkeleton();
  skin->objectIndex = 1;
  skin->allocateClusters(kBones);
  skin->allocateVertexArrays(p_vertices);
  std::vector<std::vector<uint32_t>> members(kBones);
  for (uint32_t v = 0; v < p_vertices; ++v)
    for (uint32_t k = 0; k < kLinks; ++k) members[(p_band(v) + k) % kBones].push_back(v);
  for (uint32_t c = 0; c < kBones; ++c) {
    orvo::AnimationDeformerSkeleton::Cluster& cluster = *skin->getCluster(c);
    cluster.linkIndex = c + 1;
    cluster.allocate(uint32_t(members[c].size()));
    for (size_t k = 0; k < members[c].size(); ++k) {
      const uint32_t v = members[c][k];
      cluster.vertexIndices[k] = v;
      cluster.weights[k] = 0.1f * float(1 + (c + kBones - p_band(v)) % kBones);
    }
  }
  std::memcpy(skin->restPositions.data(), p_positions, size_t(p_vertices) * 12);
  for (uint32_t v = 0; v < p_vertices; ++v) {
    skin->restNormals[size_t(v) * 3 + 2] = 1.0f;
    skin->restTangents[size_t(v) * 3] = 1.0f;
    skin->restBitangents[size_t(v) * 3 + 1] = 1.0f;
  }
  skin->generateVertexClusterLinkMap();
  return skin;
}

// The 8 skinning matrices of a frame: small rotations about z with translations.
void frameMatrices(orvo::AnimationDeformerSkeleton& r_skin, uint32_t p_frame) {
  for (uint32_t c = 0; c < kBones; ++c) {
    const float a = 0.01f * float(p_frame % 30) * float(c + 1);
    orvo::matrix m = orvo::matrix::identity();
    m.m[0] = m.m[5] = std::cos(a);
    m.m[1] = std::sin(a);
    m.m[4] = -m.m[1];
    m.m[12] = 0.001f * float(c);
    r_skin.getCluster(c)->skinningMatrix = m;
  }
}

struct Bench {
  platform::VulkanDevice device;
  SmartReference<orvo::Scene> scene;
  orvo::MeshSceneObject* object = nullptr;
  orvo::AnimationDeformerSkeleton* objectSkin = nullptr;
  std::unique_ptr<orvo::AnimationDeformerSkeleton> referenceSkin;
  SmartReference<orvo::Mesh> referenceMesh;
  uint32_t displayed = 0;
  bool ready = false;

  Bench() {
    orvo::setLogConsole(nullptr, false);
    platform::VulkanDeviceOptions options;
    if (!platform::createGraphicsDevice(options, device)) return;
    scene = new orvo::Scene(true);
    SmartReference<orvo::ExternalSceneObject> model(new orvo::ExternalSceneObject(scene.get()));
    scene->addObject(SmartReference<orvo::SceneObject>(model.get()));
    SmartReference<orvo::Mesh> base = gridMesh();
    objectSkin = makeSkin(base->numVertices(), [](uint32_t v) { return (v / kSide) / 29; },
                          base->attribute(orvo::MESH_ATTR_POSITION));
    model->getAnimationSet().importedSet.addAnimationDeformer(objectSkin);
    SmartReference<orvo::MeshSceneObject> mesh(new orvo::MeshSceneObject(scene.get()));
    model->addChild(SmartReference<orvo::SceneObject>(mesh.get()), false);
    mesh->getAnimator()->setModelAnimationPart(1);
    if (!mesh->setMesh(base, 0) || !mesh->makeDynamic()) return;
    SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(scene.get()));
    sub->uid = scene->newUid();
    mesh->addChild(SmartReference<orvo::SceneObject>(sub.get()), false);
    sub->setup(nullptr, 0, base->numIndices(), 0, base->numWireframeIndices());
    object = mesh.get();
    orvo::MeshSubdivisionDescriptor& sd = *object->subdivision;
    sd.enabled = true;
    sd.setLevel(2);
    if (!object->setTessellationLevel(2, false) || !sd.skinRig) return;
    displayed = object->mesh->numVertices();

    // The reference mesh: as many vertices, 4 links each, bands of the same bones.
    orvo::MeshDesc desc;
    desc.numVertices = displayed;
    referenceMesh = new orvo::Mesh(desc);
    std::vector<float> positions(size_t(displayed) * 3);
    for (uint32_t v = 0; v < displayed; ++v) positions[size_t(v) * 3] = float(v) * 1e-5f;
    referenceSkin.reset(makeSkin(displayed, [this](uint32_t v) { return v / (displayed / 4 + 1); }, positions.data()));
    ready = true;
  }
};

Bench& bench() {
  static Bench s_bench;
  return s_bench;
}

void BM_PoseSubdividedSkinnedMesh(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) return r_state.SkipWithError("no device, or the subdivision made no rig");
  uint32_t frame = 0;
  for (auto _ : r_state) {
    frameMatrices(*b.objectSkin, frame++);
    if (!orvo::MeshSubdivision::updateVertexBuffers(*b.object->subdivision, 1.0f))
      return r_state.SkipWithError("posing failed");
  }
  const orvo::PosedSkinRig& rig = *b.object->subdivision->skinRig;
  r_state.counters["vertices"] = double(b.displayed);
  r_state.counters["links_per_vertex"] = double(rig.linkCount) / double(rig.vertexCount);
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * b.displayed);
}
BENCHMARK(BM_PoseSubdividedSkinnedMesh)->Unit(benchmark::kMillisecond);

void BM_SkeletonDeformerSameVertexCount(benchmark::State& r_state) {
  Bench& b = bench();
  if (!b.ready) return r_state.SkipWithError("no device, or the subdivision made no rig");
  uint32_t frame = 0;
  for (auto _ : r_state) {
    frameMatrices(*b.referenceSkin, frame++);
    b.referenceSkin->skinVertices(*b.referenceMesh, 1.0f, false);
    benchmark::ClobberMemory();
  }
  r_state.counters["vertices"] = double(b.displayed);
  r_state.counters["links_per_vertex"] = double(kLinks);
  r_state.SetItemsProcessed(int64_t(r_state.iterations()) * b.displayed);
}
BENCHMARK(BM_SkeletonDeformerSameVertexCount)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // GPU objects go before the device.
  Bench& b = bench();
  b.scene = nullptr;
  orvo::releaseAllResources();
  if (b.device.device) {
    cpr::Render::finish(0);
    platform::destroyGraphicsDevice(b.device);
  }
  benchmark::Shutdown();
  return 0;
}
