// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The camera passes' coverage cull on the validated device (the software driver, a device that
// is the CPU): a dense wavy grid seen from afar, most of its triangles between pixel centres,
// drawn by one renderer with the cull and one without (after the process's first frames). The
// frames must be the same to the byte in the main colour and in the prepass targets the later
// passes read, frame after frame of an accumulation (each with its own jitter), and the cull
// must have taken the grid's range.
// A grid below the size the cull takes is drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "mesh/mesh.h"
#include "render/light.h"
#include "render/scenerenderoptions.h"
#include "renderer/scenerender.h"
#include "resource/resource.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace {

using orvo::SmartReference;

constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;

// side x side vertices over x, y in -1..1 with a ripple in z (so that normals and depths vary
// from triangle to triangle), two triangles a quad.
SmartReference<orvo::Mesh> wavyGrid(uint32_t p_side) {
  const uint32_t quads = (p_side - 1) * (p_side - 1);
  orvo::MeshDesc desc{quads * 6, p_side * p_side, quads * 4, 0};
  SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(desc);
  float* position = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* normal = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* tangent = mesh->setVertexAttribute(orvo::MESH_ATTR_TANGENT, 3);
  float* bitangent = mesh->setVertexAttribute(orvo::MESH_ATTR_BITANGENT, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  for (uint32_t y = 0; y < p_side; ++y)
    for (uint32_t x = 0; x < p_side; ++x) {
      const size_t v = size_t(y) * p_side + x;
      const float u = float(x) / float(p_side - 1), w = float(y) / float(p_side - 1);
      const float dzdu = 0.05f * 12.0f * std::cos(12.0f * u), dzdw = -0.05f * 9.0f * std::sin(9.0f * w);
      const float len = std::sqrt(dzdu * dzdu + dzdw * dzdw + 1.0f);
      const float p[3] = {2.0f * u - 1.0f, 2.0f * w - 1.0f, 0.05f * (std::sin(12.0f * u) + std::cos(9.0f * w))};
      const float n[3] = {-dzdu / len, -dzdw / len, 1.0f / len}, t[3] = {1, 0, 0}, b[3] = {0, 1, 0};
      std::memcpy(position + 3 * v, p, sizeof(p));
      std::memcpy(normal + 3 * v, n, sizeof(n));
      std::memcpy(tangent + 3 * v, t, sizeof(t));
      std::memcpy(bitangent + 3 * v, b, sizeof(b));
      uv[2 * v] = u;
      uv[2 * v + 1] = w;
    }
  uint32_t* index = mesh->indices();
  uint32_t* wire = mesh->wireframeIndices();
  for (uint32_t y = 0; y + 1 < p_side; ++y)
    for (uint32_t x = 0; x + 1 < p_side; ++x) {
      const uint32_t a = y * p_side + x;
      const uint32_t quad[6] = {a, a + 1, a + p_side + 1, a, a + p_side + 1, a + p_side};
      std::memcpy(index, quad, sizeof(quad));
      index += 6;
      const uint32_t edges[4] = {a, a + 1, a, a + p_side};
      std::memcpy(wire, edges, sizeof(edges));
      wire += 4;
    }
  return mesh;
}

class CoverageCullTest : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    scene = nullptr;
    cpr::Render::setShader(nullptr);
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }

  void makeScene(uint32_t p_side) {
    scene = new orvo::Scene(true);
    SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(scene.get()));
    object->name = "Grid";
    scene->addObject(object);
    ASSERT_TRUE(object->setMesh(wavyGrid(p_side), 0));
    SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(scene.get()));
    sub->name = "Default";
    sub->uid = scene->newUid();
    object->addChild(sub, false);
    sub->setup(nullptr, 0, object->mesh->numIndices(), 0, object->mesh->numWireframeIndices());
    SmartReference<orvo::LightSceneObject> light(new orvo::LightSceneObject(scene.get()));
    light->getLight()->type = orvo::LIGHT_DIRECTIONAL;
    light->getLight()->castShadows = false;
    scene->root->addChild(light, true);
  }

  // The camera 4 units in front of the grid and a little above, tilted so that the far rows
  // crowd together.
  orvo::SceneRenderOptions frameOptions() const {
    orvo::SceneRenderOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.viewMode = orvo::VIEW_FULL_QUALITY;
    const float c = std::cos(0.9f), s = std::sin(0.9f);
    const float camera[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, -3.0f * s, 3.0f * c, 1};
    std::memcpy(options.cameraMatrix, camera, sizeof(camera));
    return options;
  }

  static std::vector<uint8_t> bytesOf(cpr::Output& r_output, uint32_t p_slot, uint32_t p_bytesPerPixel) {
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * p_bytesPerPixel, 0);
    cpr::Render::setOutput(&r_output);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(bytes.data(), {0, 0, int32_t(kWidth), int32_t(kHeight)}, p_slot));
    cpr::Render::setOutput(nullptr);
    return bytes;
  }

  // The main colour, then the prepass normal, depth and vertex targets.
  static std::vector<std::vector<uint8_t>> frameBytes(orvo::SceneRender& r_renderer) {
    orvo::FrameBacking& backing = r_renderer.frameBacking;
    std::vector<std::vector<uint8_t>> planes;
    planes.push_back(bytesOf(backing.mainOutput, 0, cpr::bitsPerPixel(backing.mainColor.getDesc().format) / 8));
    const cpr::Texture* prepass[3] = {&backing.prepassNormal, &backing.prepassDepth, &backing.prepassVertex};
    for (uint32_t slot = 0; slot < 3; ++slot)
      planes.push_back(bytesOf(backing.smallPrepassOutput, slot, cpr::bitsPerPixel(prepass[slot]->getDesc().format) / 8));
    return planes;
  }

  static size_t differingBytes(const std::vector<uint8_t>& p_a, const std::vector<uint8_t>& p_b) {
    if (p_a.size() != p_b.size()) return std::max(p_a.size(), p_b.size());
    size_t count = 0;
    for (size_t i = 0; i < p_a.size(); ++i) count += p_a[i] != p_b[i] ? 1 : 0;
    return count;
  }

  SmartReference<orvo::Scene> scene;
};

TEST_F(CoverageCullTest, FramesOfADenseMeshAreTheSameToTheByteWithAndWithoutTheCull) {
  makeScene(300);  // 178,802 triangles, a few per pixel
  orvo::SceneRenderOptions options = frameOptions();
  options.randomSeed = 7;  // both renderers' random streams start alike
  // The sky behind the grid is dithered by a counter of the sky's own, which moves every frame.
  options.drawBackground = false;
  {
    // The first frames of a process build the sky's textures and compile the programs.
    SmartReference<orvo::SceneRender> warm(new orvo::SceneRender(0));
    for (int frame = 0; frame < 2; ++frame) warm->renderFrame(options, *scene);
  }
  // Three samples of an accumulation (each with its own jitter) by a renderer with the cull and
  // by one without it.
  std::vector<std::vector<std::vector<uint8_t>>> frames[2];
  for (int pass = 0; pass < 2; ++pass) {
    SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
    renderer->coverageCull.setEnabled(pass == 0);
    if (pass == 0) {
      ASSERT_TRUE(renderer->coverageCull.enabled()) << "the software driver is a device that is the CPU";
    }
    for (int frame = 0; frame < 3; ++frame) {
      renderer->renderFrame(options, *scene);
      frames[pass].push_back(frameBytes(*renderer));
    }
    EXPECT_EQ(renderer->coverageCull.rangeCount(), pass == 0 ? 1u : 0u);
  }
  const char* planeNames[4] = {"main colour", "prepass normal", "prepass depth", "prepass vertex"};
  for (int frame = 0; frame < 3; ++frame) {
    for (size_t plane = 0; plane < frames[0][frame].size(); ++plane)
      EXPECT_EQ(differingBytes(frames[0][frame][plane], frames[1][frame][plane]), 0u)
          << planeNames[plane] << " in frame " << frame;
    // The grid is in the picture: the main colour is not one colour throughout.
    const std::vector<uint8_t>& colour = frames[0][frame][0];
    const size_t pixel = colour.size() / (size_t(kWidth) * kHeight);
    bool varies = false;
    for (size_t i = pixel; i < colour.size() && !varies; i += pixel)
      varies = std::memcmp(&colour[i], &colour[0], pixel) != 0;
    EXPECT_TRUE(varies) << "frame " << frame;
  }
}

TEST_F(CoverageCullTest, SmallMeshesAreDrawnWhole) {
  makeScene(100);  // 19,602 triangles
  SmartReference<orvo::SceneRender> renderer(new orvo::SceneRender(0));
  renderer->renderFrame(frameOptions(), *scene);
  EXPECT_EQ(renderer->coverageCull.rangeCount(), 0u);
}

}  // namespace
