// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SceneRenderContext: the per-frame (or per-pass) state every scene pass and every material draw
// reads: the frame's options, the frame backing it draws into, the switches derived from the
// options (ray tracing, accumulation, denoising, component masks), the draw lists by material
// kind, the lights, the screen-space textures earlier passes made for later ones, and the
// per-item values a draw loads just before a material binds its uniforms.
//
// A plain record built on the caller's stack. Textures are non-owning pointers into the frame
// backing and the renderer, valid while the frame runs; passes overwrite them as they produce
// results. The destructor releases the lights' binding set, the lists and the sky reference.
//
// Matrices are 16 floats in cpr::Mat's storage order. Main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "core/bounds.h"
#include "core/smartreference.h"
#include "cpr/globalbindingset.h"
#include "render/scenerenderoptions.h"

namespace cpr {
class Buffer;
class Texture;
}

namespace orvo {

class FrameBacking;
class Light;
class SkyBoxResource;
struct SubMeshDrawItem;

// Bit of materialSkipMask set while refraction is hidden from the camera: the shading flag of
// refraction and thin-surface transmissions.
inline constexpr uint32_t kMaterialSkipRefraction = 4;

class SceneRenderContext {
 public:
  // Every field to its default, then the switches derived from the options.
  explicit SceneRenderContext(const SceneRenderOptions& p_options);
  ~SceneRenderContext();
  SceneRenderContext(const SceneRenderContext&) = delete;
  SceneRenderContext& operator=(const SceneRenderContext&) = delete;

  const SceneRenderOptions* options;
  const CameraView* view;               // the camera block the passes use
  FrameBacking* frameBacking = nullptr;
  void* traceableScene = nullptr;       // the scene's ray-tracing representation
  void* traceBackend = nullptr;         // the renderer's trace backend
  float backgroundColor[4] = {0, 0, 0, 0};  // the clear colour
  SmartReference<SkyBoxResource> sky;
  float skyDrawValue[4] = {0, 0, 0, 0};     // the sky object's draw record
  float skyLightFactor = 1.0f;              // 1 when the sky contributes light
  std::vector<SubMeshDrawItem*> opaqueItems;
  std::vector<SubMeshDrawItem*> refractiveItems;
  std::vector<SubMeshDrawItem*> shadowCatcherItems;
  uint32_t transparentItemCount = 0;   // items whose material has a transparency subroutine
  std::vector<const Light*> lights;    // ordered by collectLights (renderer/scenedrawlists.h)
  const cpr::Buffer* lightBuffers = nullptr;  // two: "bLightData", "bLightProjections"
  cpr::GlobalBindingSet lightTextures;        // the lights' gel textures (ray tracing)
  uint32_t shadowMaskLightCount = 0;   // lights at the front of `lights` with a shadow-mask layer
  cpr::Texture* shadowMaskTexture = nullptr;
  cpr::Texture* reflectionMaskTexture = nullptr;
  cpr::Texture* occlusionTexture = nullptr;
  cpr::Texture* scatterTexture = nullptr;
  cpr::Texture* screenDepth = nullptr;
  cpr::Texture* refractionBackground = nullptr;  // what refractive materials refract (or black)
  void* noiseTextures = nullptr;       // the renderer's low-discrepancy noise textures
  float mediumIOR = 1.0f;
  // The medium's refractive index as the materials take it: NaN, an infinite index and one below
  // 1 (no medium is optically thinner than empty space) give 1.
  float heldMediumIOR() const {
    return mediumIOR >= 1.0f && mediumIOR <= std::numeric_limits<float>::max() ? mediumIOR : 1.0f;
  }
  Bounds sceneBounds = {{0, 0, 0}, {0, 0, 0}};  // of all mesh draw entries; all zeros when empty
  uint8_t objectParams[48] = {};       // the current item's object parameters
  float objectValueA = 0.0f;
  float objectValueB = 0.0f;
  bool backfaceCulling = true;
  bool hasDeformBuffer = false;
  bool dxrBackend = false;
  float drawColor[4] = {0, 0, 0, 0};   // flat colour of wireframe and guide draws
  float unitScale = 1.0f;              // metres per scene unit x scene scale
  float sceneScale = 1.0f;
  int32_t sceneUnit = 2;               // 0 mm, 1 cm, 2 m, 3 km, 4 in, 5 ft, 6 yd, 7 mi
  double time = 0.0;                   // application time in seconds
  uint32_t itemIndex = 0;              // the current item's index in its list
  uint32_t itemId = 0;                 // 10-bit identifier of the current item's material
  float normalAdjust = 1.0f;           // reset per item; subroutines may change it
  bool normalStrict = false;           // reset per item
  int32_t sampleIndex = 0;
  uint32_t frameRandom = 0;
  bool accumulate = false;
  bool accumulationComplete = false;
  bool denoise = false;
  int32_t denoiseSampleTarget = 0;
  bool featureOutput = false;
  bool lensDepth = false;
  bool clearsMainBuffer = true;
  bool scatter = true;
  bool specularRefraction = true;
  bool hideRefraction = false;
  bool sceneHasBackdrops = false;
  uint32_t componentMask = 255;        // lighting-component mask the passes set (render/lightingcomponentmask.h)
  bool rayTracedLighting = false;
  bool rayTracedOcclusionView = false;
  bool cameraTrace = false;
  int32_t traceIteration = 0;
  int32_t bounce = 0;
  int32_t samplesPerPixel = 1;
  int32_t reflectionBounces = 0;
  int32_t transmissionBounces = 0;
  uint32_t bounceRandom = 0;
  int32_t samplerDimension = 0;
  uint32_t samplerScramble = 0;        // the hit shading's low-discrepancy scramble for the accumulation
  float shadowRayOffset = 0.0f;
  uint32_t indirectOnly[3] = {0, 0, 0};  // all 1 in the indirect-only views 21, 24 and 27
  uint32_t pathFlags = 0;
  uint32_t materialSkipMask = 0;       // pass 1 skips materials whose shading flags share a bit

  // ---- Values the material subroutines and mesh routines read and write ----
  float animationTime = 0.0f;
  uint32_t dither = 0;
  uint32_t randomSeed = 0;
  // The draw item's two bounding boxes (min xyz, max xyz: the object's local and world
  // boxes), tangent method and flag, and its object's world matrix.
  float bounds[6] = {0, 0, 0, 0, 0, 0};
  float bounds2[6] = {0, 0, 0, 0, 0, 0};
  int32_t tangentMethod = 0;
  int32_t tangentFlag = 0;
  float itemTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool vertexColors = false;
  bool twoSided = false;
  // The material passes that may draw (a material draws when one of its compiled passes is in
  // the mask), whether compute passes address each item's triangles from its own first
  // triangle, and the arguments of indirect compute dispatches.
  uint32_t passMask = 0xFFFFu;
  bool perItemOffsets = false;
  const cpr::Buffer* indirectArguments = nullptr;
  int32_t outputChannel = 0;
  int32_t secondaryOutputChannel[2] = {0, 0};
  int32_t traceFlags = 0;
  float rayOriginBias = 0.0f;
  float mediumExtinction[3] = {0, 0, 0};
  float mediumScatter = 0.0f;
  float mediumAnisotropy = 0.0f;
  float skyChooseWeight = 0.5f;
  uint32_t pathIteration = 1;
  float shadingSpace[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The shadow catcher: its background colour, its sky record (mode, blur, strength) and whether
  // a backdrop image is drawn behind it.
  float shadowCatcherBackground[3] = {0, 0, 0};
  int32_t shadowCatcherSkyMode = 0;
  float shadowCatcherSkyBlur = 0.0f;
  float shadowCatcherSkyStrength = 1.0f;
  bool shadowCatcherBackdrop = false;
  // Written by the shadow-catcher subroutine, read by the ray-tracing passes.
  float shadowCatcherSkyShadow = 0.0f;
};

}  // namespace orvo
