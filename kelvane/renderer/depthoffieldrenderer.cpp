// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/depthoffieldrenderer.h"

#include <cmath>
#include <cstring>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "render/scenerenderoptions.h"
#include "render/viewreconstruction.h"
#include "resource/shaderresource.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// Blurs a finished frame by its distance from the focus plane. render derives the lens from the
// scene options, writes a half-size copy of the picture with its circle of confusion, has splat
// add up a sprite per texel in a far and a near layer, and composites both over the sharp frame.
// The colour call and the alpha call take the same path with different shaders and write masks.
// The layers are kept between calls and remade when the frame size changes.
constexpr const char* kVertex = "data/shader/post/dofComposite.vert";

// Selects the variants of the prepass and composite shaders that work on alpha instead of colour.
ShaderDefines alphaDefines() {
  ShaderDefines defines;
  defines.addDefine({"DOF_ALPHA", "", ""});
  return defines;
}

// The shader of a resource once its compile is done; null when it failed.
cpr::Shader* ready(SmartReference<ShaderResource>& r_resource) {
  // The tests run left to right, so the shader is not touched before its compile has ended. A pass
  // whose shader comes back null is skipped by its caller.
  if (!r_resource || !r_resource->waitForShader() || !r_resource->shader().valid(false)) return nullptr;
  return &r_resource->shader();
}

void makeLayer(cpr::Texture& r_texture, cpr::Output& r_output, uint32_t p_width, uint32_t p_height, bool p_nearest,
               cpr::PixelFormat p_format = cpr::RGBA_FLOAT16) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = p_format;
  desc.renderTarget = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  if (p_nearest) desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  // The output refers to the texture, so it goes before the texture is remade. If the texture
  // cannot be created the output stays destroyed, which is how prepareLayers notices the failure.
  r_output.destroy();
  if (r_texture.create(desc, nullptr, 0)) r_output.createFromTexture(&r_texture, nullptr);
}

}  // namespace

void depthOfFieldOrthoDepth(const SceneRenderOptions& p_options, uint32_t p_width, uint32_t p_height,
                            float (&r_unproject)[4], float (&r_depth)[4]) {
  // A perspective frame keeps these zeros, with r_depth[0] at 0 as the mark that they do not
  // apply. The pixel size in r_depth[2] and r_depth[3] is set for both projections, so width and
  // height must not be 0.
  r_unproject[0] = r_unproject[1] = r_unproject[2] = r_unproject[3] = 0.0f;
  r_depth[0] = 0.0f;
  r_depth[1] = std::isfinite(p_options.eyePullBack) ? p_options.eyePullBack : 0.0f;
  r_depth[2] = 1.0f / float(p_width);
  r_depth[3] = 1.0f / float(p_height);
  if (p_options.projection != PROJECTION_ORTHOGRAPHIC) return;
  // The orthographic projection as the frame was drawn with it, lens scale and shift included.
  p_options.pushProjection(0.0f, 0.0f, 0.0f);
  float projection[16];
  // Copied out before the pop, since getTop points at the matrix stack's own entry.
  std::memcpy(projection, cpr::Mat::getTop(cpr::Mat::PROJECTION), sizeof(projection));
  const uint32_t previous = cpr::Mat::getMode();
  // The pop acts on the stack of the current mode, so the projection stack is selected for it. It
  // balances pushProjection; without it the stack would grow with each call.
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
  cpr::Mat::setMode(previous);
  const ViewReconstruction view = computeViewReconstruction(false, projection);
  r_unproject[0] = view.scaleX;
  r_unproject[1] = view.scaleY;
  r_unproject[2] = view.offsetX;
  r_unproject[3] = view.offsetY;
  r_depth[0] = 1.0f;
}

// The signed diameter of the blur on the sensor, a x K, limited to the sensor height. With lengths
// in millimetres, focal length 50, focus 1000 and f-stop 2, K is 2500 / (-950 x 2) = -1.316. A
// point at 2000 has a = 0.5 and gives -0.658, one at 500 has a = -1 and gives +1.316, so far blur
// is negative and near blur positive. At 25, a is -39 and the result is held at +24.
float DepthOfFieldLens::circleOfConfusion(float p_distance) const {
  // A distance of 0 or less takes the limit for an infinitely far point, where focus / distance
  // vanishes.
  const float a = p_distance > 0.0f ? 1.0f - focus / p_distance : 1.0f;
  // a x K through 1 / K, so that an infinite K (focus at the focal length) stays a number.
  if (std::fabs(a) >= sensorHeight * std::fabs(inverseK))
    return a == 0.0f ? 0.0f : std::copysign(sensorHeight, a) * std::copysign(1.0f, K);
  // For numbers, |a| is below sensorHeight x |inverseK| here, so inverseK is not 0 and the result
  // stays under the sensor height.
  return a / inverseK;
}

DepthOfFieldLens depthOfFieldLens(const SceneRenderOptions& p_options, int32_t p_unitIndex) {
  DepthOfFieldLens lens;
  // A millimetre in scene units: 0.1 when a unit is 0.01 metres. The lengths below are scaled by
  // it, so they compare directly with scene distances.
  lens.millimetre = float(0.001 / unitMetres(p_unitIndex));
  // A lens field of view other than 0 takes precedence over the camera's.
  const float v = p_options.lensFieldOfView != 0.0f ? p_options.lensFieldOfView : p_options.fieldOfView;
  const float t = std::tan(v * 0.017453292f * 0.5f);
  // The focal length that sees the angle v over a sensor 24 mm high: 27 degrees gives 24 / (2 x
  // 0.240), about 50 mm.
  lens.focalLength = 24.0f / (2.0f * t) * lens.millimetre;
  lens.focus = p_options.stickyFocus ? p_options.stickyFocusDistance : p_options.focusDistance;
  const float f = lens.focalLength;
  // Negative when the focus lies beyond the focal length, the usual case, and infinite when the
  // two are equal; circleOfConfusion relies on both the sign and the inverse.
  lens.K = f * f / ((f - lens.focus) * p_options.fStop);
  lens.inverseK = 1.0f / lens.K;
  lens.sensorHeight = 24.0f * lens.millimetre;
  return lens;
}

// Half the frame size rounded up to a multiple of 4, so that the 4 x 4 blocks of the point path
// divide it evenly: 1080 gives 540, 1082 gives 544, 1 gives 4 and 0 stays 0.
uint32_t depthOfFieldLayerSize(uint32_t p_frameSize) { return ((p_frameSize + 7u) >> 1) & ~3u; }

// Without geometry shaders the vertex sprite path is used whatever the caller asked for. The
// choice fixes which sprite shaders are requested and how splat counts its vertices, so it cannot
// change later.
DepthOfFieldRenderer::DepthOfFieldRenderer(bool p_vertexSprites)
    : m_vertexSprites(p_vertexSprites || !cpr::Render::getPlatformInfo().geometryShaderSupport) {
  cpr::BlendStateDesc splat;
  splat.blendEnable = 1;
  // Plain addition, so the sum does not depend on the order in which sprites are drawn and they
  // need no sorting.
  splat.srcColor = splat.dstColor = splat.srcAlpha = splat.dstAlpha = cpr::BLEND_ONE;
  m_splatBlend.create(splat);
  cpr::BlendStateDesc copyAlpha;
  copyAlpha.writeMask = cpr::COLOR_WRITE_RED;
  m_copyAlphaBlend.create(copyAlpha);
  cpr::BlendStateDesc alphaComposite;
  // Leaves the colour written by the colour call untouched.
  alphaComposite.writeMask = cpr::COLOR_WRITE_ALPHA;
  m_alphaCompositeBlend.create(alphaComposite);
  // Colour = composite + destination x composite alpha; the destination's alpha stays.
  cpr::BlendStateDesc composite;
  // A composite alpha of 0.25 keeps a quarter of the sharp colour and adds the blurred colour in
  // full, so the shader's colour must already carry its own weight.
  composite.blendEnable = 1;
  composite.srcColor = cpr::BLEND_ONE;
  composite.dstColor = cpr::BLEND_SRC_ALPHA;
  composite.srcAlpha = cpr::BLEND_ZERO;
  composite.dstAlpha = cpr::BLEND_ONE;
  composite.writeMask = cpr::COLOR_WRITE_RED | cpr::COLOR_WRITE_GREEN | cpr::COLOR_WRITE_BLUE;
  m_compositeBlend.create(composite);
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 0;
  depth.depthWrite = 0;
  m_depthState.create(depth);

  // Not drawn by a default first frame: compiled when first used, or after the first present.
  DeferredShaderCompiles deferred;
  // Requested while the object above is alive, which lasts to the end of the constructor; a
  // request placed before it would not be covered.
  m_prepassShader = getShaderResource(kVertex, "data/shader/post/dofPrepass.frag");
  m_prepassAlphaShader = getShaderResource(kVertex, "data/shader/post/dofPrepass.frag", alphaDefines());
  // Indexed by shader stage: 0 vertex, 3 geometry, 4 fragment. Stages left empty are not used.
  std::string bokeh[SHADER_STAGE_COUNT];
  if (m_vertexSprites) {
    bokeh[0] = "data/shader/post/dof2.vert";
  } else {
    bokeh[0] = "data/shader/post/dof.vert";
    bokeh[3] = "data/shader/post/dof.geom";
  }
  bokeh[4] = "data/shader/post/dof.frag";
  m_bokehShader = getShaderResource(bokeh, ShaderDefines());
  m_compositeShader = getShaderResource(kVertex, "data/shader/post/dofComposite.frag");
  m_compositeAlphaShader = getShaderResource(kVertex, "data/shader/post/dofComposite.frag", alphaDefines());
  m_copyAlphaShader = getShaderResource(kVertex, "data/shader/post/dofCopyAlpha.frag");
}

DepthOfFieldRenderer::~DepthOfFieldRenderer() = default;

bool DepthOfFieldRenderer::isEnabled(const SceneRenderOptions& p_options) {
  // Mode 1 applies to any frame, mode 2 leaves ray-traced frames alone, and other values turn the
  // effect off.
  return p_options.depthOfFieldMode == 1 || (p_options.depthOfFieldMode == 2 && !p_options.rayTracing);
}

// Remakes the layers when the size differs. The near layer's size stands for the three, because
// they are made together here in one size. When false comes back, render leaves the frame as it
// is.
bool DepthOfFieldRenderer::prepareLayers(uint32_t p_width, uint32_t p_height) {
  const cpr::TextureDesc& current = m_nearLayer.getDesc();
  if (!m_nearLayer.valid() || current.width != p_width || current.height != p_height) {
    makeLayer(m_lowResColor, m_lowResOutput, p_width, p_height, !m_vertexSprites);
    // The layers add up thousands of tiny sprite weights per pixel at a wide aperture: in half
    // floats the sums stall at different points for colour and weight and the frame changes
    // brightness and tint, so they are summed in full floats.
    makeLayer(m_farLayer, m_farOutput, p_width, p_height, false, cpr::RGBA_FLOAT32);
    makeLayer(m_nearLayer, m_nearOutput, p_width, p_height, false, cpr::RGBA_FLOAT32);
  }
  return m_lowResOutput.valid() && m_farOutput.valid() && m_nearOutput.valid();
}

const cpr::Texture* DepthOfFieldRenderer::apertureTexture(const SceneRenderOptions& p_options) {
  if (p_options.aperture.texture) return &p_options.aperture.texture->texture();
  // The fallback shape is set up at its first use and then kept; the result is null if it has no
  // texture.
  if (!m_defaultAperture.texture) m_defaultAperture.set(std::string(), false);
  return m_defaultAperture.texture ? &m_defaultAperture.texture->texture() : nullptr;
}

// Draws the same sprites twice, first into the far layer and then into the near one. The caller
// must have drawn the prepass, whose result is read here, and made the additive blend state
// current.
void DepthOfFieldRenderer::splat(const SceneRenderOptions& p_options, const float (&p_bokeh)[2], uint32_t p_lw,
                                 uint32_t p_lh) {
  cpr::Shader* shader = ready(m_bokehShader);
  if (!shader) return;
  cpr::Render::setShader(shader);
  cpr::Render::setTexture("tInput", &m_lowResColor);
  // Has to come before the coverage is read below, since this call may be what sets up the default
  // aperture.
  cpr::Render::setTexture("tAperture", apertureTexture(p_options));
  // The shape's area in units of the sprite's half size squared (pi for the inscribed disc):
  // each sprite's light is spread over that area, whatever the shape.
  const float coverage = p_options.aperture.texture ? p_options.aperture.coverage : m_defaultAperture.coverage;
  // Coverage is the open share of the sprite's square, whose area is 4 in these units: 0.785 for
  // the inscribed disc gives 3.14, a fully open square gives 4.
  cpr::Render::setFloat("uApertureArea", 4.0f * coverage);
  const float lw = float(p_lw), lh = float(p_lh);
  // Vertex sprites take one grid cell per texel, points one per 4 x 4 block. A 960 x 540 layer has
  // 518400 sprites of 6 vertices in the first case and 240 x 135 = 32400 points standing for 16
  // texels each in the second.
  const uint32_t gw = m_vertexSprites ? p_lw : p_lw >> 2, gh = m_vertexSprites ? p_lh : p_lh >> 2;
  const float texture[4] = {lw, lh, 1.0f / lw, 1.0f / lh};
  const float grid[4] = {float(gw), float(gh), 1.0f / float(gw), 1.0f / float(gh)};
  const float a = p_options.apertureRotation * 0.017453292f;
  const float rotation[4] = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a)};
  // Four corners, each a position in -1 to 1 followed by its texture coordinate, (position + 1) /
  // 2.
  const float corners[16] = {1, 1, 1, 1, -1, 1, 0, 1, 1, -1, 1, 0, -1, -1, 0, 0};
  // The 16 texels of a 4 x 4 block around its centre: (x, y) in half texels towards +x and
  // up the frame, then the texel offset, whose y follows the texture's row order.
  static const int kOffsets[16][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {3, 3},  {-3, 3},  {3, -3}, {-3, -3},
                                      {3, 1}, {-3, 1}, {3, -1}, {-3, -1}, {1, 3}, {-1, 3}, {1, -3}, {-1, -3}};
  // Turns the texel offset's y round where texture rows run the other way; the position's y is not
  // changed. The entry (3, -1) becomes the offset (1.5, -0.5), or (1.5, 0.5) when flipped.
  const float c = cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f;
  float offsets[64];
  for (int i = 0; i < 16; ++i) {
    const float x = float(kOffsets[i][0]), y = float(kOffsets[i][1]);
    offsets[4 * i + 0] = x;
    offsets[4 * i + 1] = y;
    offsets[4 * i + 2] = x / 2.0f;
    offsets[4 * i + 3] = c * y / 2.0f;
  }
  cpr::Render::setVec4Array("uTextureDimensions", texture, 1);
  cpr::Render::setVec4Array("uGridDimensions", grid, 1);
  cpr::Render::setVec4Array("uBokehRotation", rotation, 1);
  cpr::Render::setVec4Array("cQuadCorners", corners, 4);
  cpr::Render::setVec4Array("cOffsets", offsets, 16);
  if (!m_vertexSprites) cpr::Render::setPrimitive(cpr::PRIMITIVE_POINTS);
  const uint32_t count = gw * gh * (m_vertexSprites ? 6u : 1u);
  cpr::Output* layers[2] = {&m_farOutput, &m_nearOutput};
  for (int layer = 0; layer < 2; ++layer) {
    cpr::Render::setOutput(layers[layer]);
    // The sprites are added to what the layer holds, so it has to start from zero or the previous
    // frame would show through.
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0, 0, 0, 0, 1.0f, 0);
    // Far blur is negative when the focus lies beyond the focal length, so the negative size makes
    // its product positive in the far layer, and the positive size does the same for near blur.
    const float sign = layer == 0 ? -1.0f : 1.0f;
    const float size[2] = {sign * p_bokeh[0], sign * p_bokeh[1]};
    cpr::Render::setVec2Array("uBokehSize", size, 1);
    cpr::Render::draw(count);
  }
  // The other draws here are triangle lists and would be read as points if this were left out.
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
}

// Runs the whole effect for either colour or alpha; the write masks keep the two apart, so a frame
// that needs both takes two calls. Depth and blend state are balanced on return, while the output,
// shader and vertex layout are changed.
void DepthOfFieldRenderer::render(Scene& p_scene, const SceneRenderOptions& p_options, cpr::Texture* p_color,
                                  cpr::Texture* p_depth, cpr::Output* p_output, cpr::Texture* p_extraColor,
                                  cpr::Output* p_extraOutput, float p_frameScale) {
  // Returns with the output untouched and nothing pushed.
  if (!isEnabled(p_options) || !p_color || !p_depth || !p_output || !p_color->valid()) return;
  const bool alphaCall = p_extraColor && p_extraOutput;
  const DepthOfFieldLens lens = depthOfFieldLens(p_options, p_scene.document ? p_scene.document->sceneUnits : 2);
  // The order is shared by the prepass and the composite, which both receive it as uFocusParams.
  const float focus[4] = {lens.focus, lens.K, lens.inverseK, lens.sensorHeight};
  const cpr::TextureDesc& colorDesc = p_color->getDesc();
  const uint32_t W = colorDesc.width, H = colorDesc.height;
  float orthoUnproject[4], orthoDepth[4];
  depthOfFieldOrthoDepth(p_options, W, H, orthoUnproject, orthoDepth);
  const uint32_t lw = depthOfFieldLayerSize(W), lh = depthOfFieldLayerSize(H);
  // Stands before the divisions by the layer size and before the first push, so an early return
  // leaves no state behind.
  if (lw == 0 || lh == 0 || !prepareLayers(lw, lh)) return;
  const float S = lens.sensorHeight;
  // Converts a circle of confusion into a share of the frame height; the factor lh / lw makes the
  // sprite equally wide in pixels. For a 960 x 540 layer with S = 24 and both ratios 1, a circle
  // of 24 gives 0.5625 x 960 = 540 pixels across and 1 x 540 up. A larger aperture ratio narrows
  // the sprite.
  const float bokeh[2] = {float(lh) / float(lw) * p_frameScale / (S * heldApertureRatio(p_options.apertureRatio)), p_frameScale / S};

  cpr::Render::pushDepthStencilState(&m_depthState);
  // The vertex shaders get no vertex buffers, so the full-frame passes are just draws of 6
  // vertices, two triangles.
  cpr::Render::setVertexLayout(nullptr);
  // 1. The sharp alpha, kept where the composite can read it while it writes the frame's.
  if (alphaCall) {
    if (cpr::Shader* shader = ready(m_copyAlphaShader)) {
      cpr::Render::pushBlendState(&m_copyAlphaBlend);
      cpr::Render::setOutput(p_extraOutput);
      cpr::Render::setShader(shader);
      cpr::Render::setTexture("tInput", p_color);
      cpr::Render::draw(6);
      cpr::Render::popBlendState();
    }
  }
  // 2. Half-resolution colour (or alpha) and circle of confusion.
  if (cpr::Shader* shader = ready(alphaCall ? m_prepassAlphaShader : m_prepassShader)) {
    cpr::Render::setOutput(&m_lowResOutput);
    cpr::Render::setShader(shader);
    cpr::Render::setTexture("tInput", p_color);
    cpr::Render::setTexture("tDepthInput", p_depth);
    cpr::Render::setVec4Array("uFocusParams", focus, 1);
    cpr::Render::setVec4Array("uOrthoUnproject", orthoUnproject, 1);
    cpr::Render::setVec4Array("uOrthoDepth", orthoDepth, 1);
    const float pixel[2] = {1.0f / float(W), 1.0f / float(H)};
    cpr::Render::setVec2Array("uPixelSize", pixel, 1);
    cpr::Render::draw(6);
  }
  // 3. Far and near layers, added up; the composite's blend then takes the splat's place.
  cpr::Render::pushBlendState(&m_splatBlend);
  splat(p_options, bokeh, lw, lh);
  // 4. Composite over the sharp frame.
  cpr::Shader* composite = ready(alphaCall ? m_compositeAlphaShader : m_compositeShader);
  // Replaces the state pushed for the splat instead of pushing another, so the single pop below
  // brings back the caller's.
  cpr::Render::setBlendState(alphaCall ? &m_alphaCompositeBlend : &m_compositeBlend);
  if (composite) {
    // Created once, at the first composite, and reused by later calls.
    if (!m_compositeSampler.valid()) {
      cpr::SamplerDesc desc;
      desc.wrap[0] = desc.wrap[1] = desc.wrap[2] = cpr::WRAP_CLAMP;
      m_compositeSampler.create(desc);
    }
    cpr::Render::setOutput(p_output);
    cpr::Render::setShader(composite);
    if (alphaCall) cpr::Render::setTexture("tDestAlphaCopy", p_extraColor);
    cpr::Render::setTexture("tFar", &m_farLayer);
    cpr::Render::setTexture("tNear", &m_nearLayer);
    cpr::Render::setTexture("tDepth", p_depth);
    cpr::Render::setTexture("tLowResColor", &m_lowResColor);
    cpr::Render::setSampler("sSampler", &m_compositeSampler);
    cpr::Render::setVec2Array("uBokehSize", bokeh, 1);
    cpr::Render::setVec4Array("uFocusParams", focus, 1);
    cpr::Render::setVec4Array("uOrthoUnproject", orthoUnproject, 1);
    cpr::Render::setVec4Array("uOrthoDepth", orthoDepth, 1);
    // Dividing by S makes the product of the first factor with a circle of confusion independent
    // of the scene's units.
    const float farBlend[2] = {-632.0f / S, -7.0f};
    cpr::Render::setVec2Array("uFarBlend", farBlend, 1);
    const float texel[2] = {1.0f / float(lw), 1.0f / float(lh)};
    cpr::Render::setVec2Array("uTexelSize", texel, 1);
    cpr::Render::draw(6);
  }
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
  // No output is left current, so the caller has to set its own before it draws again.
  cpr::Render::setOutput(nullptr);
}

}  // namespace orvo
