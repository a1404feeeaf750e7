// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What a draw with a material is given by the scene renderer. Stand-in until the raster scene
// renderer is built: the render options (after their camera block, render/cameraview.h), the frame backing and the per-draw
// context, with the fields the material subroutines read and write, and the shader permutation
// interface through which the renderer asks for shader variants.
//
// Matrices are 16 floats in cpr::Mat's storage order.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "render/cameraview.h"

namespace cpr {
class Buffer;
class Texture;
}

namespace orvo {

class Light;
class SkyBoxResource;
class TextureResource;
struct ShaderDefines;

// The camera block is the renderer's CameraView; the settings after it are the stand-in's.
struct SceneRenderOptions : CameraView {
  int32_t viewMode = 0;
  bool occlusion[3] = {false, false, false};
  float occlusionColor[3] = {0, 0, 0};
  float shadingIntensity[2] = {1, 1};
  float radianceClamp[2] = {0, 0};  // primary, secondary
  int32_t ggxRegularize = 0;        // 0, 1, 2: thresholds 0.1, 0.05, 0
  bool rayTracing = false;
  // Per view mode: the value and the switch of modes 6, 9 and 12, the axis flips of mode 8.
  int32_t mode6Value = 0;
  bool mode6Switch = false;
  int32_t mode8Value = 0;
  bool mode8Flip[3] = {false, false, false};
  int32_t mode9Value = 0;
  bool mode9Switch = false;
  bool mode12Switch = false;
  // The "Albedo" switch of the lighting component views (modes 20, 22 and 23).
  bool lightingAlbedo = true;
  // The toggle of the current lighting component view (modes 20, 22 and 23) that weighs the
  // subsurface scatter of the first path iteration.
  bool lightingViewToggle = true;
};

// The frame's buffers the ray-tracing passes read and write.
struct FrameBacking {
  cpr::Texture* mainColor = nullptr;
  cpr::Buffer* radiance = nullptr;
  int32_t radianceStride[2] = {0, 0};
  cpr::Buffer* objectIndices = nullptr;
  cpr::Buffer* indirectHits = nullptr;
  cpr::Buffer* pathState[2] = {nullptr, nullptr};
  cpr::Texture* primitiveIds = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
};

class SceneRenderContext {
 public:
  explicit SceneRenderContext(SceneRenderOptions* p_options) : options(p_options) {}

  SceneRenderOptions* options;
  float time = 0.0f;
  float animationTime = 0.0f;
  FrameBacking* frame = nullptr;
  SkyBoxResource* sky = nullptr;
  float mediumIOR = 1.0f;
  bool strictNormals = false;
  uint32_t dither = 0;
  uint32_t randomSeed = 0;
  int32_t unitIndex = 2;
  // The draw item's two bounding boxes (min xyz, max xyz: the object's local and world
  // boxes), tangent method and flag, and its object's world matrix.
  float bounds[6] = {0, 0, 0, 0, 0, 0};
  float bounds2[6] = {0, 0, 0, 0, 0, 0};
  int32_t tangentMethod = 0;
  int32_t tangentFlag = 0;
  float itemTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool vertexColors = false;
  bool twoSided = false;
  int32_t drawIndex = 0;  // the item's number in its list
  int32_t drawHash = 0;   // 10-bit identifier of the item's material
  // Read by the mesh draw routines: the material passes that may draw (a material draws when
  // one of its compiled passes is in the mask), whether compute passes address each item's
  // triangles from its own first triangle, and the arguments of indirect compute dispatches.
  uint32_t passMask = 0xFFFFu;
  bool perItemOffsets = false;
  const cpr::Buffer* indirectArguments = nullptr;
  int32_t shadingComponents = 0;
  int32_t outputChannel = 0;
  int32_t secondaryOutputChannel[2] = {0, 0};
  int32_t traceFlags = 0;
  float rayOriginBias = 0.0f;
  float mediumExtinction[3] = {0, 0, 0};
  float mediumScatter = 0.0f;
  float mediumAnisotropy = 0.0f;
  float sceneBounds[6] = {0, 0, 0, 0, 0, 0};
  std::vector<const Light*> lights;
  int32_t shadowLightCount = 0;
  float skyChooseWeight = 0.5f;
  // The renderer's pair of ray-tracing light buffers ("bLightData", "bLightProjections"), or null.
  const cpr::Buffer* lightBuffers = nullptr;
  cpr::Texture* shadowTexture = nullptr;
  cpr::Texture* sceneOcclusion = nullptr;
  cpr::Texture* reflectionMask = nullptr;
  cpr::Texture* backgroundColor = nullptr;
  cpr::Texture* scatterBuffer = nullptr;
  float wireframeColor[4] = {1, 1, 1, 1};
  uint32_t pathIteration = 1;
  float shadingSpace[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The shadow catcher: its background colour, the mode of its sky record and whether a
  // backdrop image is drawn behind it.
  float shadowCatcherBackground[3] = {0, 0, 0};
  int32_t shadowCatcherSkyMode = 0;
  bool shadowCatcherBackdrop = false;
  // Written by the subroutines.
  float normalAdjust = 1.0f;
  float shadowCatcherSkyShadow = 0.0f;
};

// A provider of shader variants: the defines it adds and a key that names them.
class ShaderPermutation {
 public:
  virtual ~ShaderPermutation() = default;
  virtual void addDefines(ShaderDefines& r_defines) const = 0;
  virtual uint64_t getKey(uint32_t p_pass, const SceneRenderContext& p_context) const = 0;
};

}  // namespace orvo
