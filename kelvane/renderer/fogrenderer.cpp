// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/fogrenderer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "image/sphericalharmonics.h"
#include "render/framebacking.h"
#include "render/light.h"
#include "render/lightpacking.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "resource/skyboxresource.h"
#include "scene/fog.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

constexpr const char* kFullscreen = "data/shader/scene/fullscreenAuto.vert";
constexpr const char* kFogFrag = "data/shader/scene/fog.frag";
// Metres in one scene unit, by the scene's unit index; index 4, the inch, gives 0.0254.
constexpr double kMetresPerUnit[8] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344};

ShaderDefines definesOf(std::initializer_list<const char*> p_names) {
  ShaderDefines defines;
  for (const char* name : p_names) defines.addDefine({name, "", ""});
  return defines;
}

// A program that fails is dropped from the caller's own reference, so later calls stop at the null
// test instead of waiting on it again.
bool ready(SmartReference<ShaderResource>& r_shader) {
  if (!r_shader) return false;
  if (r_shader->waitForShader()) return true;
  r_shader = nullptr;
  return false;
}

// A matrix that cannot be inverted gives the identity, so the shader still gets defined values.
matrix inverseOf(const float* p_m) {
  matrix m;
  std::memcpy(m.m, p_m, sizeof(m.m));
  return invertMatrix(m) ? m : matrix::identity();
}

}  // namespace

// Joins the items' world boxes and returns the centre and the squared half diagonal. A box from
// (0, 0, 0) to (2, 4, 4) gives centre (1, 2, 2) and (4 + 16 + 16) / 4 = 9, the square of the half
// diagonal 3.
void fogCylinder(const std::vector<SubMeshDrawItem*>& p_items, float (&r_cylinder)[4]) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
  for (const SubMeshDrawItem* item : p_items) {
    if (!item) continue;
    const Bounds box = item->worldBounds();
    const float bmin[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
    const float bmax[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
    for (int a = 0; a < 3; ++a) {
      // fmin and fmax return the other operand when one is NaN, so a NaN bound leaves the running
      // box as it was.
      lo[a] = std::fmin(lo[a], bmin[a]);
      hi[a] = std::fmax(hi[a], bmax[a]);
    }
  }
  // With no items the box is still inverted, infinity to minus infinity, and fails these
  // comparisons.
  const bool empty = !(hi[0] >= lo[0] && hi[1] >= lo[1] && hi[2] >= lo[2]);
  if (empty) {
    // The empty box's centre would be (inf - inf) / 2: the fog gets the origin instead.
    r_cylinder[0] = r_cylinder[1] = r_cylinder[2] = r_cylinder[3] = 0.0f;
    return;
  }
  float r2 = 0.0f;
  for (int a = 0; a < 3; ++a) {
    r_cylinder[a] = 0.5f * (lo[a] + hi[a]);
    r2 += (hi[a] - lo[a]) * (hi[a] - lo[a]);
  }
  r_cylinder[3] = r2 / 4.0f;
}

// Solves brightness / r^2 = 8/255 for r in metres, converts r to scene units and returns its
// reciprocal. Brightness 32/255 gives r = 2 m; in centimetres that is 200 units, so 0.005. A light
// without brightness, or a radius that is not finite, gives 0.
double fogInverseRadius(const Light& p_light, int32_t p_sceneUnit) {
  const double q = double(8.0f / 255.0f);
  // An unknown unit index counts as metres.
  const double unit = p_sceneUnit >= 0 && p_sceneUnit < 8 ? kMetresPerUnit[p_sceneUnit] : 1.0;
  const double radius = std::sqrt(std::fmax(0.0, double(p_light.brightness)) / q) / unit;
  return radius > 0.0 && std::isfinite(radius) ? 1.0 / radius : 0.0;
}

// One step of the generator used for the bake directions, giving a value in [0, 1). It depends on
// the frame's number alone, so all lights and fogs of a frame share one offset.
float fogDitherOffset(uint32_t p_frameRandom) {
  const uint32_t state = p_frameRandom * 214013u + 2531011u;
  return float(state >> 16) / 65536.0f;
}

// Types other than spot and omni fall to the directional pair. A shadowed spot light gives 2 * 1 +
// 1 = 3, the entry built with FOG_SHADOWS and FOG_SPOT.
int fogLightShaderIndex(int32_t p_lightType, bool p_shadowed) {
  const int type = p_lightType == LIGHT_SPOT ? 1 : p_lightType == LIGHT_OMNI ? 2 : 0;
  return 2 * type + (p_shadowed ? 1 : 0);
}

// The index is the light's position in the context's list. It must lie below both the number of
// shadow layers and the slots of the light matrices, because render() indexes those arrays with
// it.
bool fogLightShadowed(const Light& p_light, uint32_t p_index, uint32_t p_shadowLayers, bool p_rayTracing) {
  return !p_rayTracing && p_light.castShadows && p_index < p_shadowLayers &&
         p_index < FrameBacking::kShadowLightSlots;
}

void fogLightSphere(const float (&p_coefficients)[9][4], float p_dispersion, float p_skyBrightness,
                    float (&r_sphere)[9][4]) {
  SphericalHarmonics sh;
  std::memcpy(sh.coefficients, p_coefficients, sizeof(sh.coefficients));
  sh.valid = 1;
  // Works on a copy, so the sky's own coefficients stay as they are. The constant term is kept,
  // coefficients 1 to 3 are scaled by 1 - g and 4 to 8 by 1 - g^2: a dispersion g of 0.5 gives 0.5
  // and 0.75, and g = 1 leaves only the constant term.
  const float band1 = 1.0f - p_dispersion, band2 = 1.0f - p_dispersion * p_dispersion;
  for (int k = 1; k < 9; ++k)
    for (float& channel : sh.coefficients[k]) channel *= k < 4 ? band1 : band2;
  const float* out = sh.premultiplyBasis(p_skyBrightness, p_skyBrightness, p_skyBrightness, 1.0f);
  std::memcpy(r_sphere, out, sizeof(r_sphere));
}

FogRenderer::FogRenderer() {
  // Not drawn by a default first frame: compiled when first used, or after the first present.
  DeferredShaderCompiles deferred;
  m_ambientShader = getShaderResource(kFullscreen, kFogFrag, definesOf({"FOG_IBL"}));
  // The order is a contract with fogLightShaderIndex: directional, spot, omni, each first without
  // and then with shadows.
  const ShaderDefines variants[6] = {definesOf({"FOG_DIR"}),  definesOf({"FOG_SHADOWS", "FOG_DIR"}),
                                     definesOf({"FOG_SPOT"}), definesOf({"FOG_SHADOWS", "FOG_SPOT"}),
                                     definesOf({"FOG_OMNI"}), definesOf({"FOG_SHADOWS", "FOG_OMNI"})};
  for (int i = 0; i < 6; ++i) m_lightShaders[i] = getShaderResource(kFullscreen, kFogFrag, variants[i]);
  cpr::DepthStencilStateDesc depth;
  // The passes cover the screen and receive the scene depth as a texture, so the depth test and
  // depth writes are off.
  depth.depthTest = 0;
  depth.depthWrite = 0;
  m_depthState.create(depth);
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  // Premultiplied blending: the source is added as it is and the frame is scaled by 1 - alpha. A
  // source of 0.2 with alpha 0.25 over 0.8 gives 0.2 + 0.6 = 0.8.
  blend.srcColor = cpr::BLEND_ONE;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  m_blendState.create(blend);
}

FogRenderer::~FogRenderer() = default;

// Draws one sky pass and then one pass per usable light for each fog, blending each over the
// result so far.
void FogRenderer::render(SceneRenderContext& r_context, Scene& p_scene) {
  m_passCount = 0;
  const SceneRenderOptions* options = r_context.options;
  FrameBacking* backing = r_context.frameBacking;
  // All early exits come before the states are pushed, so they need no pops; the pass count is
  // already 0 by then.
  if (!options || !backing || options->viewMode > 1 || p_scene.fogs.empty() || !ready(m_ambientShader)) return;
  // An orthographic eye fitted to the scene stands away from the camera along the view axis;
  // the fog the camera sees starts on the camera's plane, not at that eye.
  const float eyePullBack =
      options->projection == PROJECTION_ORTHOGRAPHIC && std::isfinite(options->eyePullBack) ? options->eyePullBack : 0.0f;

  cpr::Render::setOutput(&backing->mainOutput);
  cpr::Render::pushBlendState(&m_blendState);
  cpr::Render::pushDepthStencilState(&m_depthState);

  float cylinder[4];
  fogCylinder(p_scene.subMeshDrawList, cylinder);
  // Reciprocal size and negated origin of the viewport, read after the output is set. A zero size
  // gives 0 instead of a division by zero.
  const cpr::Rect viewport = cpr::Render::getViewport();
  const float scaleBias[4] = {viewport.width ? 1.0f / float(viewport.width) : 0.0f,
                              viewport.height ? 1.0f / float(viewport.height) : 0.0f, -float(viewport.x),
                              -float(viewport.y)};
  const float flip = cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f;
  // The camera is taken from the tops of the matrix stacks, so the caller must have its projection
  // and view there.
  const matrix unproject = inverseOf(cpr::Mat::getTop(cpr::Mat::PROJECTION));
  const matrix inverseView = inverseOf(cpr::Mat::getTop(cpr::Mat::VIEW));
  const SkyBoxResource* sky = r_context.sky.get();
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const cpr::Texture* depth = r_context.screenDepth ? r_context.screenDepth : validOrNull(backing->prepassDepth);
  // Shadow layers count only when the texture exists, and then no further than both the lights in
  // the mask and the outputs present.
  const uint32_t shadowLayers =
      backing->simpleShadowTexture.valid() ? std::min<uint32_t>(r_context.shadowMaskLightCount,
                                                                 uint32_t(backing->simpleShadowOutputs.size()))
                                           : 0;

  for (const Fog* fog : p_scene.fogs) {
    if (!fog) continue;
    const FogPassValues values = fogPassValues(*fog);
    // Without a sky the sphere stays zero. It is rebuilt per fog because the dispersion differs
    // between fogs.
    float sphere[9][4] = {};
    if (sky) fogLightSphere(sky->lightingCoefficients.coefficients, values.dispersion, sky->brightness, sphere);
    // Pass 0 is the sky's and pass m belongs to light m - 1. Skipped lights keep their number, so
    // the shadow slots of the lights after them still match.
    for (size_t m = 0; m <= r_context.lights.size(); ++m) {
      if (m == 0) {
        cpr::Render::setShader(&m_ambientShader->shader());
      } else {
        const Light& light = *r_context.lights[m - 1];
        // A light without brightness lights no fog (its range would be 0 and "uInvRadius" infinite).
        if (!(light.brightness > 0.0f)) continue;
        const double inverseRadius = fogInverseRadius(light, r_context.sceneUnit);
        const uint32_t index = uint32_t(m - 1);
        const bool shadowed = fogLightShadowed(light, index, shadowLayers, options->rayTracing);
        SmartReference<ShaderResource>& shader = m_lightShaders[fogLightShaderIndex(light.type, shadowed)];
        if (!ready(shader)) continue;
        cpr::Render::setShader(&shader->shader());
        const Light* one = &light;
        bindLightUniforms(&one, 1, 0, matrix::identity(), r_context.sceneUnit);
        // Floats 8 to 10 are the third axis of the light's transform; it is passed on negated
        // below.
        const float* z = light.transform.m + 8;
        // The cone the lighting takes: a negative angle as its size, one past 180 degrees as 180
        // (the square below drops the cosine's sign, so 300 lit a 60-degree cone of fog).
        const float coneAngle = std::fmin(std::fabs(light.spotAngle), 180.0f);
        const float halfAngle = coneAngle * 0.5f * 0.017453292f;
        const float cosine = std::cos(halfAngle);
        // The fourth value is the squared cosine of half the cone angle: 60 degrees gives cos 30 =
        // 0.866, squared 0.75. Other light types pass 0.
        const float spot[4] = {-z[0], -z[1], -z[2], light.type == LIGHT_SPOT ? cosine * cosine : 0.0f};
        cpr::Render::setVec4Array("uSpotParams", spot, 1);
        cpr::Render::setFloat("uInvRadius", float(inverseRadius));
        cpr::Render::setTexture("tShadowMap", validOrNull(backing->simpleShadowTexture));
        // An unshadowed light gets layer 0 and identity matrices, so no index beyond the slots is
        // ever used.
        const uint32_t slot = shadowed ? index : 0;
        cpr::Render::setFloat("uShadowLayer", float(slot));
        cpr::Render::setMatrix("uShadowMatrix", shadowed ? backing->shadowLightViews[slot] : kIdentity);
        cpr::Render::setMatrix("uShadowProjection", shadowed ? backing->shadowLightProjections[slot] : kIdentity);
        cpr::Render::setFloat("uDitherOffset", fogDitherOffset(r_context.frameRandom));
        cpr::Render::setVec4Array("uCylinder", cylinder, 1);
      }
      // From here on the values go to the sky and light passes alike. They are set after the
      // shader is chosen, as each pass may bind a different program.
      cpr::Render::setTexture("tScreenDepth", depth);
      cpr::Render::setVec3Array("uFogColor", values.color, 1);
      cpr::Render::setFloat("uFogOpacity", values.opacity);
      cpr::Render::setFloat("uFogInvDistance", values.inverseDistance);
      cpr::Render::setFloat("uFogDispersion", values.oneMinusDispersion);
      cpr::Render::setFloat("uFogIllum", m == 0 ? values.skyIllumination : values.lightIllumination);
      cpr::Render::setVec3Array("uFogType", values.falloff, 1);
      cpr::Render::setVec4Array("uScreenScaleBias", scaleBias, 1);
      cpr::Render::setFloat("uFlip", flip);
      cpr::Render::setFloat("uEyePullBack", eyePullBack);
      cpr::Render::setMatrix("uUnproject", unproject.m);
      cpr::Render::setMatrix("uInvViewMatrix", inverseView.m);
      cpr::Render::setMatrix("uLightMatrix", sky ? sky->worldToSky : kIdentity);
      cpr::Render::setVec4Array("uFogLightSphere", &sphere[0][0], 9);
      // No vertex buffer is read: the three vertices are left to the vertex shader, which gets no
      // layout.
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::draw(3);
      // Counts draws, not lights: two fogs with three lights, one of them without brightness, give
      // 2 * (1 + 2) = 6 when the shaders are ready.
      ++m_passCount;
    }
  }
  // Popped in the reverse order of the pushes, which restores the caller's depth and blend states.
  cpr::Render::popDepthStencilState();
  cpr::Render::popBlendState();
}

}  // namespace orvo
