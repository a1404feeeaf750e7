// A positional fill drawn over a project's mesh on the software device, aimed at one texel of the
// map as the colour sampler aims its 1 x 1 target: the texel shows the fill (0.8 at half opacity
// over 0.2) where the mesh's UV island covers that map position, and the target's clear colour
// where it does not. The island is the texture coordinates [0.05, 0.45]^2; the map's first row
// is v = 0, as the aim counts it, so the island covers the map positions u 0.05 .. 0.45,
// v 0.05 .. 0.45 (the mirrored positions below it are the surface's placement turned upside down):
//
//   v 0   +-------+-------+
//         |island |       |   (0.2, 0.25), (0.4, 0.4): inside
//   v 0.5 +-------+-------+
//         |       |       |   (0.2, 0.75), (0.4, 0.6), (0.5, 0.5), (0.8, 0.3): outside
//   v 1   +-------+-------+
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cpr/render.h"
#include "effects/effectfill.h"
#include "effects/effectmeshpass.h"
#include "gpufixture.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "material/materialcreate.h"
#include "mesh/objfixture.h"
#include "resource/resource.h"
#include "scene/documentsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace effectmeshpass_test {

using namespace orvo;

constexpr const char* kQuad =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.05 0.05\nvt 0.45 0.05\nvt 0.45 0.45\nvt 0.05 0.45\nvn 0 0 1\n"
    "usemtl M\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";

class EffectMeshPassGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseLayerPassResources();
    releaseAllResources();
    GpuTest::TearDown();
  }
};

// The first component of a 1 x 1 RGBA16 buffer.
float firstTexel(BufferPool::Buffer& r_buffer) {
  uint16_t texel[4] = {0, 0, 0, 0};
  cpr::Render::setOutput(&r_buffer.colorOutput);
  cpr::Rect rect;
  rect.width = rect.height = 1;
  const bool read = cpr::Render::copyOutputToMemory(texel, rect, 0);
  cpr::Render::setOutput(nullptr);
  return read ? texel[0] / 65535.0f : -1.0f;
}

TEST_F(EffectMeshPassGpu, AimedFillOverTheMeshDrawsWhereTheIslandCoversTheTexel) {
  SmartReference<Scene> scene(new Scene(false));
  ObjFixture fixture;
  std::string error;
  ASSERT_TRUE(parseObjFixture(kQuad, fixture, error)) << error;
  SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
  ASSERT_TRUE(object->setMesh(fixture.mesh, 0));
  SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
  object->addChild(sub, false);
  sub->setup(createMaterial("M", nullptr, true), 0, fixture.mesh->numIndices(), 0, 0);
  scene->root->addChild(object, true);

  SmartReference<LayerProject> project(new LayerProject());
  project->enableChannel(5);
  project->finalizeChannelList();
  project->cancelUpdates();
  project->linkedMeshes.meshes = {sub};
  project->linkedMeshesHash = 1;  // linked: positional effects draw over the meshes
  for (int i = 0; i < 3; ++i) project->linkedMeshes.extent[i] = 1.0f;
  SmartReference<Layer> layer(new Layer());
  EffectFill* fill = new EffectFill();
  fill->setColor(5, 0.8f, 0.8f, 0.8f);
  layer->setContentEffect(SmartReference<Effect>(fill));
  project->root->insertChild(layer, nullptr);
  {
    LayerRenderer renderer;
    renderer.project = project.get();
    renderer.setSize(1, 1);
    renderer.channelFormatOverrides[5] = ChannelFormat(cpr::RGBA16, false);
    struct Case {
      float u, v, value;
    };
    const Case cases[] = {{0.2f, 0.25f, 0.5f}, {0.4f, 0.4f, 0.5f}, {0.2f, 0.75f, 0.8f}, {0.4f, 0.6f, 0.8f},
                          {0.5f, 0.5f, 0.8f}, {0.8f, 0.3f, 0.8f}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
      renderer.setViewportScaleBias(64.0f, 64.0f, -(2.0f * c.u - 1.0f) * 64.0f, -(2.0f * c.v - 1.0f) * 64.0f);
      SmartReference<BufferPool::Buffer> below = renderer.acquireBuffer(ChannelFormat(cpr::RGBA16, false));
      const float grey[4] = {0.2f, 0.2f, 0.2f, 1.0f};
      renderer.fillBuffer(*below, grey);
      LayerBlendStage half;
      half.setBacking(below.get(), 0);
      half.opacity = 0.5f;
      SmartReference<BufferPool::Buffer> out = fill->render(renderer, below, 5, half);
      ASSERT_TRUE(out && out->hasGpuTexture());
      EXPECT_NEAR(firstTexel(*out), c.value, 2e-3f);
      renderer.recycleBuffer(out);
    }
  }
  layer = nullptr;
  project = nullptr;
  sub = nullptr;
  object = nullptr;
  scene = nullptr;
}

// The placement of a deformed mesh in a 3D pass: rows 0 to 2 of its world matrix over the imported
// animation's scale times the import unit over the scene unit; others, and a scale of 0, keep it.
TEST(EffectMeshWorld, ADeformedMeshIn3DTakesOutItsAnimationAndUnitScale) {
  const float world[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 10, 20, 30, 1};
  SmartReference<DocumentSceneObject> document(new DocumentSceneObject(nullptr));
  struct Case {
    bool deformed;
    float animationScale;
    int32_t importUnits, sceneUnits;  // -1: no document
    float divisor;
  } cases[] = {
      {false, 2.0f, 1, 2, 1.0f},   {true, 1.0f, -1, -1, 1.0f},     {true, 2.0f, -1, -1, 2.0f},
      {true, 2.0f, 1, 1, 2.0f},    {true, 2.0f, 1, 2, 0.02f},      {true, 1.0f, 5, 4, 12.0f},
      {true, 1.0f, 9, 2, 1.0f},    {true, 0.0f, 1, 2, 1.0f},       {true, 1.0f, 2, 7, 1.0f / 1609.344f},
  };
  for (const Case& c : cases) {
    if (c.importUnits >= 0) {
      document->importUnits = c.importUnits;
      document->sceneUnits = c.sceneUnits;
    }
    float placed[16];
    effectMeshWorld(world, c.deformed, c.animationScale, c.importUnits >= 0 ? document.get() : nullptr, placed);
    for (int i = 0; i < 16; ++i) {
      const float want = i < 12 ? world[i] / c.divisor : world[i];
      EXPECT_NEAR(placed[i], want, std::abs(want) * 1e-5f) << "deformed " << c.deformed << " scale " << c.animationScale
                                                          << " units " << c.importUnits << "/" << c.sceneUnits << " at " << i;
    }
  }
}

}  // namespace effectmeshpass_test
