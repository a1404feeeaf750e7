// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ShadowRender: the shadow maps of a raster frame and their screen-space resolve.
//
// For every light at the front of the render context's light list that needs a map (a gel,
// shadow casting, or a spot cone), render() draws the casters from the light into the frame
// backing's distance map (one perspective map for a spot light, six cube faces for an omni
// light, one orthographic map or four cascades in a 2 x 2 atlas for a directional light),
// shrinks it into the light's 512 x 512 layer of the simple shadow texture with the light's
// view and projection matrices and texel scale (the fog pass samples those), and resolves the
// light into its layer of the screen-space shadow texture by drawing the light's volume with
// one of twelve resolve shaders. A layer holds the light's visibility: gel colour x spot cone x
// unshadowed fraction, 1 fully lit, 0 where the light does not reach.
//
// The casters write their radial distance from the light's eye (view-space length) into the
// map; clearing the map to a value beyond every caster means unshadowed.
//
// The pure parts (map sizes, ranges, fits, cascade set-up, matrices, resolve variant choice)
// are free functions so that tools and tests compute exactly what the renderer uses.
// Main thread only, inside the GPU library's renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bounds.h"
#include "core/matrix.h"
#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "cpr/vertexlayout.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

class FrameBacking;
class Light;
class Scene;
class SceneRenderContext;
struct SceneRenderOptions;
struct SubMeshDrawItem;
struct MeshDrawRecord;

// Side of the square shadow map for a quality (1 High: 4096, 2: 8192, else 1536), capped by
// the device's largest texture side when that is given (not 0).
uint32_t shadowMapSide(uint32_t p_quality, uint32_t p_maxTextureSize = 0);

// Metres per scene unit of a length-unit index (values outside 0-7 count as metres).
double shadowUnitLength(int32_t p_sceneUnit);

// Range of a spot or omni light in scene units: sqrt(brightness x 255) metres converted to
// scene units, limited to 2 x (the scene box's half diagonal + the light's distance to the
// box centre). p_sceneEmpty: the box holds no mesh (radius 0, centre the box's centre).
float shadowLightRange(const Light& p_light, const Bounds& p_sceneBox, bool p_sceneEmpty, int32_t p_sceneUnit);

// Perspective and orthographic projections as the GPU library builds them (clip depth 0-1,
// right-handed view looking down -z), without touching its stacks.
matrix shadowPerspective(float p_fovDegrees, float p_aspect, float p_near, float p_far);
matrix shadowOrtho(float p_left, float p_right, float p_bottom, float p_top, float p_near, float p_far);

// Widens a projection span so that every matrix stays finite: near at least 0.001 and far at
// least twice near.
void widenProjectionSpan(float& r_near, float& r_far);

// The light-space box of every caster entry (world boxes projected on the light's axes; an
// entry whose mesh is deformed counts with its box scaled by 1.414 about its centre), widened
// by 1/1024 of each extent on both sides, and t = twice the largest absolute world coordinate
// met. `any` is false (box all zeros, t 0) without entries.
struct CasterFit {
  Bounds box{{0, 0, 0}, {0, 0, 0}};
  float t = 0.0f;
  bool any = false;
};
CasterFit fitCasterBounds(const std::vector<SubMeshDrawItem*>& p_items, const Light& p_light,
                          const std::vector<const MeshDrawRecord*>& p_deformed = {});

// A directional light's whole-scene map: view with the light's rotation and the eye at t
// along the light's z axis, orthographic projection over the fit (near t - zmax, far
// t - zmin), and the extents the clear value and texel scale are made of.
struct DirectionalFit {
  matrix view;
  matrix projection;
  float extentX = 0.0f;
  float extentY = 0.0f;
  float farDistance = 0.0f;
  float clearValue = 0.0f;  // 2 x sqrt(x extent^2 + y extent^2 + far^2)
};
DirectionalFit fitDirectional(const Light& p_light, const CasterFit& p_fit);

// Whether a box lies outside the frustum of a view-projection matrix: for some plane, the
// corner furthest along the plane's normal is behind it.
bool boxOutsideFrustum(const Bounds& p_box, const float (&p_planes)[6][4]);

// Cube face rotation f (0-5), the rotation applied in the light's own frame before its
// transform: face f looks along +X, -X, +Y, -Y, +Z, -Z of the light.
matrix cubeFaceRotation(int p_face);

// World to texture space: bias x projection x view, the bias mapping clip x, y, z to 0-1 with
// the y scale negated when render targets are stored top row first.
matrix shadowTextureMatrix(const matrix& p_view, const matrix& p_projection, bool p_flipVertical);
// The same with the bias of atlas quarter k (0-3) of the cascades.
matrix cascadeTextureMatrix(const matrix& p_view, const matrix& p_projection, int p_cascade, bool p_flipVertical);

// What the cascades of a directional light receive (and what the resolve reads).
struct ShadowUniforms {
  float farDistance = 0.0f;
  float splits[4] = {0, 0, 0, 0};      // normalised split positions, the last always 1
  float sceneBox[6] = {0, 0, 0, 0, 0, 0};
  float frustumCorners[8][4] = {};      // camera frustum corners in world space
  float frustumCenter[4] = {0, 0, 0, 1};
  matrix shadowMatrices[4] = {matrix::identity(), matrix::identity(), matrix::identity(), matrix::identity()};
  matrix textureMatrices[4] = {matrix::identity(), matrix::identity(), matrix::identity(), matrix::identity()};
  float windows[4][2] = {};             // width and height of each cascade's window
  float normalOffsets[4] = {0, 0, 0, 0};
  matrix projections[4] = {matrix::identity(), matrix::identity(), matrix::identity(), matrix::identity()};
};

// The camera as the cascades see it.
struct CascadeCamera {
  matrix cameraToWorld = matrix::identity();
  float fieldOfView = 45.0f;  // vertical, degrees
  float width = 1.0f;         // output size (aspect)
  float height = 1.0f;
  // An orthographic camera sees a window of orthoHeight (full height, scene units) at every
  // depth: its frustum is a box, not the cone the field of view gives.
  bool orthographic = false;
  float orthoHeight = 1.0f;
};

// Cascade set-up over the scene box merged with the camera position: far = the largest
// distance from the camera to the eight corners c +- e, practical splits with lambda =
// p_cascadeDistance between the uniform and logarithmic schemes from near 0.001, the camera
// frustum corners between 0.001 and far (the orthographic window's rectangles at both depths for
// an orthographic camera). r_grownBox is the merged box grown to twice its size.
void setupCascades(const CascadeCamera& p_camera, const Bounds& p_sceneBox, float p_cascadeDistance,
                   ShadowUniforms& r_uniforms, Bounds& r_grownBox);

// One cascade's light view and texel-snapped orthographic window: view eye = sub-frustum centre
// + light z x zmax turned towards the centre; window = corners' x, y range widened by 1/1024
// on each side and snapped down to multiples of the texel size (sub-frustum long diagonal / S).
struct CascadeWindow {
  matrix view;
  matrix projection;
  float left = 0, right = 0, bottom = 0, top = 0;
  float texel = 0.0f;
  float normalOffset = 0.0f;
};
CascadeWindow fitCascade(const ShadowUniforms& p_uniforms, int p_cascade, const float* p_lightZ, float p_zmin,
                         float p_zmax, uint32_t p_mapSide, float p_unitBias);
// The depth range (zmin, zmax) of the grown scene box in the light view aimed at its centre.
void cascadeDepthRange(const Bounds& p_grownBox, const float* p_lightZ, float& r_zmin, float& r_zmax);

// Whether the light has an emitter size (sphere of diameter >= 1e-4 or rectangle with a side
// >= 1e-4).
bool lightHasEmitterSize(const Light& p_light);
// Resolve shader index 0-11: base 6 omni, 3 spot, 0 directional (9 with cascades); +2 without
// shadow casting, else +1 for an area light while area shadows are on.
int resolveVariant(const Light& p_light, bool p_cascades, bool p_areaShadows);

// What the resolve of one light receives: the light, its layer, its view and projection
// matrices and the normal offset (one value per cascade for cascades, else in the first
// component).
struct ShadowLightView {
  const Light* light = nullptr;
  uint32_t layer = 0;
  matrix view = matrix::identity();
  matrix projection = matrix::identity();
  float normalOffset[4] = {0, 0, 0, 0};
};

// What happened to each light in the last frame (tools print it).
struct ShadowLightReport {
  int32_t type = 0;
  uint32_t mapSide = 0;     // side of the map the light used (the cube face side for omni)
  int32_t resolve = -1;     // resolve variant, -1 for a cleared layer
  float texelScale = 0.0f;
  float normalOffset[4] = {0, 0, 0, 0};  // what the resolve received (zeros for a cleared layer)
  bool cascades = false;
  float splits[4] = {0, 0, 0, 0};
  float farDistance = 0.0f;
};

class ShadowRender;

// The last frame's shadows as text, one line per light with a layer:
//   "shadow I type=T map=S resolve=K texel=F" (K "-" for a cleared layer), followed for
//   cascades by "cascades S1,S2,S3,S4 far=F"; then "shadowLayers=N". Numbers print with nine
//   significant digits.
std::string shadowReportText(const ShadowRender& p_renderer);

class ShadowRender {
 public:
  ShadowRender();
  ~ShadowRender();
  ShadowRender(const ShadowRender&) = delete;
  ShadowRender& operator=(const ShadowRender&) = delete;

  // Renders and resolves the shadows of the frame's shadowed lights; false (and the context's
  // shadowMaskLightCount 0) when the frame backing cannot provide the shadow targets.
  // Preconditions: the camera's matrices are current on the cpr::Mat stacks, and the prepass
  // targets hold the frame's opaque geometry.
  bool render(const SceneRenderOptions& p_options, Scene& p_scene, SceneRenderContext& r_context,
              FrameBacking& r_frame);

  // The last frame's lights in layer order and the number of layers it used.
  const std::vector<ShadowLightReport>& lastReport() const { return m_report; }
  uint32_t lastLayerCount() const { return m_layerCount; }
  // The process-wide resolve counter ("uFrameNumber").
  static uint32_t frameNumber();

 private:
  struct Frame;
  bool renderProjected(Frame& p_frame, const Light& p_light, uint32_t p_index);
  bool renderOmni(Frame& p_frame, const Light& p_light, uint32_t p_index);
  bool renderCascades(Frame& p_frame, const Light& p_light, uint32_t p_index);
  uint32_t collectCasters(Frame& p_frame, const matrix& p_viewProjection, std::vector<SubMeshDrawItem*>& r_casters);
  void drawCasters(Frame& p_frame, const std::vector<SubMeshDrawItem*>& p_casters, const matrix& p_view,
                   const matrix& p_projection);
  void shrink(Frame& p_frame, uint32_t p_index, bool p_omni);
  void storeLight(Frame& p_frame, uint32_t p_index, const matrix& p_view, const matrix& p_projection, float p_texel);
  void resolveLight(Frame& p_frame, const ShadowLightView& p_view, const float (&p_corners)[8][4],
                    const ShadowUniforms* p_cascades);
  void setResolveParameters(Frame& p_frame, int p_variant, const ShadowLightView& p_view,
                            const float (&p_corners)[8][4], const ShadowUniforms* p_cascades);

  cpr::RasterState m_casterRasterState;
  cpr::RasterState m_omniRasterState;
  cpr::RasterState m_volumeRasterState;
  cpr::DepthStencilState m_resolveDepthState;
  cpr::BlendState m_resolveBlendState;
  cpr::Buffer m_volumeVertices;
  cpr::VertexLayout m_volumeLayout;
  SmartReference<TextureResource> m_whiteTexture;
  SmartReference<TextureResource> m_blueNoiseTexture;
  SmartReference<TextureResource> m_rotationNoiseTexture;
  // The programs compile from construction on and are waited for where first bound, so that a
  // frame waits only for the variants it draws; one that fails to build is let go then.
  SmartReference<ShaderResource> m_resolveShaders[12];
  bool m_resolveWaited[12] = {};
  uint16_t m_resolveParams[12][29];
  SmartReference<ShaderResource> m_shrinkShader;
  SmartReference<ShaderResource> m_shrinkOmniShader;
  std::vector<ShadowLightReport> m_report;
  uint32_t m_layerCount = 0;

  // The resolve program of a variant once its compile is waited for (its parameters found, the
  // volume layout made from variant 0's); null when it did not build.
  ShaderResource* readyResolveShader(int p_variant);
};

}  // namespace orvo
