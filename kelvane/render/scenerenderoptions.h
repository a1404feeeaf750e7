// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SceneRenderOptions: the whole description of one frame that a caller asks the scene renderer
// to draw. Its first block is the camera (CameraView); then the output settings, the view mode,
// ray tracing, accumulation, denoising, upscaling, depth of field, lens flare, motion blur,
// ambient occlusion, local lighting, overlay switches and the aperture shape.
//
// A plain value record: callers build one on the stack or keep one in their own objects, copy it,
// adjust it per frame and hand it to the renderer by value. It is never written to a file here;
// objects that persist it store its fields under their own tags. The record owns its aperture
// path and holds one reference on the aperture texture; everything else is plain data.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "render/cameraview.h"
#include "resource/textureresource.h"

namespace orvo {

// The view modes, in the order of the viewport's view menu. Modes 0-3 are the shaded views,
// 4-18 the component views, 19 the occlusion view and 20-27 the lighting component views
// (20, 23 and 26 direct only; 21, 24 and 27 indirect only).
enum SceneViewMode : uint32_t {
  VIEW_FULL_QUALITY = 0,
  VIEW_DRAFT_QUALITY = 1,
  VIEW_GRAY = 2,
  VIEW_UNTEXTURED = 3,
  VIEW_WIREFRAME = 4,
  VIEW_ALPHA_MASK = 5,
  VIEW_DEPTH = 6,
  VIEW_INCIDENCE = 7,
  VIEW_NORMALS = 8,
  VIEW_POSITION = 9,
  VIEW_MATERIAL_ID = 10,
  VIEW_OBJECT_ID = 11,
  VIEW_ALBEDO = 12,
  VIEW_EMISSIVE = 13,
  VIEW_GLOSS = 14,
  VIEW_METALNESS = 15,
  VIEW_REFLECTIVITY = 16,
  VIEW_ROUGHNESS = 17,
  VIEW_TRANSPARENCY = 18,
  VIEW_AMBIENT_OCCLUSION = 19,
  VIEW_LIGHTING_DIRECT = 20,
  VIEW_LIGHTING_INDIRECT = 21,
  VIEW_DIFFUSE_COMPLETE = 22,
  VIEW_DIFFUSE_DIRECT = 23,
  VIEW_DIFFUSE_INDIRECT = 24,
  VIEW_SPECULAR_COMPLETE = 25,
  VIEW_SPECULAR_DIRECT = 26,
  VIEW_SPECULAR_INDIRECT = 27,
  VIEW_MODE_COUNT = 28
};

// The name of a view mode as the view menu shows it; "" out of range.
const char* sceneViewModeName(uint32_t p_mode);

// Denoising of ray-traced images.
struct DenoiseSettings {
  int32_t mode = 1;         // 0 "Off", 1 "CPU", 2 "GPU"; above 0 denoising is on
  int32_t quality = 2;      // 0 "Low", 1 "Medium", 2 "High"; from 1 the denoiser gets feature buffers
  float strength = 0.7f;    // blend strength of the denoised image
  bool realTime = true;     // denoise while accumulating, from sample startAt
  bool fade = false;        // the panel's "Fade" switch, handed to the denoise backend
  int32_t startAt = 1;      // sample at which real-time denoising starts
};

// Image upscaling.
struct UpscalerSettings {
  int32_t mode = 0;          // 0 off, 1 on, 2 only while the view is changing
  int32_t kind = 1;          // 1 DLSS
  uint32_t renderWidth = 0;  // input size the upscaler chose for the last frame
  uint32_t renderHeight = 0;
  int32_t preset = 3;        // quality preset handed to the upscaler when it sizes its input

  // Whether frames are upscaled: mode 1, or mode 2 while the view changed at most 500 ms ago;
  // DLSS asked with a preset; and the upscaling runtime initialised and offering DLSS.
  bool isActive() const;
};

// The process-wide view-change timer in milliseconds: the editor's update adds its elapsed
// time, and a change of the scene or of a viewport's camera resets it to 0. The upscaler's
// automatic mode reads it. Main thread only.
float& viewChangeTimer();

// The anamorphic bokeh ratio the depth of field is made from: a ratio that is not a positive
// number has no shape and blurs as a round lens does; others are held where the bokeh still
// has width and height.
float heldApertureRatio(float p_ratio);

// The switches of one lighting component view.
struct LightingViewFlags {
  bool albedo = false;
  bool scatter = false;
  bool refraction = false;  // "Refraction Invisible to Camera" (or refraction counted as specular)
};

// The records of lightingFlags, in order, and the view mode each belongs to.
enum LightingFlagsRecord : uint32_t {
  LIGHTING_FLAGS_DIFFUSE_COMPLETE = 0,   // mode 22
  LIGHTING_FLAGS_LIGHTING_DIRECT = 1,    // mode 20
  LIGHTING_FLAGS_DIFFUSE_DIRECT = 2,     // mode 23
  LIGHTING_FLAGS_SPECULAR_COMPLETE = 3,  // mode 25
  LIGHTING_FLAGS_DIFFUSE_INDIRECT = 4,   // mode 24
  LIGHTING_FLAGS_SPECULAR_INDIRECT = 5,  // mode 27
  LIGHTING_FLAGS_COUNT = 6
};

// Settings of the view modes 4-27.
struct ComponentViewSettings {
  int32_t normalSpace = 0;            // normals view: 0 object, 1 tangent, 2 view space
  bool normalFlip[3] = {false, false, false};
  int32_t positionNormalization = 0;  // 0 bounding sphere, 1 bounding box, 2 disabled
  int32_t depthNormalization = 0;     // the same three choices
  bool albedoEnergyConservation = false;
  bool cullWireframe = true;
  bool depthDither = true;
  bool positionDither = true;
  LightingViewFlags lightingFlags[LIGHTING_FLAGS_COUNT] = {
      {false, false, true},   // 22: refraction invisible to camera
      {false, true, false},   // 20: scatter
      {false, true, true},    // 23: scatter, refraction invisible to camera
      {false, false, false},  // 25: refraction counted as specular
      {false, false, true},   // 24: refraction invisible to camera
      {false, false, false}}; // 27: refraction counted as specular
  float occlusionStrength = 1.0f;
  bool occlusionUseRayDistance = false;
  float occlusionRayDistance = 100.0f;

  // The flags record of a lighting component view, or null for any other mode.
  const LightingViewFlags* flagsOf(uint32_t p_viewMode) const;
  LightingViewFlags* flagsOf(uint32_t p_viewMode) {
    return const_cast<LightingViewFlags*>(static_cast<const ComponentViewSettings*>(this)->flagsOf(p_viewMode));
  }
};

struct SceneRenderOptions : CameraView {
  // Copies take one more reference on the aperture texture; destruction releases it.
  SceneRenderOptions() = default;

  float backgroundColor[4] = {0.05818f, 0.06772f, 0.07805f, 0.0f};  // clear colour of views 0-3
  bool drawBackground = true;
  bool fog = true;
  float mediumIOR = 1.0f;  // of the medium the camera sits in
  bool wireframe = false;
  bool visibilityGuides = false;
  float wireframeColor[4] = {0.7f, 0.7f, 0.7f, 0.5f};
  bool rayTracing = false;
  uint32_t causticsQuality = 1;  // 0 "Coarse", 1 "Medium", 2 "Fine"
  bool advancedLightSampling = false;
  bool lightBake = false;        // rendered by the texture baker's light pass
  uint32_t reflectionBounces = 1;
  uint32_t transmissionBounces = 4;
  uint32_t raysPerPixelLog2 = 0;
  float directClamp = 50.0f;     // infinity: no clamp
  float indirectClamp = 25.0f;
  float diffuseIntensity = 1.0f;
  float reflectionIntensity = 1.0f;
  uint32_t accumulationCount = 256;
  uint32_t randomSeed = 7877;    // applied when an accumulation starts; 0 keeps the running stream
  uint32_t samplerSeed = 0;      // low 8 bits used
  bool offlineRender = false;
  bool tiledOutput = false;
  bool outputAlpha = false;
  // The frame is written to a file of 16 bits a channel or floats (PSD 16-bit, EXR, DDS, PFM): the
  // main colour keeps half floats, as the packed format's 6-bit mantissas and missing sign would
  // round every value of the file (a depth pass in steps of 1/128) and lose negative positions.
  bool fullPrecisionOutput = false;
  bool skipLensEffects = false;
  ApertureTexture aperture{nullptr};  // empty path and no texture by default
  float apertureRotation = 0.0f; // degrees
  int32_t depthOfFieldMode = 0;  // 0 off, 1 raster, 2 camera-traced when ray tracing
  float focusDistance = 10.0f;
  float fStop = 2.828427f;
  float apertureRatio = 1.0f;
  bool stickyFocus = false;
  float stickyFocusDistance = 10.0f;
  DenoiseSettings denoise;
  UpscalerSettings upscaler;
  float flareStrength = 1.0f;
  float flareCoating = 0.0f;
  float flareSize = 5.0f;
  bool motionBlur = false;
  bool motionBlurFrameWrap = false;
  float shutterTime = 1.0f / 60.0f;
  uint32_t motionBlurSamples = 16;
  uint32_t motionBlurSample = 0;
  bool localReflections = false;
  float localReflectionBrightness = 1.0f;
  bool localDiffuse = false;
  float localDiffuseBrightness = 1.0f;
  float localDiffuseDistance = 1.0f;
  int32_t occlusionMode = 0;     // 0 off, 1 screen-space, 2 ray-traced
  bool occlusionCompositeAmbient = true;
  bool occlusionCompositeDiffuse = false;
  bool occlusionCompositeSpecular = false;
  float occlusionStrength = 1.5f;
  float rtOcclusionStrength = 1.0f;
  bool rtOcclusionUseRayDistance = false;
  float rtOcclusionRayDistance = 100.0f;
  float occlusionSize = 0.04f;
  float occlusionColor[3] = {0, 0, 0};
  float shadowBias = 0.0f;
  float cascadeDistance = 0.8f;
  bool cascadedShadows = false;
  bool cascadeVisualize = false;
  uint32_t shadowQuality = 1;    // 0 "Low", 1 "High", 2 "Mega"
  bool areaShadows = true;
  uint32_t viewMode = VIEW_FULL_QUALITY;
  ComponentViewSettings componentView;
  float frameScaleX = 1.0f;      // fraction of the output covered by the render frame
  float frameScaleY = 1.0f;
  bool showScaleReference = false;
  float scaleReferenceColor[4] = {0.9f, 0.9f, 0.9f, 1.0f};
  bool profile = false;          // time the passes of this frame

  // The shadow bias the shadow maps and shadow rays offset by: shadowBias held to 0..1e4 (0 for
  // NaN). Far past 1e4 the offset dwarfs the scene, and below 0 it pulls the lookup into the
  // surface: either way every receiver counts as shadowed.
  float heldShadowBias() const;
};

}  // namespace orvo
