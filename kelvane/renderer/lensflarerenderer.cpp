// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/lensflarerenderer.h"

#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "cpr/render.h"
#include "render/cameraview.h"
#include "render/light.h"
#include "render/scenerenderoptions.h"
#include "resource/shaderresource.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// A double-Gauss style prime lens of 29 surfaces; surface 14 is the aperture stop.
// radius, thickness, index behind, flat, semi-aperture, coating wavelength (nm)
const LensSurface kSurfaces[kLensSurfaceCount] = {
    {72.747f, 2.3f, 1.603f, 0, 29.0f, 530.0f},       {37.0f, 13.0f, 1.0f, 0, 29.0f, 600.0f},
    {-172.809f, 2.1f, 1.58913f, 0, 26.2f, 570.0f},   {39.894f, 1.0f, 1.0f, 0, 26.2f, 660.0f},
    {49.82f, 4.4f, 1.86074f, 0, 20.0f, 330.0f},      {74.75f, 53.142f, 1.0f, 0, 20.0f, 544.0f},
    {63.402f, 1.6f, 1.86074f, 0, 16.1f, 740.0f},     {37.53f, 8.6f, 1.5168f, 0, 16.1f, 411.0f},
    {-75.887f, 1.6f, 1.80458f, 0, 16.0f, 580.0f},    {-97.792f, 7.063f, 1.0f, 0, 16.5f, 730.0f},
    {96.034f, 3.6f, 1.62041f, 0, 18.0f, 700.0f},     {261.743f, 0.1f, 1.0f, 0, 18.0f, 440.0f},
    {54.262f, 6.0f, 1.6968f, 0, 18.0f, 800.0f},      {-5995.277f, 1.532f, 1.0f, 0, 18.0f, 300.0f},
    {3.0f, 2.8f, 1.0f, 1, 7.0f, 440.0f},             {-74.414f, 2.2f, 1.90265f, 0, 13.0f, 500.0f},
    {-62.929f, 1.45f, 1.5168f, 0, 13.0f, 770.0f},    {121.38f, 2.5f, 1.0f, 0, 13.1f, 820.0f},
    {-85.723f, 1.4f, 1.49782f, 0, 13.0f, 200.0f},    {31.093f, 2.6f, 1.80458f, 0, 13.1f, 540.0f},
    {84.758f, 16.889f, 1.0f, 0, 13.0f, 580.0f},      {459.69f, 1.4f, 1.86074f, 0, 15.0f, 533.0f},
    {40.24f, 7.3f, 1.49782f, 0, 15.0f, 666.0f},      {-49.771f, 0.1f, 1.0f, 0, 15.2f, 500.0f},
    {62.369f, 7.0f, 1.67025f, 0, 16.0f, 487.0f},     {-76.454f, 5.2f, 1.0f, 0, 16.0f, 671.0f},
    {-32.524f, 2.0f, 1.80454f, 0, 17.0f, 487.0f},    {-50.194f, 39.683f, 1.0f, 0, 17.0f, 732.0f},
    {0.0f, 5.0f, 1.0f, 1, 10.0f, 500.0f},
};

// The ghosts that carry most of the flare's look, as positions in the bounce list.
const uint32_t kGhosts[kLensGhostCount] = {12,  13,  14,  61,  62,  63,  84,  85,  106, 109,
                                           121, 122, 127, 143, 145, 187, 210, 231, 241, 246,
                                           247, 253, 260, 261, 262, 266, 269, 271, 323, 349};

// One ghost's grid vertices in the vertex buffer, and the trace's work groups per light.
constexpr uint32_t kGridVertices = kLensGridSize * kLensGridSize;
// Used as the third dimension of the dispatch. The ghost vertex buffer is sized without a factor
// for it, so the three layers of groups share each ghost's vertices.
constexpr uint32_t kTraceWavelengths = 3;

}  // namespace

// Returning a reference to the array keeps its length in the type, so callers can loop over it
// without a separate count.
const LensSurface (&lensSurfaces())[kLensSurfaceCount] { return kSurfaces; }

// Each value is an index into the list filled by buildLensBounces, so the two must stay in step.
// Entry 12, for example, is the pair of surfaces 1 and 14, and entry 349 is the pair 25 and 27.
const uint32_t (&lensGhostBounces())[kLensGhostCount] { return kGhosts; }

namespace {

// The table's lengths have at most three decimals: sums and differences are rounded to
// thousandths in double, so that every record holds the float nearest the exact decimal.
double thousandths(double p_value) { return std::round(p_value * 1000.0) / 1000.0; }

// Distance from a surface to the plane behind the whole lens, summed over its own thickness and
// all later ones. The last surface gives 5.0 and the one before it 39.683 + 5.0 = 44.683. z
// therefore falls from the front of the lens to the back.
double surfaceZ(uint32_t p_surface) {
  double z = 0.0;
  for (uint32_t i = p_surface; i < kLensSurfaceCount; ++i) z += double(kSurfaces[i].thickness);
  return thousandths(z);
}

}  // namespace

// The single rounding to float happens here, after the sum has been cleaned to thousandths in
// double.
float lensSurfaceZ(uint32_t p_surface) { return float(surfaceZ(p_surface)); }

void buildLensInterfaces(LensInterface (&r_interfaces)[kLensSurfaceCount]) {
  // Clears what the loop does not assign, such as the x and y of each centre: the array is later
  // uploaded byte for byte.
  std::memset(r_interfaces, 0, sizeof(r_interfaces));
  for (uint32_t i = 0; i < kLensSurfaceCount; ++i) {
    const LensSurface& surface = kSurfaces[i];
    LensInterface& record = r_interfaces[i];
    // The centre of curvature lies one signed radius from the surface along the axis. Surface 27
    // has z 44.683 and radius -50.194, so its centre is at 94.877. Flat surfaces go through the
    // same sum, and the flat field tells them apart.
    record.center[2] = float(thousandths(surfaceZ(i) - double(surface.radius)));
    record.indexBehind = surface.index;
    // A surface's front medium is whatever lies behind the one before it, with air (1.0) ahead of
    // the first: surface 1 has 1.603 in front and 1.0 behind. Reordering the table therefore
    // changes the neighbours' indices as well.
    record.indexFront = i > 0 ? kSurfaces[i - 1].index : 1.0f;
    record.radius = surface.radius;
    record.semiAperture = surface.semiAperture;
    // Scaled in double so that the value is rounded to float once: 530 becomes 5.3e-5.
    record.coating = float(double(surface.coating) * 1e-7);
    record.flat = surface.flat;
  }
}

// Packs each pair of surfaces into one word, the later surface in the high 16 bits and the earlier
// in the low 16. The pair 1 and 2 is 0x00020001.
void buildLensBounces(uint32_t (&r_bounces)[kLensBounceCount]) {
  uint32_t n = 0;
  // The order matters, as kGhosts picks entries by position: 26 pairs start with surface 1, then
  // 25 with surface 2, and so on down to one with surface 26. That makes 351 entries. Surface 0
  // takes no part.
  for (uint32_t first = 1; first <= 26; ++first)
    for (uint32_t second = first + 1; second <= 27; ++second) r_bounces[n++] = (second << 16) | first;
  // Here n is 351, so the pair 27 and 28 becomes the last entry.
  r_bounces[n] = (28u << 16) | 27u;
}

// Two triangles for each cell of the vertex grid, row by row. One index list serves every ghost,
// since the indices are relative to a ghost's own grid.
void buildLensGhostIndices(uint32_t (&r_indices)[kLensGhostIndexCount]) {
  uint32_t n = 0;
  for (uint32_t r = 0; r < kLensGridSize - 1; ++r) {
    for (uint32_t k = 0; k < kLensGridSize - 1; ++k) {
      const uint32_t c = kLensGridSize * r + k;
      // The offsets 16 and 17 step to the next row, which holds only for rows of 16 vertices; a
      // change of kLensGridSize must change them too. The first cell gives the triangles 16, 0, 1
      // and 1, 17, 16.
      const uint32_t quad[6] = {c + 16, c, c + 1, c + 1, c + 17, c + 16};
      for (uint32_t index : quad) r_indices[n++] = index;
    }
  }
}

// A directional light has no distance, so its brightness is only scaled; spot and omni lights fall
// off with the square of the distance. With both strengths 1, an omni light of brightness 100 at 2
// metres gives 10 * 100 / 4 = 250. Any other type keeps just the product of the strengths.
float lensFlareIntensity(const Light& p_light, float p_optionsStrength, const float (&p_cameraPosition)[3],
                         double p_metresPerUnit) {
  float intensity = p_light.lensFlareStrength * p_optionsStrength * 10.0f;
  if (p_light.type == LIGHT_DIRECTIONAL) {
    intensity *= p_light.brightness * 0.35f;
  } else if (p_light.type == LIGHT_SPOT || p_light.type == LIGHT_OMNI) {
    // Elements 12 to 14 hold the translation, so this is the light's position in scene units.
    const float* m = p_light.transform.m;
    const float dx = m[12] - p_cameraPosition[0], dy = m[13] - p_cameraPosition[1], dz = m[14] - p_cameraPosition[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz) * float(p_metresPerUnit);
    // A light exactly at the camera gets 0 instead of a division by zero; a distance that is not a
    // number fails the test as well.
    intensity = distance > 0.0f ? intensity * p_light.brightness / (distance * distance) : 0.0f;
  }
  return intensity;
}

LensFlareRenderer::LensFlareRenderer() {
  // The tables are members because prepareBuffers uploads from them later, possibly again when a
  // buffer is no longer valid. They must be filled before the first render.
  buildLensInterfaces(m_interfaces);
  buildLensBounces(m_bounces);
  buildLensGhostIndices(m_indices);

  cpr::SamplerDesc aperture;
  aperture.wrap[0] = aperture.wrap[1] = aperture.wrap[2] = cpr::WRAP_CLAMP;
  aperture.anisotropy = 16;
  // Equal limits of 0 pin sampling to the largest mip level.
  aperture.lodMin = 0.0f;
  aperture.lodMax = 0.0f;
  m_apertureSampler.create(aperture);
  cpr::SamplerDesc depth;
  // Point filtering returns stored depths; blending across an edge would yield a depth that
  // belongs to neither surface.
  depth.minifyFilter = depth.magnifyFilter = depth.mipFilter = cpr::FILTER_POINT;
  depth.wrap[0] = depth.wrap[1] = depth.wrap[2] = cpr::WRAP_CLAMP;
  m_depthSampler.create(depth);

  cpr::RasterStateDesc raster;
  // Reflection and refraction can mirror a ghost's grid and so reverse its winding; culling would
  // drop such ghosts.
  raster.cullMode = cpr::CULL_NONE;
  raster.polyWinding = cpr::WINDING_CW;
  m_rasterState.create(raster);
  // The ghost shader writes alpha 1: the frame is kept and the ghost's colour added to it.
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  // Both factors read the shader's alpha, so an alpha below 1 would dim the frame behind the ghost
  // as well as the ghost itself.
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = cpr::BLEND_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE;
  m_blendState.create(blend);
  cpr::DepthStencilStateDesc depthState;
  // Scene depth neither hides the ghosts nor is changed by them; renderLight hands it to the ghost
  // shader as a texture instead.
  depthState.depthTest = 0;
  depthState.depthWrite = 0;
  m_depthState.create(depthState);

  // Not drawn by a default first frame: compiled when first used, or after the first present.
  DeferredShaderCompiles deferred;
  // The deferral object above must be alive while the shaders are requested, so these calls have
  // to stay after it in the same scope.
  m_traceShader = getShaderResource(std::string("data/shader/post/lenstrace.comp"));
  m_ghostShader =
      getShaderResource("data/shader/post/lensghostscomposite.vert", "data/shader/post/lensghostscomposite.frag");
}

LensFlareRenderer::~LensFlareRenderer() = default;

// Creates whatever is not valid yet and leaves the rest alone, so it can run for every light.
// Failures are not reported: renderLight tests the results, and the next call tries again.
void LensFlareRenderer::prepareBuffers() {
  if (!m_interfaceBuffer.valid()) {
    cpr::BufferDesc desc;
    desc.data = m_interfaces;
    desc.size = sizeof(m_interfaces);
    desc.shaderStride = sizeof(LensInterface);
    desc.type = cpr::BUFFER_SHADER;
    m_interfaceBuffer.create(desc);
  }
  if (!m_bounceBuffer.valid()) {
    cpr::BufferDesc desc;
    desc.data = m_bounces;
    desc.size = sizeof(m_bounces);
    desc.shaderStride = 4;
    desc.type = cpr::BUFFER_SHADER;
    m_bounceBuffer.create(desc);
  }
  // The output and the layout refer to the buffers, so they are made anew when either ghost buffer
  // has been replaced, even if they are still valid themselves.
  bool rebuild = false;
  if (!m_ghostVertexBuffer.valid()) {
    cpr::BufferDesc desc;
    // The cast comes first so that the whole product is computed in 64 bits. There is room for
    // every bounce pair, not just the drawn ghosts, and no initial data because the trace fills
    // it.
    desc.size = uint64_t(kLensBounceCount) * kGridVertices * kLensGhostVertexBytes;
    desc.shaderStride = kLensGhostVertexBytes;
    desc.type = cpr::BUFFER_SHADER | cpr::BUFFER_LOAD_STORE;
    m_ghostVertexBuffer.create(desc);
    rebuild = true;
  }
  if (!m_ghostIndexBuffer.valid()) {
    cpr::BufferDesc desc;
    desc.data = m_indices;
    desc.size = sizeof(m_indices);
    desc.type = cpr::BUFFER_INDEX;
    m_ghostIndexBuffer.create(desc);
    rebuild = true;
  }
  if ((rebuild || !m_ghostOutput.valid()) && m_ghostVertexBuffer.valid()) {
    cpr::OutputDesc desc;
    desc.loadStore[0].buffer = &m_ghostVertexBuffer;
    m_ghostOutput.create(desc);
  }
  // The layout needs the compiled ghost shader. Until that is ready it stays invalid, and a later
  // call makes it.
  if ((rebuild || !m_ghostLayout.valid()) && m_ghostIndexBuffer.valid() && m_ghostShader &&
      m_ghostShader->waitForShader()) {
    cpr::VertexLayoutDesc desc;
    desc.indexFormat = cpr::INDEX_FORMAT_32;
    // No vertex buffer is attached: only the indices go through the layout, and the vertices are
    // bound to the shader as bVertexBuffer.
    m_ghostLayout.create(desc, &m_ghostShader->shader(), &m_ghostIndexBuffer, nullptr, 0);
  }
}

// The texture chosen in the options wins. The fallback is set up only when first needed and then
// kept; if it has no texture, the result is null.
const cpr::Texture* LensFlareRenderer::apertureTexture(const SceneRenderOptions& p_options) {
  if (p_options.aperture.texture) return &p_options.aperture.texture->texture();
  if (!m_defaultAperture.texture) m_defaultAperture.set(std::string(), false);
  return m_defaultAperture.texture ? &m_defaultAperture.texture->texture() : nullptr;
}

void LensFlareRenderer::render(Scene& p_scene, const SceneRenderOptions& p_options, cpr::Texture* p_depth) {
  // Reset before the early return, so a view without flares reports 0 and not the count of an
  // earlier frame.
  m_lastTracedLights = 0;
  if (p_options.viewMode != VIEW_FULL_QUALITY || p_scene.lights.empty()) return;
  // Read before any light is handled, because renderLight binds the ghost buffer as output and
  // needs this one to return to.
  cpr::Output* target = cpr::Render::getOutput();

  matrix view;
  std::memcpy(view.m, p_options.cameraMatrix, sizeof(view.m));
  // The inversion works in place, hence the copy of the camera matrix: the options keep the
  // camera's placement, which renderLight reads again.
  invertAffineMatrix(view);
  const float metresPerUnit = float(unitMetres(p_scene.document ? p_scene.document->sceneUnits : 2));
  for (const Light* light : p_scene.lights) {
    // A zero strength would make the intensity 0, so the trace and the draws are skipped
    // altogether.
    if (!light || !light->lensFlare || light->lensFlareStrength == 0.0f) continue;
    renderLight(*light, p_options, p_depth, view.m, target, metresPerUnit);
  }
}

void LensFlareRenderer::renderLight(const Light& p_light, const SceneRenderOptions& p_options, cpr::Texture* p_depth,
                                    const float* p_view, cpr::Output* p_target, float p_metresPerUnit) {
  const float* world = p_light.transform.m;
  float screen[3];
  p_options.projectToScreen(world[12], world[13], world[14], 1.0f, screen);
  // Behind the camera (or on its plane) the depth leaves 0..1, or is not a number.
  if (!(screen[2] >= 0.0f && screen[2] <= 1.0f)) return;
  const float W = float(p_options.width), H = float(p_options.height);
  // Maps pixels to -1..1: x = 480 in a frame 1920 wide gives -0.5. The y below is mapped the same
  // way, without a flip.
  const float nx = 2.0f * screen[0] / W - 1.0f;
  const float ny = 2.0f * screen[1] / H - 1.0f;

  // Done only once a light has passed the tests above, so scenes without a visible flare never
  // allocate the buffers.
  prepareBuffers();
  if (!m_ghostOutput.valid() || !m_ghostLayout.valid() || !m_interfaceBuffer.valid() || !m_bounceBuffer.valid())
    return;
  // The last of the early returns; all of them come before any state is pushed, so none has to
  // undo anything.
  if (!m_traceShader || !m_traceShader->waitForShader() || !m_ghostShader || !m_ghostShader->waitForShader()) return;

  const float A = W / H;
  // Tangent of half the field of view, converted from degrees: 90 gives tan(45 degrees) = 1.
  const float t = std::tan(p_options.fieldOfView * 0.017453292f * 0.5f);
  // The light's direction into the lens. A light at the centre of the screen gives (0, 0, -1), and
  // the frame scales adjust the tilt on each axis.
  float D[3] = {nx * 0.035f * A * t * p_options.frameScaleX, ny * 0.035f * t * p_options.frameScaleY, -1.0f};
  // Never below 1, since the z component is -1, so the division that follows needs no guard.
  const float length = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
  for (float& component : D) component /= length;
  // The z of the light's position in view space: row 2 of the view matrix times the position.
  const float zv = p_view[2] * world[12] + p_view[6] * world[13] + p_view[10] * world[14] + p_view[14];
  ++m_lastTracedLights;

  // Trace every bounce pair for three wavelengths into the ghost vertex buffer.
  cpr::Render::setShader(&m_traceShader->shader());
  const float options[4] = {p_options.flareCoating, p_options.flareSize, 0.0f, 0.0f};
  cpr::Render::setVec4Array("uLensFlareOptions", options, 1);
  cpr::Render::setVec3Array("uLightParams", D, 1);
  cpr::Render::setBuffer("bLensInterfaces", &m_interfaceBuffer);
  cpr::Render::setBuffer("bBounces", &m_bounceBuffer);
  cpr::Render::setOutput(&m_ghostOutput);
  // One group in x for each bounce pair. All pairs are traced although only kGhosts are drawn, so
  // a ghost's position in the bounce list is also its place in the vertex buffer.
  cpr::Render::dispatch(kLensBounceCount, 1, kTraceWavelengths);

  // Draw the chosen ghosts over the frame.
  cpr::Render::setShader(&m_ghostShader->shader());
  cpr::Render::setVertexLayout(&m_ghostLayout);
  cpr::Render::pushBlendState(&m_blendState);
  cpr::Render::pushRasterState(&m_rasterState);
  cpr::Render::pushDepthStencilState(&m_depthState);
  // The lens is the camera's: an orthographic eye fitted to the scene stands eyePullBack behind
  // it along the view axis, and the light's distance is taken from the camera.
  const float* camera = p_options.cameraMatrix;
  float cameraPosition[3] = {camera[12], camera[13], camera[14]};
  const float pullBack = p_options.projection == PROJECTION_ORTHOGRAPHIC ? p_options.eyePullBack : 0.0f;
  const float axis = std::sqrt(camera[8] * camera[8] + camera[9] * camera[9] + camera[10] * camera[10]);
  // Moves from the pulled-back eye to the camera itself. Dividing by the axis length removes any
  // scale in the matrix: an axis of (0, 0, 2) with a pull-back of 6 shifts z by -6. A pull-back
  // that is not finite, or a zero axis, leaves the position alone.
  if (pullBack != 0.0f && std::isfinite(pullBack) && axis > 0.0f)
    for (int k = 0; k < 3; ++k) cameraPosition[k] -= pullBack * camera[8 + k] / axis;
  const float intensity = lensFlareIntensity(p_light, p_options.flareStrength, cameraPosition, p_metresPerUnit);
  float color[3];
  p_light.getColor(color);
  const float params[3] = {A, m_interfaces[kLensSurfaceCount - 1].semiAperture, p_options.apertureRotation};
  const float lightPos[3] = {nx, ny, zv};
  const float lightParams[4] = {color[0], color[1], color[2], intensity};
  cpr::Render::setVec3Array("uParams", params, 1);
  cpr::Render::setVec3Array("uLightPos", lightPos, 1);
  cpr::Render::setVec4Array("uLightParams", lightParams, 1);
  cpr::Render::setBuffer("bVertexBuffer", &m_ghostVertexBuffer);
  cpr::Render::setTexture("tAperture", apertureTexture(p_options));
  cpr::Render::setSampler("sAperture", &m_apertureSampler);
  cpr::Render::setTexture("tDepth", p_depth);
  cpr::Render::setSampler("sDepth", &m_depthSampler);
  // Replaces the ghost buffer bound for the trace, so the draws land in the frame. It also leaves
  // the caller's output bound afterwards.
  cpr::Render::setOutput(p_target);
  for (uint32_t ghost : kGhosts) {
    // Every draw uses the same indices from 0, so this value alone tells the shader which ghost is
    // meant.
    cpr::Render::setInt("uInstanceID", int32_t(ghost));
    cpr::Render::drawIndexedFrom(kLensGhostIndexCount, 0);
  }
  // Popped in the reverse order of the pushes, giving the caller its own states back; the vertex
  // layout has no stack here and is simply cleared.
  cpr::Render::popDepthStencilState();
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  cpr::Render::setVertexLayout(nullptr);
}

}  // namespace orvo
