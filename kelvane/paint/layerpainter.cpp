// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/layerpainter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/actionnames.h"
#include "core/datafolder.h"
#include "core/log.h"
#include "cpr/blendstate.h"
#include "cpr/pixelformat.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "material/materialsurface.h"
#include "mesh/meshmeasure.h"
#include "mesh/meshquery.h"
#include "paint/effectpaint.h"
#include "paint/footprintreach.h"
#include "paint/brushpreview.h"
#include "paint/compensationmap.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpaintercursor.h"
#include "paint/paintmeshlist.h"
#include "paint/paintstrokerecord.h"
#include "paint/paintsurfacecontext.h"
#include "paint/stickerpaint.h"
#include "image/imageops.h"
#include "paintsupport/layerpaintsupport.h"
#include "paint/strokeinterpolation.h"
#include "paint/surfacemath.h"
#include "paint/surfacesample.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "layers/projectmemoryreport.h"
#include "material/materialcreate.h"
#include "mesh/meshnormals.h"
#include "mesh/objfixture.h"
#include "mesh/tangentgenerator.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

// The recorded strokes' viewport flag follows the painter's 3D-view flag.
bool painterViewportStroke() { return LayerPainter::state().view3D; }
bool painterEraser() { return LayerPainter::state().eraser; }

namespace LayerPainter {

using namespace surf;

namespace {

struct PainterGpu {
  cpr::Texture flow[2], opacity[2];
  cpr::Texture precomposite;
  cpr::Output precompositeOutput;
  SmartReference<ShaderResource> precompositeShader;
  // A stroke drawn one splot at a time keeps its coverage so far in the red of the opacity
  // buffer: its clears keep red (keepRedBlend), and each composited splot unites its step into
  // it (coverageBlend).
  SmartReference<ShaderResource> coverageShader;
  cpr::BlendState strokeBlend, plainBlend, keepRedBlend, coverageBlend;
  cpr::RasterState raster, rasterScissor;
  SmartReference<TextureResource> white, flatNormal;
  std::map<uint64_t, SmartReference<ShaderResource>> variants;
  bool statesMade = false;
  cpr::Texture neutralLookup;
  // The flow buffer and the opacity buffer of the current index alone, for clearing them and
  // for the stroke's coverage; made again whenever the buffers may have been.
  cpr::Output flowClear, opacityClear;
  // What the global stroke's buffers of each index may hold other than zero since they were
  // cleared, as scissor rectangles (none: width 0) or all of them: the splots' flow and opacity
  // (cleared at every reset), and the red of the opacity buffer, where a stroke drawn one splot
  // at a time keeps its coverage (cleared at a full reset only). Made or remade, a buffer's
  // content is unknown.
  struct Written {
    bool whole = true;
    cpr::Rect rect;
  };
  Written splotsWritten[2], coverageWritten[2];
  // Preview mode's unit square in a scene of its own.
  SmartReference<Scene> previewScene;
  std::vector<SubMeshSceneObject*> previewMeshes;
};

PainterGpu& gpu() {
  static PainterGpu s_gpu;
  return s_gpu;
}

std::unique_ptr<Stroke>& globalStrokeHolder() {
  static std::unique_ptr<Stroke> s_stroke;
  return s_stroke;
}

double clockSeconds() {
  using namespace std::chrono;
  return double(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

struct ZoneTimer {
  const char* name;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  explicit ZoneTimer(const char* p_name) : name(p_name) {}
  ~ZoneTimer() {
    State& s = state();
    if (!s.profiling) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (Profile::Zone& zone : s.profile.zones)
      if (zone.name == name) {
        zone.cpuSeconds += seconds;
        ++zone.calls;
        return;
      }
    s.profile.zones.push_back({name, seconds, 1});
  }
};

Vector4 pathPosition(const StrokePoint& p_sample, bool p_uv) {
  return p_uv ? Vector4{p_sample.uv.x, p_sample.uv.y, 0, 0}
              : Vector4{p_sample.position.x, p_sample.position.y, p_sample.position.z, 0};
}

float distance3(const Vector4& a, const Vector4& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

cpr::TextureDesc bufferDesc(uint32_t p_width, uint32_t p_height, uint8_t p_format) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(std::max(1u, p_width));
  desc.height = uint16_t(std::max(1u, p_height));
  desc.format = p_format;
  desc.renderTarget = 1;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = cpr::FILTER_LINEAR;
  desc.sampler.mipFilter = cpr::FILTER_POINT;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  return desc;
}

bool sameSize(const cpr::Texture& p_texture, const cpr::TextureDesc& p_desc) {
  return p_texture.valid() && p_texture.getDesc().width == p_desc.width && p_texture.getDesc().height == p_desc.height &&
         p_texture.getDesc().format == p_desc.format;
}

bool eraseNow() {
  const State& s = state();
  if (s.replayErase >= 0) return s.replayErase != 0;
  return s.eraser || s.buttonErase;
}

// The shared default materials (made on first use, dropped at shutdown with the device's other
// resources: a material surface holds textures).
std::unique_ptr<MaterialSurface>& defaultMaterialHolder(int p_which) {
  static std::unique_ptr<MaterialSurface> s_materials[2];
  return s_materials[p_which];
}

const MaterialSurface& sharedEraseMaterial() {
  std::unique_ptr<MaterialSurface>& material = defaultMaterialHolder(0);
  if (!material) material.reset(new MaterialSurface());
  return *material;
}

const MaterialSurface& sharedDefaultMaterial() {
  std::unique_ptr<MaterialSurface>& material = defaultMaterialHolder(1);
  if (!material) material.reset(new MaterialSurface());
  return *material;
}

void makeStates() {
  PainterGpu& g = gpu();
  if (g.statesMade || !cpr::Render::isInitialized()) return;
  cpr::BlendStateDesc stroke;
  stroke.blendEnable = 1;
  stroke.srcColor = cpr::BLEND_ONE_MINUS_DST_COLOR;
  stroke.dstColor = cpr::BLEND_ONE;
  stroke.blendOpColor = cpr::BLEND_OP_ADD;
  stroke.srcAlpha = cpr::BLEND_ONE;
  stroke.dstAlpha = cpr::BLEND_ONE;
  stroke.blendOpAlpha = cpr::BLEND_OP_MAX;
  stroke.writeMask = cpr::COLOR_WRITE_ALL;
  g.strokeBlend.create(stroke);
  g.plainBlend.create(cpr::BlendStateDesc());
  cpr::BlendStateDesc keepRed;
  keepRed.writeMask = cpr::COLOR_WRITE_GREEN | cpr::COLOR_WRITE_BLUE | cpr::COLOR_WRITE_ALPHA;
  g.keepRedBlend.create(keepRed);
  cpr::BlendStateDesc coverage = stroke;
  coverage.writeMask = cpr::COLOR_WRITE_RED;
  g.coverageBlend.create(coverage);
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  g.raster.create(raster);
  raster.scissorTest = 1;
  g.rasterScissor.create(raster);
  {
    // Painting composites nothing in a first frame: compiled when first used, or after the first
    // present.
    DeferredShaderCompiles deferred;
    g.precompositeShader =
        getShaderResource("data/shader/paint/layerpaintcomposite.vert", "data/shader/paint/precomposite.frag");
    g.coverageShader =
        getShaderResource("data/shader/paint/layerpaintcomposite.vert", "data/shader/paint/strokecoverage.frag");
  }
  g.white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  g.flatNormal = getTextureResource("data/texture/flatnormal.dds", cpr::TextureDesc(), 0, true);
  g.statesMade = true;
}

uint64_t fnv1(uint64_t p_hash, const void* p_data, size_t p_bytes) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_data);
  for (size_t i = 0; i < p_bytes; ++i) {
    p_hash *= 0x100000001b3ull;
    p_hash ^= bytes[i];
  }
  return p_hash;
}

struct AdjustedKey {
  uint32_t flags;
  uint32_t count;
};

AdjustedKey adjustKey(const PaintShaderKey& p_key) {
  const State& s = state();
  uint32_t flags = p_key.flags;
  LayerProject* project = getTargetProject();
  const bool noMeshes = !project || paintSubMeshes().empty();
  if (p_key.is2D || noMeshes) flags |= PAINT_THIN_STROKE | PAINT_GENERATE_GEOMETRY;
  if (flags & PAINT_USE_TEXTURE) flags &= ~uint32_t(PAINT_THIN_STROKE);
  if (p_key.projection.mode == PROJECTION_STICKER && !p_key.is2D) flags |= PAINT_STICKER;
  uint32_t count = (flags & (PAINT_STICKER | PAINT_COMPENSATION | PAINT_OUTPUT_UVS)) ? 1u : p_key.splotCount;
  if (!s.previewMode && usesFitToBrush() && !p_key.is2D) flags |= PAINT_OUTPUT_UVS;
  return {flags, std::max(1u, count)};
}

uint64_t keyHash(const AdjustedKey& p_key, uint8_t p_testNormal) {
  uint64_t hash = 0xcbf29ce484222325ull;
  hash = fnv1(hash, &p_key.flags, 4);
  hash = fnv1(hash, &p_testNormal, 1);
  hash = fnv1(hash, &p_key.count, 4);
  return hash;
}

ShaderResource* paintShader(const PaintShaderKey& p_key) {
  const AdjustedKey adjusted = adjustKey(p_key);
  const uint64_t hash = keyHash(adjusted, p_key.projection.testNormal);
  PainterGpu& g = gpu();
  auto it = g.variants.find(hash);
  if (it != g.variants.end() && it->second) return it->second.get();
  std::string vertex;
  const std::vector<std::string> defines = paintShaderDefines(p_key, &vertex);
  ShaderDefines list;
  for (const std::string& define : defines) {
    const size_t eq = define.find('=');
    list.addDefine({define.substr(0, eq), define.substr(eq + 1), ""});
  }
  SmartReference<ShaderResource> shader = getShaderResource(vertex, "data/shader/paint/layerpaint3D.frag", list);
  g.variants[hash] = shader;
  return shader.get();
}

bool bindShader(ShaderResource* p_shader, const PaintShaderKey& p_key) {
  if (!p_shader) return false;
  if (!p_shader->waitForShader()) {
    // A failed variant is asked for again next time.
    gpu().variants.erase(keyHash(adjustKey(p_key), p_key.projection.testNormal));
    return false;
  }
  cpr::Render::setShader(&p_shader->shader());
  return true;
}

matrix scaledFrame(const matrix& p_frame, float p_x, float p_y, float p_z) {
  matrix m = p_frame;
  for (int r = 0; r < 4; ++r) {
    m.m[r] *= p_x;
    m.m[4 + r] *= p_y;
    m.m[8 + r] *= p_z;
  }
  return m;
}

// The inverse of a rotation by p_degrees about (0, 0, -1), its first row times p_aspect and its
// second row times p_squish.
matrix footprintTransform(float p_degrees, float p_aspect, float p_squish) {
  const float a = -p_degrees * 3.14159265f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  // Rotation by a about +z is [c -s; s c]; its inverse [c s; -s c].
  matrix m = matrix::identity();
  m.m[0] = c * p_aspect;
  m.m[4] = s * p_aspect;
  m.m[1] = -s * p_squish;
  m.m[5] = c * p_squish;
  return m;
}

void resetStrokeBox() {
  State& s = state();
  s.strokeBoxed = true;
  s.strokeBox[0] = s.strokeBox[1] = 1e30f;
  s.strokeBox[2] = s.strokeBox[3] = -1e30f;
  std::copy(s.strokeBox, s.strokeBox + 4, s.dirtyBox);
}

// A cleared stroke buffer: everything the stroke drew must be composited again.
void markStrokeBoxDirty() {
  State& s = state();
  for (int i = 0; i < 2; ++i) {
    s.dirtyBox[i] = std::min(s.dirtyBox[i], s.strokeBox[i]);
    s.dirtyBox[2 + i] = std::max(s.dirtyBox[2 + i], s.strokeBox[2 + i]);
  }
}

bool strokeBoxUsable() {
  const State& s = state();
  return s.strokeBoxed && s.dirtyBox[0] <= s.dirtyBox[2] && s.dirtyBox[1] <= s.dirtyBox[3];
}

// An output holding only p_texture, kept in r_output while it still does.
cpr::Output* singleOutput(cpr::Output& r_output, cpr::Texture& p_texture) {
  if (!r_output.valid() || r_output.getDesc().render[0].texture != &p_texture) {
    r_output.destroy();
    if (!p_texture.valid() || !r_output.createFromTexture(&p_texture, nullptr)) return nullptr;
  }
  return &r_output;
}

void forgetClearOutputs() {
  gpu().flowClear.destroy();
  gpu().opacityClear.destroy();
}

// p_rect joins what r_written may hold (null: all of it).
void markWritten(PainterGpu::Written& r_written, const cpr::Rect* p_rect) {
  if (!p_rect) {
    r_written.whole = true;
    return;
  }
  if (r_written.whole || p_rect->width <= 0 || p_rect->height <= 0) return;
  cpr::Rect& r = r_written.rect;
  if (r.width <= 0 || r.height <= 0) {
    r = *p_rect;
    return;
  }
  const int32_t x0 = std::min(r.x, p_rect->x), y0 = std::min(r.y, p_rect->y);
  const int32_t x1 = std::max(r.x + r.width, p_rect->x + p_rect->width);
  const int32_t y1 = std::max(r.y + r.height, p_rect->y + p_rect->height);
  r = {x0, y0, x1 - x0, y1 - y0};
}

void markCleared(PainterGpu::Written& r_written) { r_written = {false, {}}; }

// Both buffers of an index made again (or gone): nothing is known of them.
void forgetWritten(int32_t p_index) {
  PainterGpu& g = gpu();
  g.splotsWritten[p_index] = PainterGpu::Written();
  g.coverageWritten[p_index] = PainterGpu::Written();
}

// The index of the global stroke's buffers the current output draws into (-1: others).
int32_t currentStrokeBuffer() {
  if (!globalStrokeHolder()) return -1;
  const cpr::Output* output = cpr::Render::getOutput();
  for (int32_t i = 0; i < 2; ++i)
    if (output && output == &globalStrokeHolder()->outputs[i]) return i;
  return -1;
}

// One pass of the coverage shader over p_output within p_scissor through p_blend: with p_fold
// the precomposite's coverage step, else zero.
void coverageShaderPass(cpr::Output& p_output, const cpr::BlendState* p_blend, bool p_fold, const cpr::Rect& p_scissor) {
  PainterGpu& g = gpu();
  const int32_t w = int32_t(p_output.getWidth()), h = int32_t(p_output.getHeight());
  cpr::RenderStateScope scope(true);
  cpr::Render::pushBlendState(p_blend);
  cpr::Render::pushRasterState(&g.rasterScissor);
  cpr::Render::setOutput(&p_output);
  cpr::Render::setViewport({0, 0, w, h});
  cpr::Render::setScissor(p_scissor);
  cpr::Render::setShader(&g.coverageShader->shader());
  const bool flip = cpr::Render::getPlatformInfo().flipVertical;
  const float scaleBias[4] = {2.0f, flip ? -2.0f : 2.0f, -1.0f, flip ? 1.0f : -1.0f};
  cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
  cpr::Render::setInt("uFold", p_fold ? 1 : 0);
  const cpr::Texture* step = g.precomposite.valid() ? &g.precomposite : g.white ? &g.white->texture() : nullptr;
  cpr::Render::setTexture("tPrecomposite", step);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  cpr::Render::draw(6);
  cpr::Render::setOutput(nullptr);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
}

// One pass of the coverage shader over the opacity buffer of p_index within p_scissor: with
// p_fold the precomposite's coverage step is united into red, else green, blue and alpha are
// cleared and red is kept. False when the pass cannot run.
bool strokeCoveragePass(int32_t p_index, bool p_fold, const cpr::Rect& p_scissor) {
  PainterGpu& g = gpu();
  if (p_index < 0 || p_index > 1 || !g.coverageShader || !g.coverageShader->waitForShader()) return false;
  if (p_fold && !g.precomposite.valid()) return false;
  cpr::Output* output = singleOutput(g.opacityClear, g.opacity[p_index]);
  if (!output) return false;
  if (p_fold) markWritten(g.coverageWritten[p_index], &p_scissor);
  coverageShaderPass(*output, p_fold ? &g.coverageBlend : &g.keepRedBlend, p_fold, p_scissor);
  return true;
}

// Clears the global stroke's buffers of p_index (with p_keepRed the red of the opacity buffer
// stays) where they were drawn since they were last cleared: nothing more to do when that is
// nowhere, zero written over its rectangle where it is known, else the whole buffers cleared.
void clearGlobalBuffers(int32_t p_index, bool p_keepRed) {
  PainterGpu& g = gpu();
  cpr::Output& output = globalStroke().outputs[p_index];
  if (!output.valid()) return;
  PainterGpu::Written& splots = g.splotsWritten[p_index];
  PainterGpu::Written& coverage = g.coverageWritten[p_index];
  const int32_t w = int32_t(output.getWidth()), h = int32_t(output.getHeight());
  if (!splots.whole && (p_keepRed || !coverage.whole)) {
    PainterGpu::Written drawn = splots;
    if (!p_keepRed) markWritten(drawn, &coverage.rect);
    if (drawn.rect.width <= 0 || drawn.rect.height <= 0) {
      markCleared(splots);
      if (!p_keepRed) markCleared(coverage);
      return;
    }
    cpr::Output* flow = singleOutput(g.flowClear, g.flow[p_index]);
    cpr::Output* opacity = flow ? singleOutput(g.opacityClear, g.opacity[p_index]) : nullptr;
    if (opacity && g.coverageShader && g.coverageShader->waitForShader()) {
      coverageShaderPass(*flow, &g.plainBlend, false, drawn.rect);
      coverageShaderPass(*opacity, p_keepRed ? &g.keepRedBlend : &g.plainBlend, false, drawn.rect);
      markCleared(splots);
      if (!p_keepRed) markCleared(coverage);
      return;
    }
  }
  // The flow buffer goes whole; the opacity buffer keeps its red when asked (all of it goes
  // when that cannot be kept).
  cpr::Output* flow = p_keepRed ? singleOutput(g.flowClear, g.flow[p_index]) : nullptr;
  if (flow) {
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(flow);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0, 0, 0, 0, 1.0f, 0);
  }
  markCleared(splots);
  if (flow && strokeCoveragePass(p_index, false, {0, 0, w, h})) return;
  cpr::RenderStateScope scope(true);
  cpr::Render::setOutput(&output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0, 0, 0, 0, 1.0f, 0);
  markCleared(coverage);
}

// A stroke drawn one splot at a time: each splot composited over the layer as the ones before
// it left it.
bool singleSplotStroke() { return !state().previewMode && usesFitToBrush(); }

// Such a stroke drawn again starts from the layer as the stroke found it: the target's painted
// channels go back to their stored content.
void restoreStrokeStart() {
  if (EffectPaint* effect = targetPaintEffect()) {
    const uint32_t mask = paintChannelMask();
    for (int c = 0; c < 24; ++c)
      if (mask & (1u << c)) effect->uploadChannel(c);
  }
  LayerPaintComposite::refresh(true);
}

struct StrokeStats {
  size_t splots = 0;
};
StrokeStats s_strokeStats;

}  // namespace

State& state() {
  static State s_state;
  return s_state;
}

Stroke& globalStroke() {
  std::unique_ptr<Stroke>& holder = globalStrokeHolder();
  if (!holder) holder.reset(new Stroke());
  return *holder;
}

// ---- shader variants ---------------------------------------------------------------------

std::vector<std::string> paintShaderDefines(const PaintShaderKey& p_key, std::string* r_vertex) {
  const AdjustedKey adjusted = adjustKey(p_key);
  const uint32_t f = adjusted.flags;
  if (r_vertex)
    *r_vertex = (f & PAINT_STICKER) ? "data/shader/paint/stickerpaint.vert" : "data/shader/paint/layerpaint3d.vert";
  std::vector<std::string> out;
  auto add = [&](bool p_on, const char* p_name) {
    if (p_on) out.push_back(std::string(p_name) + "=1");
  };
  add(f & PAINT_USE_TEXTURE, "USE_TEXTURE");
  add(f & PAINT_COMPENSATION, "USE_COMPENSATION_MAP");
  add(f & PAINT_USE_OVERLAY, "USE_OVERLAY");
  add(f & PAINT_USE_W, "USE_W");
  add(f & PAINT_THIN_STROKE, "THIN_STROKE");
  add(f & PAINT_USE_FALLOFF, "USE_FALLOFF");
  add((f & PAINT_USE_STENCIL) && !(f & PAINT_USE_OVERLAY), "USE_STENCIL");
  add((f & PAINT_PER_SPLOT_STENCIL) && !(f & PAINT_USE_OVERLAY), "PER_SPLOT_STENCIL");
  add(f & PAINT_OUTPUT_UVS, "OUTPUT_UVS");
  add(f & PAINT_PIXEL_MODE, "PIXEL_MODE");
  add(f & PAINT_GENERATE_GEOMETRY, "GENERATE_GEOMETRY");
  static const char* const kTests[4] = {"FACE", "VERTEX", "TANGENT_SPACE", "WORLD_SPACE"};
  if (p_key.projection.testNormal < 4) out.push_back(std::string("TEST_NORMAL=") + kTests[p_key.projection.testNormal]);
  out.push_back("SPLOT_COUNT=" + std::to_string(adjusted.count));
  return out;
}

bool hasPaintShader(const PaintShaderKey& p_key) {
  return gpu().variants.count(keyHash(adjustKey(p_key), p_key.projection.testNormal)) != 0;
}

size_t paintShaderCacheSize() { return gpu().variants.size(); }

bool compilePaintShader(const PaintShaderKey& p_key) {
  ShaderResource* shader = paintShader(p_key);
  if (!shader || !shader->waitForShader()) {
    gpu().variants.erase(keyHash(adjustKey(p_key), p_key.projection.testNormal));
    return false;
  }
  return true;
}

ShaderResource* getPaintShader(const PaintShaderKey& p_key) { return paintShader(p_key); }

bool bindPaintShader(ShaderResource* p_shader, const PaintShaderKey& p_key) { return bindShader(p_shader, p_key); }

void precompileShaders() {
  EffectPaint* effect = targetPaintEffect();
  if (!effect) return;
  const BrushSettings& brush = effect->currentSlot().brush;
  const bool tip = bool(brush.tip.tipTexture);
  uint32_t base = (brush.projection.distortionCompensation || brush.projection.occlusion) ? (tip ? 9u : 8u) : (tip ? 1u : 0u);
  if (brush.projection.mode == PROJECTION_SCREEN) base |= 0x10;
  if (brush.stencil.enabled && bool(brush.stencil.texture)) base |= brush.symmetry.enabled ? 0xC00u : 0x400u;
  BrushProjection plain;
  plain.mode = PROJECTION_UV;
  plain.sizeSpace = SIZE_OBJECT;
  plain.falloff = 180.0f;
  plain.maxAngle = 90.0f;
  plain.refNormal = 4;
  plain.testNormal = 1;
  plain.contiguousOnly = plain.distortionCompensation = plain.occlusion = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int count = 1; count <= 13; count += 2) {
        PaintShaderKey key;
        key.flags = j == 0 ? (base | (brush.tip.pixelMode ? 0x140u : 0x40u)) : (tip ? 1u : 0u);
        if (i == 1) key.flags |= PAINT_THIN_STROKE;
        key.projection = j == 0 ? brush.projection : plain;
        key.splotCount = uint8_t(count);
        key.is2D = uint8_t(j);
        paintShader(key);
      }
}

// ---- set-up and target -------------------------------------------------------------------

namespace {

// The unit square of preview mode, read once into a scene of its own.
void loadPreviewSquare() {
  PainterGpu& g = gpu();
  if (g.previewScene) return;
  ObjFixture fixture;
  std::string error;
  if (!readObjFixture(dataFilePath("data/mesh/square8x.obj"), fixture, error)) {
    logError("LayerPainter::initialize - %s", error.c_str());
    return;
  }
  g.previewScene = SmartReference<Scene>(new Scene(false));
  SmartReference<MeshSceneObject> object(new MeshSceneObject(g.previewScene.get()));
  object->name = "square8x";
  SmartReference<Mesh> mesh = fixture.mesh;
  if (mesh->components(MESH_ATTR_NORMAL) < 3) computeVertexNormals(mesh);
  if (SmartReference<Mesh> generated = createTangentGenerator(0)->generate(mesh, false)) mesh = generated;
  object->setMesh(mesh, 0);
  SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(g.previewScene.get()));
  sub->name = "square";
  object->addChild(sub, false);
  sub->setup(createMaterial("Default", nullptr, true), 0, mesh->numIndices(), 0, mesh->numWireframeIndices());
  g.previewMeshes.push_back(sub.get());
  g.previewScene->root->addChild(object, true);
}

}  // namespace

const std::vector<SubMeshSceneObject*>& previewMeshes() { return gpu().previewMeshes; }

const cpr::Texture* neutralCompensationMap() {
  PainterGpu& g = gpu();
  if (!g.neutralLookup.valid() && cpr::Render::isInitialized()) {
    cpr::TextureDesc desc;
    desc.format = cpr::RGBA_FLOAT32;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
    const float texel[4] = {0.0f, 0.0f, -1e30f, 1.0f};
    g.neutralLookup.createWithData(desc, texel);
  }
  return g.neutralLookup.valid() ? &g.neutralLookup : nullptr;
}

void initialize() {
  LayerPaintComposite::init();
  State& s = state();
  makeStates();
  if (s.initialized) return;
  loadPreviewSquare();
  // The compensation map and the stickers pass.
  s.drawStickers = [](Stroke&, const std::vector<Splot>& p_splots, const BrushSettings& p_brush, int32_t p_first,
                      int32_t p_last) { LayerPainter::drawStickers(p_splots, p_brush, p_first, p_last); };
  s.renderCompensationMap = [](const Splot& p_splot, const BrushSettings& p_brush, SubMeshSceneObject* p_only) {
    SmartReference<TextureResource> map = renderCompensationMap(p_splot, p_brush, p_only);
    return map ? paintCompensationLookup() : nullptr;
  };
  Stroke& stroke = globalStroke();
  stroke.savedSeed = stroke.startSeed = uint32_t(std::time(nullptr));
  stroke.seed = stroke.savedSeed;
  stroke.reset();
  s.initialized = true;
}

void shutdown() {
  releaseBuffers();
  releasePreviewResources();
  releaseCompensationResources();
  releaseStickerResources();
  PainterGpu& g = gpu();
  g.variants.clear();
  g.precompositeShader.reset();
  g.coverageShader.reset();
  g.white.reset();
  g.flatNormal.reset();
  g.strokeBlend.destroy();
  g.plainBlend.destroy();
  g.keepRedBlend.destroy();
  g.coverageBlend.destroy();
  g.raster.destroy();
  g.rasterScissor.destroy();
  g.statesMade = false;
  g.neutralLookup.destroy();
  defaultMaterialHolder(0).reset();
  defaultMaterialHolder(1).reset();
  g.previewMeshes.clear();
  g.previewScene.reset();
  globalStrokeHolder().reset();
  State& s = state();
  s.targetEffect.reset();
  s.normalMapSource.reset();
  PaintSurfaceContext& context = paintSurfaceContext();
  context.palette = nullptr;
  context.normalMap = ImageHandle();
  context.brushSizeUnit = 0.001f;
  s.pickedSubMesh = nullptr;
  s.cursorSample = PaintSample();
  s.currentBrush = BrushSettings();
  s.paintMeshes.clear();
  s.uvBounds.clear();
  s.paintMeshesKnown = false;
  s.initialized = false;
  LayerPaintComposite::shutdown();
}

EffectPaint* targetPaintEffect() {
  Effect* effect = state().targetEffect.get();
  return effect && effect->typeTag() == effectTag("PINT") ? static_cast<EffectPaint*>(effect) : nullptr;
}

LayerProject* getTargetProject() {
  Effect* effect = state().targetEffect.get();
  if (!effect) return currentProject();
  // A target whose layer has left its project paints into no project: not another one.
  return effect->owner ? effect->owner->getProject() : nullptr;
}

bool targetHidden() {
  Effect* effect = state().targetEffect.get();
  return !effect || isEffectHidden(effect);
}

bool hasTarget() { return getTargetProject() && state().targetEffect && !targetHidden(); }

void setActiveEffect(Effect* p_effect, int32_t p_channel) {
  State& s = state();
  if (!s.initialized) return;
  // A stroke still painting when the target moves (another layer or channel picked, the button
  // held) ends on the layer it began on and records its step before the switch: none of it
  // reaches the new target, and the rest of the drag paints nothing.
  if (s.strokeInProgress && (p_effect != s.targetEffect.get() || p_channel != s.channel)) endStrokeAndCommit();
  if (LayerPaintComposite::init()) {
    EffectPaint* paint = p_effect && p_effect->typeTag() == effectTag("PINT") ? static_cast<EffectPaint*>(p_effect) : nullptr;
    if (paint != LayerPaintComposite::currentEffect()) {
      LayerPaintComposite::setEffect(paint);
      s.compositeReinit = paint != nullptr;
    }
  }
  if (p_effect == s.targetEffect.get() && p_channel == s.channel) return;
  releaseBuffers();
  s.targetEffect = SmartReference<Effect>(p_effect);
  s.channel = p_channel;
  s.pickedSubMesh = nullptr;
  s.paintMeshesKnown = false;
  refreshPaintMeshes();
  PaintSurfaceContext& context = paintSurfaceContext();
  EffectPaint* paint = targetPaintEffect();
  context.palette = paint ? &paint->tools : nullptr;
  if (!p_effect) return;
  precompileShaders();
  // The reference normals read the project's tangent-space normal map on the CPU: copied when
  // the project's map changes, dropped when it has none.
  LayerProject* project = getTargetProject();
  TextureResource* normalMap = project ? project->inputMapTexture(2) : nullptr;
  if (normalMap != s.normalMapSource.get()) {
    s.normalMapSource = SmartReference<TextureResource>(normalMap);
    context.normalMap = normalMap ? LayerPaintSupport::textureToImage(normalMap, false) : ImageHandle();
  }
  s.currentBrush = getToolBrushSettings();
  Stroke& stroke = globalStroke();
  stroke.reset();
  stroke.newDabs.clear();
  s.compositeWanted = s.paintingRequested;
  if (s.resourcesAllocated) LayerPaintComposite::refresh(true);
}

void invalidatePaintMeshes() {
  State& s = state();
  s.paintMeshesKnown = false;
  s.paintMeshes.clear();
  s.uvBounds.clear();
}

void refreshPaintMeshes() {
  State& s = state();
  const std::vector<SubMeshSceneObject*> list = paintSubMeshes();
  if (s.paintMeshesKnown && list == s.paintMeshes) return;
  s.paintMeshesKnown = true;
  s.paintMeshes = list;
  s.uvBounds.clear();
  if (list.empty()) {
    s.texelScale = 1.0f;
    return;
  }
  double sum = 0.0;
  for (SubMeshSceneObject* sub : list) {
    MeshSceneObject* object = paintParentMesh(sub);
    SmartReference<Mesh> mesh = object ? paintSourceMesh(object) : SmartReference<Mesh>();
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    const bool ok = mesh && computeTexCoordBounds(mesh, lo, hi);
    const float diagonal = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]));
    if (ok && std::isfinite(diagonal) && diagonal <= 10.0f) {
      s.uvBounds[sub] = {lo[0], lo[1], hi[0], hi[1]};
      const TexCoordAreaRatio ratio = computeTexCoordAreaRatio(mesh);
      const matrix world = object->getWorldTransform();
      auto axis = [&](int c) {
        return std::sqrt(world.m[4 * c] * world.m[4 * c] + world.m[4 * c + 1] * world.m[4 * c + 1] +
                         world.m[4 * c + 2] * world.m[4 * c + 2]);
      };
      const double volume = double(axis(0)) * axis(1) * axis(2);
      const double scale = volume > 0.0 ? std::pow(volume, 0.667) : 0.0;
      if (scale > 0.0 && std::isfinite(ratio.ratio)) sum += ratio.ratio / scale;
    } else {
      logError("Mesh %s:  Detected bad UVs.  Painting will be unavailable.", sub->name.c_str());
      s.uvBounds[sub] = {0, 0, 0, 0};
    }
  }
  // A non-positive or non-finite average has no meaningful scale: one world unit per UV unit.
  const double average = sum / double(list.size());
  const double texelScale = average > 0.0 && std::isfinite(average) ? 1.0 / std::sqrt(average) : 1.0;
  s.texelScale = std::isfinite(texelScale) && texelScale > 0.0 ? float(texelScale) : 1.0f;
}

bool uvBoundsUsable() {
  const State& s = state();
  if (s.uvBounds.empty()) return s.previewMode;
  for (const auto& entry : s.uvBounds) {
    const Vector4& b = entry.second;
    if (b.x != 0.0f || b.y != 0.0f || b.z != 0.0f || b.w != 0.0f) return true;
  }
  return false;
}

BrushSettings getToolBrushSettings() {
  EffectPaint* effect = targetPaintEffect();
  if (!effect) return BrushSettings();
  // Strokes paint with the slot's brush held to its ranges, however the slot was filled.
  BrushSettings brush = effect->currentSlot().brush;
  brush.validate();
  return brush;
}

BrushSettings getBrushSettings() {
  BrushSettings brush = getToolBrushSettings();
  if (targetPaintEffect() && !state().view3D && brush.projection.mode == PROJECTION_SCREEN) {
    brush.projection.mode = PROJECTION_UV;
    brush.projection.sizeSpace = SIZE_OBJECT;
  }
  return brush;
}

const MaterialSurface& getPaintMaterial() {
  const State& s = state();
  if (eraseNow()) return sharedEraseMaterial();
  if (s.materialOverride) return *s.materialOverride;
  if (EffectPaint* effect = targetPaintEffect()) return effect->currentSlot().material;
  return sharedDefaultMaterial();
}

bool usesFitToBrush() { return getPaintMaterial().projector.surfaceMode == PROJECTOR_FIT_TO_BRUSH; }

namespace {

// The size unit before pixel mode: world length per 0.001 of the texture.
float worldSizeUnit() {
  const State& s = state();
  if (s.previewMode) return 0.001f;
  const BrushProjection& projection = globalStroke().brush.projection;
  float x = 0.001f;
  if (projection.mode != PROJECTION_UV)
    x = (projection.sizeSpace == SIZE_SCREEN && projection.mode == PROJECTION_SCREEN) ? 0.001f : s.texelScale * 0.001f;
  if (projection.sizeSpace == SIZE_SCREEN && projection.mode != PROJECTION_SCREEN && s.view3D) x *= s.screenSizeFactor;
  return x;
}

// Pixel mode measures sizes in texels of the project's height.
float pixelModeFactor() {
  if (state().previewMode || !globalStroke().brush.tip.pixelMode) return 1.0f;
  LayerProject* project = getTargetProject();
  const int32_t height = project ? project->mapOptions.projectHeight : 0;
  return height > 0 ? 1000.0f / float(height) : 1.0f;
}

}  // namespace

float sizeUnit() { return worldSizeUnit() * pixelModeFactor(); }

uint32_t paintChannelMask() {
  EffectPaint* effect = targetPaintEffect();
  if (!effect) return 0xFFFFFFu;
  const Layer* layer = effect->owner;
  if (layer && (layer->isMask() || (layer->getParent() && layer->getParent()->isInMaskStack()))) return 1u;
  LayerProject* project = getTargetProject();
  const uint32_t enabled = project ? project->channelMask : 0xFFFFFFu;
  return effect->currentSlot().channelMask & enabled & 0xFFFFFFu;
}

bool setSelectionImage(const ImageHandle& p_image, std::string* r_error) {
  LayerProject* project = getTargetProject();
  if (!project) {
    if (r_error) *r_error = "no project to select in";
    return false;
  }
  if (!hasLevels(p_image)) {
    project->setSelectionTexture(SmartReference<TextureResource>());
    project->selectionChanged = true;
    return false;
  }
  const int32_t w = project->mapOptions.projectWidth, h = project->mapOptions.projectHeight;
  if (int32_t(p_image->width()) != w || int32_t(p_image->height()) != h) {
    if (r_error)
      *r_error = "selection " + std::to_string(p_image->width()) + "x" + std::to_string(p_image->height()) +
                 " does not match the project's " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  const ImageLevel& level = p_image->level(0, 0);
  const uint8_t* bytes = static_cast<const uint8_t*>(level.data);
  bool any = false;
  for (size_t i = 0; i < size_t(w) * size_t(h) && !any; ++i) any = bytes[i] != 0;
  if (!any) {
    project->setSelectionTexture(SmartReference<TextureResource>());
    project->selectionChanged = true;
    return false;
  }
  cpr::TextureDesc desc = bufferDesc(uint32_t(w), uint32_t(h), cpr::R8);
  desc.renderTarget = 0;
  SmartReference<TextureResource> texture = createTextureResource(desc, duplicateImage(p_image), TEXTURE_FLAG_SINGLE_LEVEL);
  if (!texture) {
    if (r_error) *r_error = "the selection texture cannot be made";
    return false;
  }
  project->setSelectionTexture(texture);
  project->selectionChanged = true;
  return true;
}

bool setSelectionMask(const SmartReference<TextureResource>& p_mask) {
  LayerProject* project = getTargetProject();
  if (!project) return false;
  bool any = false;
  if (p_mask) {
    ImageHandle image = LayerPaintSupport::textureToImage(p_mask.get(), true);
    if (hasLevels(image) && image->format() != cpr::R8) image = convertImageFormat(image, cpr::R8);
    if (hasLevels(image)) {
      const uint8_t* bytes = static_cast<const uint8_t*>(image->level(0, 0).data);
      const size_t count = size_t(image->width()) * image->height();
      for (size_t i = 0; i < count && !any; ++i) any = bytes[i] != 0;
    }
  }
  project->setSelectionTexture(any ? p_mask : SmartReference<TextureResource>());
  project->selectionChanged = true;
  return any;
}

// ---- stroke ------------------------------------------------------------------------------

Stroke::Stroke() {
  savedSeed = startSeed = seed = uint32_t(std::time(nullptr));
  reset();
}

Stroke::~Stroke() {
  outputs[0].destroy();
  outputs[1].destroy();
}

void Stroke::copyFrom(const Stroke& p_other) {
  const PaintStroke& other = p_other;
  static_cast<PaintStroke&>(*this) = other;
  startSeed = p_other.startSeed;
}

bool Stroke::isGlobal() const { return globalStrokeHolder().get() == this; }

void Stroke::restart() {
  seed = startSeed;
  reset();
}

void Stroke::addSample(const StrokePoint& p_sample) {
  State& s = state();
  if (points.empty() && committedDabs.empty()) {
    lastPlaced = (brush.projection.mode == PROJECTION_UV || s.previewMode)
                     ? Vector4{p_sample.uv.x, p_sample.uv.y, 0, 0}
                     : Vector4{p_sample.position.x, p_sample.position.y, p_sample.position.z, 0};
  }
  s.framesSinceSample = 0;
  points.push_back(p_sample);
}

void Stroke::generateDabs(bool p_restart) {
  const bool uv = state().previewMode || brush.projection.mode == PROJECTION_UV;
  // The dabs take their size from the painter's size unit (texel scale, screen factor, pixel mode).
  paintSurfaceContext().brushSizeUnit = sizeUnit();
  if (p_restart) {
    std::vector<StrokePoint> all = history;
    all.insert(all.end(), points.begin(), points.end());
    restart();
    points = std::move(all);
    lastPlaced = points.empty() ? Vector4{0, 0, 0, 0} : pathPosition(points.front(), uv);
  }
  if (points.size() > 2) {
    float total = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) {
      total += distance3(pathPosition(points[i], uv), pathPosition(points[i - 1], uv));
      points[i].fade = total;
    }
    if (!(total > 0.0f)) total = 0.001f;
    for (size_t i = 1; i < points.size(); ++i) points[i].fade /= total;
  }
  if (points.size() == 1) {
    StrokePoint window[4] = {points[0], points[0], points[0], points[0]};
    window[0].fade = -1.0f;
    window[1].fade = 0.0f;
    window[2].fade = 1.0f;
    window[3].fade = 2.0f;
    placeSegmentDabs(window, *this);
    return;
  }
  while (points.size() >= 2) {
    const StrokePoint window[4] = {points[0], points[0], points[1], points[1]};
    placeSegmentDabs(window, *this);
    history.push_back(points.front());
    points.erase(points.begin());
  }
}

void placeSegmentDabs(const StrokePoint* p_window, Stroke& r_stroke) {
  const State& s = state();
  const BrushProjection& projection = r_stroke.brush.projection;
  const bool uv = s.previewMode || projection.mode == PROJECTION_UV;
  const StrokePoint& w1 = p_window[1];
  const StrokePoint& w2 = p_window[2];
  const Vector4 P1 = pathPosition(w1, uv), P2 = pathPosition(w2, uv);
  bool jump = false;
  if (projection.mode == PROJECTION_UV && s.view3D && !s.previewMode) {
    const float uvDist = distance3({w1.uv.x, w1.uv.y, 0, 0}, {w2.uv.x, w2.uv.y, 0, 0});
    const float surfDist = distance3(w1.position, w2.position);
    if (uvDist > 1e-5f && (surfDist / uvDist > 5.0f * s.texelScale || surfDist / uvDist < s.texelScale / 5.0f)) jump = true;
  }
  const float len = distance3(P1, P2);
  const float epsilon = (projection.mode == PROJECTION_UV && !s.previewMode) ? s.texelScale * 1e-6f : 1e-5f;
  const bool strokeStart = r_stroke.newDabs.empty() && r_stroke.committedDabs.empty();
  if (strokeStart) {
    const Vector4& d = r_stroke.startDirection;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 0.5f && len > 0.0f) {
      r_stroke.startDirection = {0.001f * (P2.x - P1.x) / len, 0.001f * (P2.y - P1.y) / len, 0.001f * (P2.z - P1.z) / len, 0};
    }
  } else if (len < epsilon) {
    return;
  }
  if (uv && len > 0.8f) jump = true;
  auto point = [&](float X) {
    return Vector4{(1 - X) * P1.x + X * P2.x, (1 - X) * P1.y + X * P2.y, (1 - X) * P1.z + X * P2.z, 0};
  };
  r_stroke.segmentSpline.setup(pathPosition(p_window[0], uv), P1, P2, pathPosition(p_window[3], uv));

  const BrushPenSample pen{w1.pressure, w1.tilt, w1.fade};
  const float size = r_stroke.brush.tip.param(BRUSH_SIZE).effectiveValue(pen, r_stroke.jitter[BRUSH_SIZE]);
  const float spacing = r_stroke.brush.tip.param(BRUSH_SPACING).effectiveValue(pen, r_stroke.jitter[BRUSH_SPACING]);
  float N = size * sizeUnit() * std::max(std::isfinite(spacing) ? spacing : 0.01f, 0.01f);
  if (!std::isfinite(N)) return;
  if (!r_stroke.committedDabs.empty() && r_stroke.nextDabAt == 0.0f) r_stroke.nextDabAt = N;
  const float q = (projection.sizeSpace == SIZE_SCREEN && projection.mode == PROJECTION_SCREEN && !s.previewMode) ? 2.0f : 1.0f;
  const float d = 0.001f * len;
  float Y = d <= 1e-7f ? 0.001f : std::clamp(N * 0.001f / d * 0.25f, 0.001f, 0.1f);
  const float aspect = r_stroke.aspect();

  Vector4 previous = strokeStart ? P1 : r_stroke.lastPlaced;
  float previousX = 0.0f;
  float X = 0.0f;
  bool placedHere = false;
  for (int step = 0; X <= 1.0f && step < 10000; ++step) {
    const Vector4 here = point(X);
    Vector4 delta = {here.x - previous.x, here.y - previous.y, here.z - previous.z, 0};
    if (uv) delta.x *= aspect;
    const float a = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    if (r_stroke.travelled < N * 0.1f && a > epsilon && r_stroke.committedDabs.empty()) {
      r_stroke.startDirection.x += delta.x / a;
      r_stroke.startDirection.y += delta.y / a;
      r_stroke.startDirection.z += delta.z / a;
    }
    const bool startDab = strokeStart && r_stroke.nextDabAt == 0.0f && !placedHere;
    if ((r_stroke.nextDabAt <= r_stroke.travelled + a && X > 0.0f) || startDab) {
      // The fraction of this step at which the due distance is reached: a dab due exactly at
      // the step's end lies on it (not back at the step's start, a quarter spacing early).
      const float f = a > epsilon ? std::clamp((r_stroke.nextDabAt - r_stroke.travelled) / a, 0.0f, 1.0f) : 0.0f;
      // No dab falls inside a jump; the stroke's first dab still marks where it began.
      if (!jump || startDab) {
        const float before = r_stroke.nextDabAt;
        const float t = (1 - f) * previousX + f * X;
        if (r_stroke.placeDab(p_window[0], w1, w2, p_window[3], t, !uv)) {
          placedHere = true;
          const float grown = (r_stroke.nextDabAt - before) / q;
          if (std::isfinite(grown) && grown > 0.0f) N = grown;
        } else {
          placedHere = true;
        }
      }
      if (a > 1e-8f) Y = std::clamp(Y * N / a * 0.25f, 0.001f, 0.1f);
      if (len == 0.0f) break;
    }
    if (len == 0.0f) break;
    r_stroke.travelled += a;
    if (jump) r_stroke.nextDabAt += a;
    previous = here;
    r_stroke.lastPlaced = here;
    previousX = X;
    X = (X < 1.0f && X + Y >= 1.0f) ? 1.0f : X + Y;
  }
}

void Stroke::resetBuffers(bool p_full) {
  State& s = state();
  if (isGlobal()) markStrokeBoxDirty();
  if (p_full && isGlobal()) forgetClearOutputs();
  cpr::RenderStateScope scope(true);
  if (isGlobal() && !s.previewMode) ensureStrokeBuffers(s.bufferIndex);
  const int32_t index = isGlobal() ? s.bufferIndex : 0;
  if (isGlobal() && !s.previewMode) {
    if (p_full) clearGlobalBuffers(index, false);
    else clearStrokeBuffers();
  } else if (p_full || !isGlobal()) {
    if (outputs[index].valid()) {
      cpr::Render::setOutput(&outputs[index]);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0, 0, 0, 0, 1.0f, 0);
    }
  } else {
    clearStrokeBuffers();
  }
}

void Stroke::renderPortion() {
  State& s = state();
  if (!hasTarget()) return;
  cpr::Output& output = (isGlobal() && s.bufferIndex == 1) ? outputs[1] : outputs[0];
  if (newDabs.empty() || !output.valid()) return;
  ZoneTimer zone("Stroke Portion");
  cpr::RenderStateScope scope(true);
  cpr::Render::setOutput(&output);
  const int32_t w = int32_t(output.getWidth()), h = int32_t(output.getHeight());
  cpr::Render::setViewport({0, 0, w, h});
  cpr::Render::setScissor({0, 0, w, h});
  const float aspect =
      outputs[0].valid() && outputs[0].getHeight() > 0 ? float(outputs[0].getWidth()) / float(outputs[0].getHeight()) : 1.0f;
  const std::vector<Splot> splots = buildSplots(*this, committedDabs.empty(), aspect);
  const bool single = !s.previewMode && usesFitToBrush();
  const int32_t copies = brush.symmetry.enabled ? std::max(1, brush.symmetry.copyCount()) : 1;
  size_t count = single ? splots.size() : 1;
  if (single) count = std::min(count, size_t(copies) * size_t(std::max(1, s.splotBudget)));
  BrushSettings local = brush;
  // A single-splot stroke without a tip texture draws with the white one.
  if (single && !local.tip.tipTexture && gpu().white) local.tip.tipTexture = gpu().white;
  const bool stickers = brush.projection.mode == PROJECTION_STICKER && isGlobal() && bool(s.drawStickers);
  // Stickers lie at texture coordinates anywhere on the meshes.
  if (stickers && s.bufferIndex < 2) {
    markWritten(gpu().splotsWritten[s.bufferIndex], nullptr);
    markWritten(gpu().coverageWritten[s.bufferIndex], nullptr);
  }
  if (!single) {
    if (stickers) s.drawStickers(*this, splots, local, 0, -1);
    else drawSplots(splots, local, 0, -1, false);
    s_strokeStats.splots += splots.size();
    committedDabs.insert(committedDabs.end(), newDabs.begin(), newDabs.end());
    newDabs.clear();
    return;
  }
  // Whole dabs only: a dab left pending would lay its drawn splots again in the next portion.
  // A dab has fewer splots than copies where a copy's re-hit missed the surface.
  while (count > 0 && count < splots.size() && splots[count].dab == splots[count - 1].dab) ++count;
  for (size_t i = 0; i < count; ++i) {
    if (stickers) s.drawStickers(*this, splots, local, int32_t(i), int32_t(i));
    else drawSplots(splots, local, int32_t(i), int32_t(i), false);
    ++s.splotsDrawn;
    ++s_strokeStats.splots;
    // The next splot composites over the layer as this one leaves it: the composite's box is all
    // that changes in it.
    const bool boxed = strokeBoxUsable();
    float box[4];
    std::copy(s.dirtyBox, s.dirtyBox + 4, box);
    compositeStroke();
    resetBuffers(false);
    if (boxed) LayerPaintComposite::refreshBox(box);
    else LayerPaintComposite::refresh(true);
    cpr::Render::setOutput(&output);
    cpr::Render::setViewport({0, 0, w, h});
  }
  const size_t drawnDabs = count < splots.size() ? size_t(splots[count].dab) : newDabs.size();
  const auto drawnEnd = newDabs.begin() + std::ptrdiff_t(std::min(drawnDabs, newDabs.size()));
  committedDabs.insert(committedDabs.end(), newDabs.begin(), drawnEnd);
  newDabs.erase(newDabs.begin(), drawnEnd);
}

void Stroke::finish() {
  State& s = state();
  // Samples whose segments were not placed yet (a stroke fitted to the brush holds its first
  // moves back until the path goes on) still paint their dabs.
  if (points.size() >= 2 && s.strokeInProgress) processStroke(*this, false);
  while (!newDabs.empty()) {
    const int32_t budget = s.splotBudget;
    s.splotBudget = 50;
    const size_t before = newDabs.size();
    renderPortion();
    s.splotBudget = budget;
    if (newDabs.size() == before) break;  // nothing can be drawn (no output or no target)
  }
  const bool drawn = !committedDabs.empty();
  bool recorded = false;
  EffectPaint* effect = targetPaintEffect();
  if (drawn && effect && hasTarget() && !s.previewMode && isGlobal()) {
    PaintStrokeRecord record = PaintStrokeRecord::fromStroke(*this, eraseNow(), getPaintMaterial());
    record.seed = startSeed;
    effect->strokes.push_back(std::move(record));
    recorded = true;
  }
  const bool redraw = isGlobal() && s.bufferIndex == 1 && drawn;
  if (isGlobal()) {
    s.bufferIndex = 0;
    s.strokeInProgress = false;
    forgetFootprintKey();
  }
  if (redraw && hasTarget()) {
    // Laid one splot at a time, the full-resolution splots would go over the undersampled ones.
    if (singleSplotStroke()) restoreStrokeStart();
    resetBuffers(true);
    newDabs.insert(newDabs.begin(), committedDabs.begin(), committedDabs.end());
    committedDabs.clear();
    const size_t before = s_strokeStats.splots;
    while (!newDabs.empty()) {
      const size_t pending = newDabs.size();
      renderPortion();
      if (newDabs.size() == pending) break;
    }
    s_strokeStats.splots = before;
    // The full-resolution stroke replaces the undersampled one in the layer.
    compositeStroke();
  }
  if (isGlobal()) {
    s.lastStroke.samples = history.size() + points.size();
    s.lastStroke.dabs = committedDabs.size();
    s.lastStroke.dabList = committedDabs;
    s.lastStroke.splots = s_strokeStats.splots;
    s.lastStroke.recorded = recorded;
    s_strokeStats = StrokeStats();
  }
  seed = startSeed;
  reset();
  if (isGlobal()) {
    // The next stroke rolls on from where this one's seed left off.
    startSeed = seed = savedSeed = nextPaintRandomState(startSeed);
    reset();
  }
  LayerPaintComposite::refresh(true);
  if (s.profiling && isGlobal()) {
    s.profileReport.clear();
    char line[256];
    std::snprintf(line, sizeof(line), "---- PROFILE REPORT (average times over %d frames) ----", int(s.profile.frames));
    s.profileReport.push_back(line);
    const double frames = std::max(1u, s.profile.frames);
    double total = 0.0;
    for (const Profile::Zone& zone : s.profile.zones) total += zone.cpuSeconds;
    auto pad = [](const std::string& p_name) {
      std::string name = p_name.substr(0, 31);
      name.resize(31, ' ');
      return name;
    };
    std::snprintf(line, sizeof(line), "%sCPU=%.2fms\tGPU=%.2fms", pad("Paint Frame").c_str(), total / frames * 1000.0,
                  0.0);
    s.profileReport.push_back(line);
    for (const Profile::Zone& zone : s.profile.zones) {
      std::snprintf(line, sizeof(line), "  %sCPU=%.2fms\tGPU=%.2fms", pad(zone.name).c_str(),
                    zone.cpuSeconds / frames * 1000.0, 0.0);
      s.profileReport.push_back(line);
    }
    for (const std::string& text : s.profileReport) logInfo("%s", text.c_str());
    s.profile = Profile();
  }
}

// ---- lifecycle ---------------------------------------------------------------------------

void beginStroke(Stroke& r_stroke, const BrushSettings& p_brush) {
  State& s = state();
  if (!hasTarget()) return;
  // A running stroke ends (and is recorded) with its own brush before this one takes the new one.
  if (r_stroke.isGlobal() && s.strokeInProgress) globalStroke().finish();
  r_stroke.brush = p_brush;
  s.bufferIndex = s.undersampling != 1 ? 1 : 0;
  s.strokeInProgress = true;
  resetStrokeBox();
  if (r_stroke.isGlobal()) stickerSolveRadii().clear();
  LayerPaintComposite::refresh(false);
  // A stroke fitted to the brush that is drawn again (Fade, a directional tip, undersampling)
  // goes back to the layer's stored content first: that is the layer as this stroke finds it.
  const BrushTip& tip = p_brush.tip;
  if (r_stroke.isGlobal() && singleSplotStroke() && (tip.usesFade() || tip.directional))
    if (EffectPaint* effect = targetPaintEffect()) effect->syncImages();
  r_stroke.restart();
  r_stroke.resetBuffers(true);
  if (s.commitHook && s.pendingUndoName.empty()) s.pendingUndoName = "Paint";
}

void processStroke(Stroke& r_stroke, bool p_drain) {
  State& s = state();
  if (!hasTarget()) return;
  const bool fade = r_stroke.brush.tip.usesFade();
  const bool fit = usesFitToBrush() && !s.previewMode;
  bool restart = fade;
  if (!fit) {
    if (r_stroke.history.size() <= 1 && !r_stroke.committedDabs.empty()) restart = true;
  }
  if (r_stroke.brush.tip.directional && r_stroke.committedDabs.size() < 5) restart = true;
  if (fit && restart && !r_stroke.committedDabs.empty()) restoreStrokeStart();
  // Fitted to the brush the layer is back as the stroke found it, so its coverage starts again too.
  if (restart) {
    r_stroke.resetBuffers(fit);
    // The dabs drawn so far are laid again from the start: their splots are no longer the stroke's.
    if (r_stroke.isGlobal()) s_strokeStats.splots = 0;
  }
  r_stroke.generateDabs(restart);
  if (!uvBoundsUsable()) return;
  r_stroke.renderPortion();
  if (p_drain) {
    while (!r_stroke.newDabs.empty()) {
      const int32_t budget = s.splotBudget;
      s.splotBudget = 50;
      const size_t before = r_stroke.newDabs.size();
      r_stroke.renderPortion();
      s.splotBudget = budget;
      if (r_stroke.newDabs.size() == before) break;
    }
  }
  if (!fit) compositeStroke();
}

void endStrokeAndCommit() {
  State& s = state();
  if (!s.strokeInProgress || s.previewMode) return;
  globalStroke().finish();
  if (s.commitHook) s.commitHook(s.pendingUndoName.empty() ? "Paint" : s.pendingUndoName.c_str());
  s.pendingUndoName.clear();
}

void updateFrame() {
  State& s = state();
  if (s.compositeReinit && s.compositeWanted) {
    LayerPaintComposite::setKeepAlive(true);
    LayerPaintComposite::refresh(true);
    s.compositeReinit = false;
  }
  if (s.compositeWanted && !s.compositeActive) {
    LayerPaintComposite::setKeepAlive(true);
    LayerPaintComposite::refresh(false);
    s.compositeActive = true;
  } else if (!s.compositeWanted && s.compositeActive) {
    LayerPaintComposite::setKeepAlive(false);
    LayerPaintComposite::update();
    s.compositeActive = false;
  }
  LayerPaintComposite::update();
  if (s.paintingRequested != s.resourcesAllocated) {
    // A target whose layer has just left its project (deleted, or taken back by an undo) paints
    // nowhere: it gets no buffers, and the Layers window points the painter at the project's
    // selection later in this frame.
    if (!s.paintingRequested) releaseBuffers();
    else if (!s.targetEffect || getTargetProject()) allocateBuffers();
  }
  if (!hasTarget()) return;
  Stroke& stroke = globalStroke();
  if (stroke.brush.projection.mode != PROJECTION_UV && !s.previewMode && s.paintMeshes.empty()) {
    s.paintMeshesKnown = false;
    refreshPaintMeshes();
  }
  if (usesFitToBrush() && !s.previewMode && s.strokeInProgress && s.framesSinceSample != 0 && !stroke.newDabs.empty())
    stroke.renderPortion();
  if (s.strokeInProgress && s.framesSinceSample == 1 && !s.previewMode && stroke.points.size() == 3 &&
      stroke.newDabs.empty()) {
    const StrokePoint extra = interpolateStrokePoint(stroke.points[1], stroke.points[2], 0.95f);
    stroke.insertPoint(2, extra);
    processStroke(stroke, false);
  }
  // Size space Screen: the size unit follows the distance from the camera to the surface under
  // the cursor, so that the brush keeps its size on screen however near the model is.
  if (s.viewFromCamera && getBrushSettings().projection.sizeSpace == SIZE_SCREEN && s.pickedSubMesh) {
    matrix camera = s.view;
    invertAffineMatrix(camera);
    const Vector4& at = s.cursorSample.position;
    const float dx = at.x - camera.m[12], dy = at.y - camera.m[13], dz = at.z - camera.m[14];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float c = s.texelScale * pixelModeFactor();
    if (std::isfinite(d) && c > 0.0f && std::isfinite(c)) s.screenSizeFactor = std::clamp(d / c, 0.0001f, 100000.0f);
  }
  ++s.framesSinceSample;
  // The view the stencil is seen from: the active view's matrices of this frame.
  matrix projection, view;
  float aspect = 0.0f;
  const int source =
      paintSurfaceContext().activeViewMatrices ? paintSurfaceContext().activeViewMatrices(projection, view, aspect) : 0;
  if (source != 0) {
    s.projection = projection;
    s.view = view;
    s.viewFromCamera = source == 1;
  }
  if (source == 2) {
    s.canvasStencil = multiplyMatrix(projection, view);
    s.canvasAspect = aspect;
  }
  if (!s.strokeInProgress) {
    int32_t factor = 1;
    if (s.currentBrush.tip.usesFade()) {
      if (LayerProject* project = getTargetProject()) factor = std::clamp(project->mapOptions.previewUndersample, 1, 16);
    }
    s.undersampling = factor;
  }
  const double now = clockSeconds();
  if (s.budgetTime >= 0.0 && s.strokeInProgress) {
    const double dt = now - s.budgetTime;
    const int32_t drawn = s.splotsDrawn - s.budgetSplots;
    if (drawn > 0 && dt > 0.001) {
      s.perSplotTime = float(s.perSplotTime + (dt / drawn - s.perSplotTime) * 0.1);
      const double budget = 0.15 / std::max(1e-9, double(s.perSplotTime));
      s.splotBudget = int32_t(std::clamp(budget, 2.0, 1000.0));
    }
  }
  s.budgetSplots = s.splotsDrawn;
  s.budgetTime = now;
}

void clearEffectStrokes() {
  EffectPaint* effect = targetPaintEffect();
  LayerProject* project = getTargetProject();
  if (!effect || !project) return;
  // Every channel the strokes painted starts again from nothing.
  const uint32_t mask = isMaskEffect(effect) ? 1u : paintChannelMask();
  for (int c = 0; c < 24; ++c)
    if (mask & (1u << c)) effect->clearChannelTexture(c, true);
  LayerPaintComposite::refresh(true);
  effect->strokes.clear();
}

void replayStrokes() {
  State& s = state();
  EffectPaint* effect = targetPaintEffect();
  if (!hasTarget() || !effect) return;
  std::vector<PaintStrokeRecord> strokes = effect->strokes;
  clearEffectStrokes();
  effect->strokes = strokes;
  if (strokes.empty()) return;
  const BrushSettings ref = strokes.back().brush;
  const BrushSettings cur = getBrushSettings();
  const bool view3D = s.view3D;
  Stroke& stroke = globalStroke();
  std::vector<PaintStrokeRecord> replayed;
  for (PaintStrokeRecord& record : strokes) {
    s.materialOverride = &record.material;
    s.view3D = record.vpStroke;
    s.replayErase = record.erase ? 1 : 0;
    BrushSettings brush = record.brush;
    brush.applyDelta(ref, cur);
    s.currentBrush = brush;
    stroke.brush = brush;
    stroke.startSeed = stroke.savedSeed = stroke.seed = record.seed;
    s.bufferIndex = 0;
    s.strokeInProgress = true;
    resetStrokeBox();
    stroke.restart();
    stroke.resetBuffers(true);
    if (!record.points.empty()) stroke.addSample(record.points.front());
    for (const StrokePoint& point : record.points) stroke.addSample(point);
    LayerPaintComposite::refresh(true);
    processStroke(stroke, true);
    while (!stroke.newDabs.empty()) {
      const size_t before = stroke.newDabs.size();
      const int32_t budget = s.splotBudget;
      s.splotBudget = 50;
      stroke.renderPortion();
      s.splotBudget = budget;
      if (stroke.newDabs.size() == before) break;
    }
    compositeStroke();
    s.strokeInProgress = false;
    stroke.seed = stroke.startSeed;
    stroke.reset();
    LayerPaintComposite::refresh(true);
    s.materialOverride = nullptr;
    s.replayErase = -1;
  }
  // The records stay as they were painted.
  effect->strokes = strokes;
  LayerPaintComposite::refresh(true);
  stroke.reset();
  s.view3D = view3D;
}

void compositeActiveEffect(uint32_t p_channelMask) {
  State& s = state();
  if (s.strokeInProgress || !hasTarget()) return;
  LayerProject* project = getTargetProject();
  LayerPaintCompositeRequest request;
  request.compositeEffect = s.targetEffect.get();
  request.channelMask = p_channelMask;
  request.mode = 2;
  request.stroke = project && project->selectionTexture ? &project->selectionTexture->texture() : nullptr;
  LayerPaintComposite::render(request);
  LayerPaintComposite::refresh(true);
}

bool eraseSelection(uint32_t p_channelMask) {
  State& s = state();
  const uint32_t channels = p_channelMask & 0xFFFFFFu;
  EffectPaint* paint = targetPaintEffect();
  if (s.strokeInProgress || !channels || !paint || !hasTarget()) return false;
  if (LayerPaintComposite::currentEffect() != paint || !LayerPaintComposite::hasTarget()) return false;
  if (!(LayerPaintComposite::activeChannels() & channels)) return false;
  // The channels as they are now become the base the erase draws from.
  LayerPaintComposite::refresh(true);
  compositeActiveEffect(channels);
  setPendingActionNameIfNone("Erase Selection");
  if (s.commitHook) s.commitHook("Erase Selection");
  return true;
}

// ---- input -------------------------------------------------------------------------------

namespace {

StrokePoint sampleFrom(const PaintSample& p_surface, const CanvasInputParams& p_params) {
  StrokePoint sample;
  static_cast<PaintSample&>(sample) = p_surface;
  sample.pressure = std::isfinite(p_params.pressure) ? p_params.pressure : 1.0f;
  const float tilt = std::sqrt(p_params.tiltX * p_params.tiltX + p_params.tiltY * p_params.tiltY);
  sample.tilt = std::isfinite(tilt) ? std::max(0.0f, 1.0f - tilt) : 1.0f;
  sample.fade = 0.0f;
  return sample;
}

bool finiteParams(const CanvasInputParams& p_params) {
  return std::isfinite(p_params.canvasU) && std::isfinite(p_params.canvasV) && std::isfinite(p_params.pressure) &&
         std::isfinite(p_params.tiltX) && std::isfinite(p_params.tiltY);
}

// The surface under a canvas point: the paint meshes' sample at that UV, or (off every UV
// island) a flat sample at the UV itself.
PaintSample canvasSample(const CanvasInputParams& p_params) {
  PaintSample sample = initPaintSample();
  const Vector4 uv = {p_params.canvasU, p_params.canvasV, 0, 0};
  State& s = state();
  if (sampleAtUV(uv, sample, globalStroke().brush)) {
    s.cursorOnSurface = true;
  } else {
    sample = initPaintSample();
    sample.position = {p_params.canvasU, p_params.canvasV, 0, 1};
    sample.frame.m[12] = p_params.canvasU;
    sample.frame.m[13] = p_params.canvasV;
  }
  sample.uv = uv;
  return sample;
}

// The paint meshes' surface at a canvas point's UV; false off every UV island.
bool canvasSurfaceHit(const CanvasInputParams& p_params, const BrushSettings& p_brush, PaintSample& r_hit) {
  r_hit = initPaintSample();
  return sampleAtUV({p_params.canvasU, p_params.canvasV, 0, 0}, r_hit, p_brush) && r_hit.subMesh;
}

}  // namespace

void onCanvasPress(const CanvasInputParams& p_params) {
  State& s = state();
  if (p_params.skip || !s.resourcesAllocated || !finiteParams(p_params)) return;
  s.view3D = false;
  s.buttonErase = p_params.buttons == 2;
  const BrushSettings brush = getBrushSettings();
  if (brush.projection.mode != PROJECTION_UV) {
    // The other alignments paint on the surface that the canvas point's UV lies on.
    PaintSample hit;
    s.cursorOnSurface = canvasSurfaceHit(p_params, brush, hit);
    if (s.cursorOnSurface) surfaceStrokeBegin(p_params, hit, false);
    return;
  }
  beginStroke(globalStroke(), brush);
  if (!s.strokeInProgress) return;
  globalStroke().addSample(sampleFrom(canvasSample(p_params), p_params));
  processStroke(globalStroke(), false);
}

void onCanvasDrag(const CanvasInputParams& p_params, bool p_noProcess) {
  State& s = state();
  if (!s.targetEffect || !s.strokeInProgress || p_params.skip || !s.resourcesAllocated || !finiteParams(p_params)) return;
  s.view3D = false;
  s.buttonErase = p_params.buttons == 2;
  Stroke& stroke = globalStroke();
  if (stroke.brush.projection.mode != PROJECTION_UV) {
    PaintSample hit;
    if (canvasSurfaceHit(p_params, stroke.brush, hit)) surfaceStrokeDrag(p_params, hit, p_noProcess, false);
    return;
  }
  const StrokePoint sample = sampleFrom(canvasSample(p_params), p_params);
  if (!stroke.points.empty()) {
    const Vector4& last = stroke.points.back().uv;
    if (std::hypot(sample.uv.x - last.x, sample.uv.y - last.y) <= 1e-5f) return;
  }
  stroke.addSample(sample);
  if (usesFitToBrush() && !s.previewMode && stroke.points.size() <= 2) return;
  if (!p_noProcess) processStroke(stroke, false);
}

void beginSurfaceStroke(const CanvasInputParams& p_params, const PaintSample& p_hit) {
  surfaceStrokeBegin(p_params, p_hit, true);
}

void surfaceStrokeBegin(const CanvasInputParams& p_params, const PaintSample& p_hit, bool p_view3D) {
  State& s = state();
  if (!s.resourcesAllocated || !finiteParams(p_params) || !p_hit.subMesh) return;
  s.buttonErase = p_params.buttons == 2;
  s.cursorOnSurface = true;
  s.view3D = p_view3D;
  beginStroke(globalStroke(), getBrushSettings());
  if (!s.strokeInProgress) return;
  globalStroke().addSample(sampleFrom(p_hit, p_params));
  processStroke(globalStroke(), false);
}

void onSurfaceDrag(const CanvasInputParams& p_params, const PaintSample& p_hit, bool p_noProcess) {
  surfaceStrokeDrag(p_params, p_hit, p_noProcess, true);
}

void surfaceStrokeDrag(const CanvasInputParams& p_params, const PaintSample& p_hit, bool p_noProcess, bool p_view3D) {
  State& s = state();
  if (!s.strokeInProgress || !s.resourcesAllocated || !finiteParams(p_params) || !p_hit.subMesh) return;
  if (s.profiling) ++s.profile.frames;
  ZoneTimer frame("Paint Frame");
  s.buttonErase = p_params.buttons == 2;
  s.view3D = p_view3D;
  Stroke& stroke = globalStroke();
  const StrokePoint sample = sampleFrom(p_hit, p_params);
  const float t = stroke.points.empty() ? 0.0f : distance3(sample.position, stroke.points.back().position);
  const BrushProjection& projection = stroke.brush.projection;
  const float u = (projection.sizeSpace == SIZE_SCREEN && projection.mode == PROJECTION_SCREEN) ? 1e-5f
                                                                                               : s.texelScale * 1.25e-6f;
  if (!stroke.points.empty() && !(t > u)) return;
  bool hold = false;
  if (usesFitToBrush() && !s.previewMode) {
    if (stroke.points.size() == 1) hold = true;
    else if (stroke.points.size() == 2)
      stroke.insertPoint(1, interpolateStrokePoint(stroke.points[0], stroke.points[1], 0.01f));
  }
  stroke.addSample(sample);
  if (!hold && !p_noProcess) processStroke(stroke, false);
}

void onRelease() {
  State& s = state();
  if (s.resourcesAllocated) endStrokeAndCommit();
  s.view3D = false;
}

void pickAtCursor(const CanvasInputParams& p_params, const PaintSample* p_hit) {
  State& s = state();
  if (!s.resourcesAllocated || !finiteParams(p_params)) return;
  PaintSample sample = initPaintSample();
  sample.uv = {p_params.canvasU, p_params.canvasV, 0, 0};
  bool hit = false;
  if (p_hit) {
    sample = *p_hit;
    hit = p_hit->subMesh != nullptr;
  } else {
    hit = sampleAtUV(sample.uv, sample, getBrushSettings());
    if (!hit) sample.subMesh = nullptr;
  }
  s.cursorSample = sample;
  s.pickedSubMesh = hit ? sample.subMesh : nullptr;
  if (getBrushSettings().projection.mode != PROJECTION_UV) s.cursorOnSurface = hit;
}

// ---- splots ------------------------------------------------------------------------------

namespace {

// The world-space step of one texel along u and along v on a sub-mesh triangle (counted over the
// whole mesh) of a w x h texture; false where the triangle has no extent in texture space.
bool texelAxes(SubMeshSceneObject* p_subMesh, int32_t p_triangle, uint32_t p_width, uint32_t p_height, Vector4& r_x,
               Vector4& r_y) {
  MeshSceneObject* object = p_subMesh && p_triangle >= 0 ? p_subMesh->getParentMesh() : nullptr;
  if (!object || !object->mesh) return false;
  const float* positions[3] = {};
  const float* texcoords[3] = {};
  if (!getMeshTrianglePointers(object->mesh, uint32_t(p_triangle), positions, texcoords) || !texcoords[0] ||
      !texcoords[1] || !texcoords[2])
    return false;
  const matrix world = p_subMesh->getWorldTransform();
  Vector4 corner[3];
  for (int k = 0; k < 3; ++k) corner[k] = transformPoint4(world, {positions[k][0], positions[k][1], positions[k][2], 1});
  const Vector4 e1 = sub(corner[1], corner[0]), e2 = sub(corner[2], corner[0]);
  const float du1 = texcoords[1][0] - texcoords[0][0], dv1 = texcoords[1][1] - texcoords[0][1];
  const float du2 = texcoords[2][0] - texcoords[0][0], dv2 = texcoords[2][1] - texcoords[0][1];
  const float det = du1 * dv2 - du2 * dv1;
  if (!(std::fabs(det) > 1e-12f)) return false;
  r_x = mul(sub(mul(e1, dv2), mul(e2, dv1)), 1.0f / (det * float(std::max(1u, p_width))));
  r_y = mul(sub(mul(e2, du1), mul(e1, du2)), 1.0f / (det * float(std::max(1u, p_height))));
  return finite3(r_x) && finite3(r_y);
}

// For a symmetry copy painted in texture space: the turn, or the turn and flip, that takes the
// copy's dab space (texel offsets about its centre) into the source dab's, so the copy's tip
// shows the mirrored or rotated orientation on the surface instead of the source's. Only the
// orientation is taken (the nearest rotation or reflection): the copy keeps its round size in
// texels. The identity when either side has no texture-space frame.
matrix copyTexelTurn(SubMeshSceneObject* p_sourceMesh, int32_t p_sourceTriangle, SubMeshSceneObject* p_copyMesh,
                     int32_t p_copyTriangle, const matrix& p_inverseCopy, uint32_t p_width, uint32_t p_height) {
  matrix turn = matrix::identity();
  Vector4 sx, sy, cx, cy;
  if (!texelAxes(p_sourceMesh, p_sourceTriangle, p_width, p_height, sx, sy) ||
      !texelAxes(p_copyMesh, p_copyTriangle, p_width, p_height, cx, cy))
    return turn;
  const float g00 = dot(sx, sx), g01 = dot(sx, sy), g11 = dot(sy, sy);
  const float gd = g00 * g11 - g01 * g01;
  if (!(gd > 0.0f) || !std::isfinite(gd)) return turn;
  // Each copy texel axis taken back through the copy's transform, in source texel axes.
  float l[2][2];
  const Vector4 axes[2] = {cx, cy};
  for (int c = 0; c < 2; ++c) {
    const Vector4 back = transformDirection4(p_inverseCopy, axes[c]);
    const float bx = dot(back, sx), by = dot(back, sy);
    l[0][c] = (g11 * bx - g01 * by) / gd;
    l[1][c] = (g00 * by - g01 * bx) / gd;
  }
  const float det = l[0][0] * l[1][1] - l[0][1] * l[1][0];
  float a = 0.0f, b = 0.0f;
  if (det > 0.0f) {
    a = l[0][0] + l[1][1];
    b = l[1][0] - l[0][1];
  } else if (det < 0.0f) {
    a = l[0][0] - l[1][1];
    b = l[1][0] + l[0][1];
  }
  const float n = std::sqrt(a * a + b * b);
  if (!(n > 1e-6f) || !std::isfinite(n)) return turn;
  a /= n;
  b /= n;
  // Stored by columns: element (row r, column c) at m[4c + r].
  turn.m[0] = a;
  turn.m[1] = b;
  turn.m[4] = det > 0.0f ? -b : b;
  turn.m[5] = det > 0.0f ? a : -a;
  return turn;
}

}  // namespace


std::vector<Splot> buildSplots(Stroke& r_stroke, bool p_firstPortion, float p_aspect) {
  const State& s = state();
  const BrushSettings& brush = r_stroke.brush;
  uint32_t w = 1, h = 1;
  const cpr::Texture* flow = flowBuffer(r_stroke.isGlobal() ? s.bufferIndex : 0);
  if (!s.previewMode && flow && flow->valid()) {
    w = flow->getDesc().width;
    h = flow->getDesc().height;
  } else {
    const cpr::Rect& viewport = cpr::Render::getViewport();
    w = uint32_t(std::max(1, viewport.width));
    h = uint32_t(std::max(1, viewport.height));
  }
  // Pixels per path unit. Pixel mode's texel-sized unit belongs to the dabs' sizes, so the
  // conversion takes the unit without it: a pixel-mode Size is a width in texels. A path on the
  // texture is measured in its height (its across distances scaled by the aspect, as spacing
  // and scatter are), so its dabs are too: on a texture that is not square the dabs keep their
  // spacing to their size and a pixel-mode Size stays a width in texels.
  const float unit = worldSizeUnit();
  const bool uv = brush.projection.mode == PROJECTION_UV || s.previewMode;
  const float k = (uv ? float(h) : std::sqrt(float(w) * float(h))) * 0.001f / unit;
  // Screen mode: footprints laid out on the view, round on screen. The brush-space projection is
  // the captured one with its x scale made equal to its y scale.
  const bool screenMode = !s.previewMode && brush.projection.mode == PROJECTION_SCREEN &&
                          brush.projection.sizeSpace == SIZE_SCREEN;
  matrix placement = matrix::identity();
  if (screenMode) {
    placement = s.projection;
    if (placement.m[0] > 0.01f && placement.m[5] > 0.01f) placement.m[0] = placement.m[5];
  }
  const matrix stencilBase = s.view3D ? multiplyMatrix(s.projection, s.view) : s.canvasStencil;
  auto toScreen = [&](const Vector4& p_position, float* r_xy) {
    const matrix pv = multiplyMatrix(placement, s.view);
    const float x = pv.m[0] * p_position.x + pv.m[4] * p_position.y + pv.m[8] * p_position.z + pv.m[12];
    const float y = pv.m[1] * p_position.x + pv.m[5] * p_position.y + pv.m[9] * p_position.z + pv.m[13];
    const float w = pv.m[3] * p_position.x + pv.m[7] * p_position.y + pv.m[11] * p_position.z + pv.m[15];
    const float safe = std::fabs(w) > 1e-12f ? w : 1e-12f;
    r_xy[0] = x / safe;
    r_xy[1] = y / safe;
  };
  std::vector<matrix> copyStencils;
  const int32_t seedBase = int32_t(r_stroke.startSeed % 1000u) + int32_t(r_stroke.committedDabs.size());
  int32_t seed = seedBase;

  // Each dab with its symmetry copies.
  std::vector<PaintDab> dabs;
  std::vector<matrix> stencils;
  std::vector<int32_t> sources;  // the pending dab of each, copies whose re-hit misses left out
  std::vector<matrix> turns;     // into the source's dab space, for copies placed in texture space
  std::vector<matrix> symmetryTransforms;
  std::vector<Vector4> stickerAxes;  // the sticker's s axis of each (world space)
  const int32_t copies = (brush.symmetry.enabled && !s.previewMode) ? std::max(1, brush.symmetry.copyCount()) : 1;
  for (const PaintDab& dab : r_stroke.newDabs) {
    const int32_t source = int32_t(&dab - r_stroke.newDabs.data());
    dabs.push_back(dab);
    stencils.push_back(stencilBase);
    sources.push_back(source);
    turns.push_back(matrix::identity());
    symmetryTransforms.push_back(matrix::identity());
    stickerAxes.push_back(row(dab.frame, 0));
    // The triangle under the source in texture space, against which its copies are turned.
    PaintSample sourceSample;
    const bool sourceFound = uv && copies > 1 && sampleAtUV(dab.uv, sourceSample, brush);
    for (int32_t c = 1; c < copies; ++c) {
      const matrix transform = brush.symmetry.copyTransform(c);
      matrix inverse = transform;
      const bool invertible = invertMatrix(inverse);
      // Painted in a 3D view, each copy sees the stencil from the mirrored or turned view.
      matrix copyStencil = stencilBase;
      if (s.view3D && invertible) copyStencil = multiplyMatrix(stencilBase, inverse);
      matrix turn = matrix::identity();
      PaintDab copy = dab;
      copy.frame = multiplyMatrix(transform, dab.frame);
      auto rotate = [&](const Vector4& v) {
        return Vector4{transform.m[0] * v.x + transform.m[4] * v.y + transform.m[8] * v.z,
                       transform.m[1] * v.x + transform.m[5] * v.y + transform.m[9] * v.z,
                       transform.m[2] * v.x + transform.m[6] * v.y + transform.m[10] * v.z, v.w};
      };
      copy.refNormal = rotate(dab.refNormal);
      copy.fromPrevious = rotate(dab.fromPrevious);
      const Vector4 stickerAxis = rotate(row(dab.frame, 0));
      if (uv) {
        // Re-hit the surface under the mirrored point along its mirrored normal.
        const Vector4 position = row(copy.frame, 3);
        Vector4 normal = normalized(row(copy.frame, 2));
        const Vector4 origin = {position.x + normal.x * 0.05f, position.y + normal.y * 0.05f,
                                position.z + normal.z * 0.05f, 1};
        const PaintSample hit = sampleNearRay(paintSubMeshes(), origin, {-normal.x, -normal.y, -normal.z, 0});
        if (!hit.subMesh) continue;
        copy.uv = hit.uv;
        copy.frame = hit.frame;
        copy.subMesh = hit.subMesh;
        copy.triangle = hit.triangle;
        copy.refNormal = hit.refNormal;
        if (sourceFound && invertible)
          turn = copyTexelTurn(sourceSample.subMesh, sourceSample.triangle, hit.subMesh, hit.triangle, inverse, w, h);
      }
      dabs.push_back(copy);
      stencils.push_back(copyStencil);
      sources.push_back(source);
      turns.push_back(turn);
      symmetryTransforms.push_back(transform);
      stickerAxes.push_back(stickerAxis);
    }
  }

  std::vector<Splot> splots;
  splots.reserve(dabs.size());
  const bool firstOfStroke = p_firstPortion && !s.previewMode && r_stroke.history.empty() && r_stroke.newDabs.size() == 1;
  for (size_t d = 0; d < dabs.size(); ++d) {
    const PaintDab& dab = dabs[d];
    Splot splot;
    splot.radius = dab.radius * k;
    splot.stencilMatrix = stencils[d];
    splot.placementMatrix = screenMode ? placement : matrix::identity();
    if (screenMode) {
      // Into the unit footprint from the view: around the dab's screen point, twice its radius
      // across (the view's height spans 2), turned and squeezed as the tip asks.
      float xy[2];
      toScreen(row(dab.frame, 3), xy);
      splot.brushMatrix = s.view;
      const float across = std::max(2.0f * dab.radius, 1e-6f);
      matrix move = matrix::identity();
      move.m[0] = move.m[5] = 1.0f / across;
      move.m[12] = -xy[0] / across;
      move.m[13] = -xy[1] / across;
      splot.postTransform = multiplyMatrix(footprintTransform(dab.angle, brush.tip.tipAspect(), dab.squish), move);
    } else if (uv) {
      // Dab space: texel offsets from the centre in units of the radius in texels, so the
      // footprint is round on the texture whatever its shape.
      const float radius = std::max(splot.radius, 1e-6f);
      matrix m = matrix::identity();
      m.m[0] = float(w) / radius;
      m.m[5] = float(h) / radius;
      m.m[12] = -dab.uv.x * float(w) / radius;
      m.m[13] = -dab.uv.y * float(h) / radius;
      splot.brushMatrix = m;
      (void)p_aspect;
    } else {
      matrix frame = scaledFrame(dab.frame, dab.radius, dab.radius, dab.radius);
      if (!invertMatrix(frame)) frame = matrix::identity();
      splot.brushMatrix = frame;
    }
    if (!screenMode)
      splot.postTransform = multiplyMatrix(footprintTransform(dab.angle, brush.tip.tipAspect(), dab.squish), turns[d]);
    if (brush.projection.mode == PROJECTION_STICKER && !uv) {
      // Stickers: the brush matrix is the inverse of the dab's turn and tip shape, and the
      // radius stays in path units (the sticker's half size on the surface).
      matrix m = footprintTransform(-dab.angle, 1.0f, 1.0f);
      const float aspect = brush.tip.tipAspect();
      if (aspect > 1.0f) {
        for (int c = 0; c < 4; ++c) m.m[4 * c + 1] *= dab.squish / aspect;
      } else {
        for (int c = 0; c < 4; ++c) m.m[4 * c] *= aspect;
        for (int c = 0; c < 4; ++c) m.m[4 * c + 1] *= dab.squish;
      }
      if (!invertMatrix(m)) m = matrix::identity();
      splot.brushMatrix = m;
      splot.radius = dab.radius;
    }
    splot.flow = dab.flow;
    splot.opacity = dab.opacity;
    splot.hardness = dab.hardness;
    splot.warp = dab.warp;
    splot.frame = dab.textureFrame;
    splot.seed = seed++;
    splot.subMesh = dab.subMesh;
    splot.triangle = dab.triangle;
    splot.refNormal = dab.refNormal;
    splot.dab = sources[d];
    splot.symmetryTransform = symmetryTransforms[d];
    splot.stickerAxis[0] = stickerAxes[d].x;
    splot.stickerAxis[1] = stickerAxes[d].y;
    splot.stickerAxis[2] = stickerAxes[d].z;
    const Vector4 n = row(dab.frame, 2), p = row(dab.frame, 3);
    splot.surfaceNormal[0] = n.x;
    splot.surfaceNormal[1] = n.y;
    splot.surfaceNormal[2] = n.z;
    splot.surfacePosition[0] = p.x;
    splot.surfacePosition[1] = p.y;
    splot.surfacePosition[2] = p.z;
    if (brush.tip.adaptiveFlow && !firstOfStroke) {
      const float C = std::max(0.001f, screenMode ? 2.0f * dab.radius : dab.radius);
      float step = std::sqrt(dab.fromPrevious.x * dab.fromPrevious.x + dab.fromPrevious.y * dab.fromPrevious.y +
                             dab.fromPrevious.z * dab.fromPrevious.z);
      if (step <= 1e-5f) {
        const float spacing = brush.tip.param(BRUSH_SPACING).value;
        step = splot.radius * spacing * 2.0f;
      }
      if (step < 2.0f * C) {
        const float overlap =
            2.0f * C * C * std::acos(step / (2.0f * C)) - (step / 2.0f) * std::sqrt(4.0f * C * C - step * step);
        const float K = std::max(1e-6f, 3.14159f * C * C);
        if (std::isfinite(overlap)) splot.flow *= std::min((K - overlap) / K * 5.0f, 1.0f);
      }
    }
    splots.push_back(splot);
  }
  return splots;
}

std::vector<int32_t> splotBatches(const std::vector<Splot>& p_splots, int32_t p_limit) {
  std::vector<int32_t> sizes;
  const int32_t n = int32_t(p_splots.size());
  const int32_t limit = std::max(1, p_limit);
  int32_t i = 0;
  while (i < n) {
    int32_t size = 0;
    for (;;) {
      ++size;
      const int32_t index = i + size - 1;
      if (size >= limit || index + 1 >= n) break;
      if (p_splots[size_t(index) + 1].subMesh != p_splots[size_t(index)].subMesh) break;
      if (n - (index + 1) == 1 && size % 2 == 1) break;
    }
    sizes.push_back(size);
    i += size;
  }
  return sizes;
}

void bindBrushUniforms(const BrushSettings& p_brush, uint32_t p_flags) {
  const State& s = state();
  PainterGpu& g = gpu();
  const cpr::Texture* flow = flowBuffer(s.bufferIndex);
  const float fw = flow && flow->valid() ? float(flow->getDesc().width) : 1.0f;
  const float fh = flow && flow->valid() ? float(flow->getDesc().height) : 1.0f;
  cpr::Render::setFloat("uAspect", fw / fh);
  if (p_flags & PAINT_USE_FALLOFF) {
    cpr::Render::setFloat("uMaxAngle", std::cos(p_brush.projection.maxAngle * 3.14159f / 180.0f));
    cpr::Render::setFloat("uFalloffAmount", p_brush.projection.falloff);
    LayerProject* project = getTargetProject();
    TextureResource* normalMap = project ? project->inputMapTexture(2) : nullptr;
    if (normalMap) cpr::Render::setTexture("tTSNormalMap", &normalMap->texture());
    else if (g.flatNormal) cpr::Render::setTexture("tTSNormalMap", &g.flatNormal->texture());
  }
  cpr::Render::setFloat("uFlip", cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f);
  const bool lookup = p_brush.projection.mode != PROJECTION_UV && p_brush.projection.mode != PROJECTION_STICKER &&
                      (p_brush.projection.occlusion || p_brush.projection.distortionCompensation);
  cpr::Render::setFloat("uUseLookup", lookup && p_brush.projection.distortionCompensation ? 1.0f : 0.0f);
  if (p_brush.tip.tipTexture && p_brush.tip.tipTexture->texture().valid())
    cpr::Render::setTexture("tBrushTex", &p_brush.tip.tipTexture->texture());
  else if (g.white)
    cpr::Render::setTexture("tBrushTex", &g.white->texture());
  cpr::Render::setFloat("uOverlayMode", 0.0f);
  const float zero[4] = {0, 0, 0, 0};
  cpr::Render::setVec4Array("uOverlayColor", zero, 1);
  cpr::Render::setFloat("uOutput3D", 0.0f);
  cpr::Render::setFloat("uFake2D", 0.0f);
  cpr::Render::setFloat("uUVStencil", s.view3D ? 0.0f : 1.0f);
  const bool animated = getPaintMaterial().projector.useSpriteSheet;
  cpr::Render::setFloat("uMaterialFrameCount", animated ? float(std::max(1, p_brush.tip.texFrames)) : 1.0f);
  const cpr::Texture* tip = p_brush.tip.tipTexture ? &p_brush.tip.tipTexture->texture() : nullptr;
  const bool sheet = tip && tip->valid() && tip->getDesc().width > 1 && tip->getDesc().height > 1;
  cpr::Render::setFloat("uBrushFrameCount", sheet ? float(std::max(1, p_brush.tip.texFrames)) : 1.0f);
  const int32_t size[2] = {int32_t(fw), int32_t(fh)};
  cpr::Render::setInt2Array("uTargetSize", size, 1);
  cpr::Render::setFloat("uNoiseSeed", float(globalStroke().startSeed % 1000u));
  const matrix identity = matrix::identity();
  cpr::Render::setMatrix("uViewProjectionMatrix", identity.m);
  cpr::Render::setFloat("uTipContrast", p_brush.tip.texContrast);
  cpr::Render::setFloat("uStickerMode", 0.0f);
}

namespace {

// The texels a batch of surface splots can paint, in target texels (x0, y0, x1, y1; empty when
// x0 > x1), in every UV tile the draw lays the sub-mesh out from. The vertex stage works each
// splot's footprint point out per vertex and the fragment stage interpolates it (and the world
// position for the footprint depth, or for screen-aligned footprints the point itself), so the
// paint of a triangle stays where the interpolated point lies in the footprint's reach. False
// when the meshes cannot be read here: the batch is then drawn over the whole target.
bool surfaceBatchBox(const std::vector<BatchFootprint>& p_footprints, bool p_screen,
                     const std::vector<SubMeshSceneObject*>& p_meshes, const SubMeshSceneObject* p_only,
                     float p_width, float p_height, float r_box[4]) {
  const State& s = state();
  r_box[0] = r_box[1] = 1e30f;
  r_box[2] = r_box[3] = -1e30f;
  for (const SubMeshSceneObject* sub : p_meshes) {
    if (p_only && sub != p_only) continue;
    MeshSceneObject* object = paintParentMesh(sub);
    if (!object) continue;
    if (!object->mesh) return false;
    const Mesh& mesh = *object->mesh;
    const float* positions = mesh.attribute(MESH_ATTR_POSITION);
    const float* uvs = mesh.attribute(MESH_ATTR_TEXCOORD0);
    const uint32_t ps = mesh.components(MESH_ATTR_POSITION), ts = mesh.components(MESH_ATTR_TEXCOORD0);
    if (!positions || !uvs || ps < 3 || ts < 2 || !mesh.indices()) return false;
    auto bounds = s.uvBounds.find(const_cast<SubMeshSceneObject*>(sub));
    if (bounds == s.uvBounds.end()) continue;  // the draw lays out no tile of it
    const Vector4& b = bounds->second;
    const int32_t u0 = int32_t(std::floor(b.x)), u1 = int32_t(std::ceil(b.z));
    const int32_t v0 = int32_t(std::floor(b.y)), v1 = int32_t(std::ceil(b.w));
    const SubMeshRange& range = sub->drawItem.currentRange;
    const uint32_t first = std::min(range.indexStart, mesh.numIndices());
    const uint32_t count = std::min(range.indexCount, mesh.numIndices() - first) / 3 * 3;
    const matrix model = object->getWorldTransform();
    const uint32_t* index = mesh.indices() + first;
    for (uint32_t t = 0; t < count; t += 3) {
      Vector4 world[3];
      const float* uv[3];
      for (int k = 0; k < 3; ++k) {
        const uint32_t v = index[t + uint32_t(k)];
        if (v >= mesh.numVertices()) return false;
        const float* p = positions + size_t(ps) * v;
        world[k] = transformPoint4(model, {p[0], p[1], p[2], 1.0f});
        uv[k] = uvs + size_t(ts) * v;
        if (!std::isfinite(uv[k][0]) || !std::isfinite(uv[k][1])) return false;
      }
      for (const BatchFootprint& f : p_footprints) {
        float box[4];
        if (!(p_screen ? screenTriangleBox(f, world, uv, box) : planarTriangleBox(f, world, uv, box))) continue;
        for (int32_t u = u0; u < u1 && u - u0 < 64; ++u)
          for (int32_t v = v0; v < v1 && v - v0 < 64; ++v) {
            const float x0 = std::max(0.0f, (box[0] - float(u)) * p_width);
            const float x1 = std::min(p_width, (box[2] - float(u)) * p_width);
            const float y0 = std::max(0.0f, (box[1] - float(v)) * p_height);
            const float y1 = std::min(p_height, (box[3] - float(v)) * p_height);
            if (x0 > x1 || y0 > y1) continue;
            r_box[0] = std::min(r_box[0], x0);
            r_box[1] = std::min(r_box[1], y0);
            r_box[2] = std::max(r_box[2], x1);
            r_box[3] = std::max(r_box[3], y1);
          }
      }
    }
  }
  return true;
}

}  // namespace

void drawSplots(const std::vector<Splot>& p_splots, const BrushSettings& p_brush, int32_t p_first, int32_t p_last,
                bool p_scissor) {
  const State& s = state();
  if (p_splots.empty()) return;
  const int32_t n = int32_t(p_splots.size());
  if (p_last < 0 || p_last >= n) p_last = n - 1;
  if (p_first < 0 || p_first > p_last) return;
  makeStates();
  PainterGpu& g = gpu();
  cpr::Render::beginDebugEvent("LayerPainter PaintStroke");
  const bool fake2D = p_brush.projection.mode == PROJECTION_UV || s.previewMode;
  const bool comp = p_brush.usesSurfaceCorrections();
  const bool fit = usesFitToBrush() && !s.previewMode;
  const int32_t limit = (comp || fit) ? 1 : 13;
  cpr::RenderStateScope scope(true);
  // On the flat canvas a batch only reaches the texels around its footprints: the scissor keeps
  // the rest of the target out of the fragment stage.
  const cpr::Rect viewport = cpr::Render::getViewport();
  const bool boxed = fake2D && !s.previewMode && viewport.width > 0 && viewport.height > 0;
  // On a surface, the batch reaches the texels of the triangles under its footprints (where the
  // compensation lookup can move their points to).
  const bool surfaceBoxed = !fake2D && !s.previewMode && !p_scissor && viewport.width > 0 && viewport.height > 0;
  const bool screen = p_brush.projection.mode == PROJECTION_SCREEN;
  cpr::Render::pushRasterState(p_scissor || boxed || surfaceBoxed ? &g.rasterScissor : &g.raster);
  cpr::Render::pushBlendState(&g.strokeBlend);
  const std::vector<SubMeshSceneObject*> meshes = s.previewMode ? previewMeshes() : paintSubMeshes();
  // The stencil of the brush: the prepared one when the stencil widget made it, else its image.
  const bool stencilOn = p_brush.stencil.enabled && bool(p_brush.stencil.texture);
  const cpr::Texture* stencilTexture = nullptr;
  if (stencilOn) {
    stencilTexture = paintSurfaceContext().processedStencil;
    if (!stencilTexture && p_brush.stencil.texture->texture().valid()) stencilTexture = &p_brush.stencil.texture->texture();
  }
  if (!stencilTexture && g.white) stencilTexture = &g.white->texture();

  const std::vector<Splot> range(p_splots.begin() + p_first, p_splots.begin() + p_last + 1);
  const std::vector<int32_t> batches = splotBatches(range, limit);
  size_t at = 0;
  bool bound = false;
  int32_t boundSize = 0;
  uint32_t boundFlags = 0;
  for (int32_t size : batches) {
    uint32_t flags = PAINT_USE_FALLOFF;
    if (p_brush.tip.tipTexture) flags |= PAINT_USE_TEXTURE;
    if (comp) flags |= PAINT_COMPENSATION;
    if (p_brush.projection.mode == PROJECTION_SCREEN) flags |= PAINT_USE_W;
    for (int32_t i = 0; i < size; ++i)
      if (range[at + size_t(i)].radius < 5.0f) flags |= PAINT_THIN_STROKE;
    if (s.previewMode) flags = (flags | PAINT_THIN_STROKE | PAINT_GENERATE_GEOMETRY) & ~uint32_t(PAINT_USE_FALLOFF);
    if (p_brush.tip.pixelMode) flags |= PAINT_PIXEL_MODE;
    if (s.overlayMode) flags |= PAINT_USE_OVERLAY;
    if (stencilOn) {
      flags |= PAINT_USE_STENCIL;
      if (p_brush.symmetry.enabled && s.view3D) flags |= PAINT_PER_SPLOT_STENCIL;
    }
    PaintShaderKey key;
    key.flags = flags;
    key.projection = p_brush.projection;
    key.splotCount = uint8_t(size);
    key.is2D = 0;
    // The variant and its brush uniforms are bound again only when the batch's size or flags
    // change (or for every compensated splot, whose lookup is its own).
    const bool rebind = comp || !bound || size != boundSize || flags != boundFlags;
    // The compensation map of the batch's one splot is rendered before the variant is bound:
    // its passes bind shaders and textures of their own, which took the places of the tip, the
    // normal map and the lookup itself, so that a compensated brush with a tip painted nothing.
    const cpr::Texture* lookup = nullptr;
    if (rebind && comp && s.renderCompensationMap) {
      SubMeshSceneObject* only = p_brush.projection.contiguousOnly ? range[at].subMesh : nullptr;
      lookup = s.renderCompensationMap(range[at], p_brush, only);
    }
    if (rebind) {
      ShaderResource* shader = paintShader(key);
      if (!bindShader(shader, key)) {
        bound = false;
        at += size_t(size);
        continue;
      }
      bound = true;
      boundSize = size;
      boundFlags = flags;
      bindBrushUniforms(p_brush, flags);
      cpr::Render::setFloat("uStrokeSampling", 1.0f);
      cpr::Render::setFloat("uFake2D", fake2D ? 1.0f : 0.0f);
    }
    // Where the batch's footprint points can take paint (a lookup of unknown reach: anywhere).
    FootprintReach reach;
    bool reachKnown = true;
    if (rebind && comp) {
      // Without a compensation map the lookup changes nothing.
      cpr::Render::setTexture("tUVLookup", lookup ? lookup : neutralCompensationMap());
      // Only the compensation module's own lookup is read back for its reach.
      if (lookup && surfaceBoxed) reachKnown = lookup == paintCompensationLookup() && compensationLookupReach(reach);
    }
    if (rebind && (flags & PAINT_USE_STENCIL)) {
      // The stencil's aspect follows the view it is seen from.
      const matrix& vp = range[at].stencilMatrix;
      const float first = std::sqrt(vp.m[0] * vp.m[0] + vp.m[1] * vp.m[1] + vp.m[2] * vp.m[2]);
      const float second = std::sqrt(vp.m[4] * vp.m[4] + vp.m[5] * vp.m[5] + vp.m[6] * vp.m[6]);
      float aspect = first > 0.0f ? second / first : 1.0f;
      // The canvas's matrix scales the texture, not the view: its aspect is the canvas's own.
      if (!s.view3D) aspect = s.canvasAspect > 0.0f ? s.canvasAspect : 1.0f;
      p_brush.stencil.bindShader(aspect);
      cpr::Render::setTexture("tStencilTex", stencilTexture);
    }
    std::vector<float> refNorm, brushMatrices, post, stencil, flow, opacity, hardness, warp, radius;
    std::vector<int32_t> frames, seeds;
    for (int32_t i = 0; i < size; ++i) {
      const Splot& splot = range[at + size_t(i)];
      const float rn[4] = {splot.refNormal.x, splot.refNormal.y, splot.refNormal.z, splot.refNormal.w};
      refNorm.insert(refNorm.end(), rn, rn + 4);
      const matrix combined = multiplyMatrix(splot.placementMatrix, splot.brushMatrix);
      brushMatrices.insert(brushMatrices.end(), combined.m, combined.m + 16);
      post.insert(post.end(), splot.postTransform.m, splot.postTransform.m + 16);
      stencil.insert(stencil.end(), splot.stencilMatrix.m, splot.stencilMatrix.m + 16);
      flow.push_back(splot.flow);
      opacity.push_back(splot.opacity);
      hardness.push_back(splot.hardness);
      warp.push_back(splot.warp);
      radius.push_back(splot.radius);
      frames.push_back(splot.frame);
      seeds.push_back(splot.seed);
    }
    const uint32_t count = uint32_t(size);
    cpr::Render::setVec4Array("uRefNorm", refNorm.data(), count);
    cpr::Render::setMatrixArray("uModelBrushMatrix", brushMatrices.data(), count);
    cpr::Render::setMatrixArray("uPostTransform", post.data(), count);
    cpr::Render::setMatrixArray("uStencilViewProjectionMatrix", stencil.data(),
                                (flags & PAINT_PER_SPLOT_STENCIL) ? count : 1u);
    cpr::Render::setFloatArray("uFlow", flow.data(), count);
    cpr::Render::setFloatArray("uOpacity", opacity.data(), count);
    cpr::Render::setFloatArray("uHardness", hardness.data(), count);
    cpr::Render::setFloatArray("uWarp", warp.data(), count);
    cpr::Render::setFloatArray("uSplotRadius", radius.data(), count);
    cpr::Render::setIntArray("uBrushFrame", frames.data(), count);
    cpr::Render::setIntArray("uBrushSeed", seeds.data(), count);
    cpr::Render::setMatrix("uMaterialFrame", range[at].brushMatrix.m);
    cpr::Render::setFloat("uBrushRadius", range.front().radius);

    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    bool batchBoxed = boxed;
    cpr::Rect drawn;
    if (surfaceBoxed) {
      // Texture-space bounds reach a texel's centre; the margin covers the GPU's packed UVs.
      constexpr float kMargin = 4.0f;
      float box[4];
      SubMeshSceneObject* only = p_brush.projection.contiguousOnly ? range[at].subMesh : nullptr;
      std::vector<BatchFootprint> footprints;
      for (int32_t i = 0; i < size; ++i) {
        const Splot& splot = range[at + size_t(i)];
        footprints.push_back({multiplyMatrix(splot.placementMatrix, splot.brushMatrix), splot.postTransform, reach});
      }
      batchBoxed = reachKnown && surfaceBatchBox(footprints, screen, meshes, only, float(viewport.width),
                                                 float(viewport.height), box);
      if (batchBoxed && box[0] <= box[2] && box[1] <= box[3]) {
        x0 = box[0] - kMargin, y0 = box[1] - kMargin;
        x1 = box[2] + kMargin, y1 = box[3] + kMargin;
      }
    }
    if (batchBoxed) {
      for (int32_t i = 0; boxed && i < size; ++i) {
        const Splot& splot = range[at + size_t(i)];
        // The footprint is the unit disc of q.xy = A (u, v) + b, q through the splot's
        // post transform, placement and brush matrices as the vertex stage takes it: on the
        // texture the ellipse about A^-1 (-b) whose half extents are the row lengths of A^-1.
        const matrix c = multiplyMatrix(splot.postTransform, multiplyMatrix(splot.placementMatrix, splot.brushMatrix));
        const double a00 = c.m[0], a01 = c.m[4], a10 = c.m[1], a11 = c.m[5];
        const double det = a00 * a11 - a01 * a10;
        if (!(std::fabs(det) > 1e-20) || !std::isfinite(det)) continue;
        const double i00 = a11 / det, i01 = -a01 / det, i10 = -a10 / det, i11 = a00 / det;
        const double u = -(i00 * c.m[12] + i01 * c.m[13]), v = -(i10 * c.m[12] + i11 * c.m[13]);
        const float cx = float(u * viewport.width), cy = float(v * viewport.height);
        const float reachX = float(std::hypot(i00, i01) * viewport.width) + 2.0f;
        const float reachY = float(std::hypot(i10, i11) * viewport.height) + 2.0f;
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(reachX) || !std::isfinite(reachY)) continue;
        x0 = std::min(x0, cx - reachX);
        x1 = std::max(x1, cx + reachX);
        y0 = std::min(y0, cy - reachY);
        y1 = std::max(y1, cy + reachY);
      }
      const int32_t left = int32_t(std::clamp(std::floor(x0), 0.0f, float(viewport.width)));
      const int32_t right = int32_t(std::clamp(std::ceil(x1), 0.0f, float(viewport.width)));
      State& st = state();
      st.strokeBox[0] = std::min(st.strokeBox[0], x0 / float(viewport.width));
      st.strokeBox[1] = std::min(st.strokeBox[1], y0 / float(viewport.height));
      st.strokeBox[2] = std::max(st.strokeBox[2], x1 / float(viewport.width));
      st.strokeBox[3] = std::max(st.strokeBox[3], y1 / float(viewport.height));
      st.dirtyBox[0] = std::min(st.dirtyBox[0], x0 / float(viewport.width));
      st.dirtyBox[1] = std::min(st.dirtyBox[1], y0 / float(viewport.height));
      st.dirtyBox[2] = std::max(st.dirtyBox[2], x1 / float(viewport.width));
      st.dirtyBox[3] = std::max(st.dirtyBox[3], y1 / float(viewport.height));
      // Scissor rows count from the other end of v where the platform flips its targets.
      if (cpr::Render::getPlatformInfo().flipVertical) {
        const float h = float(viewport.height);
        const float flipped0 = h - y1, flipped1 = h - y0;
        y0 = flipped0;
        y1 = flipped1;
      }
      const int32_t top = int32_t(std::clamp(std::floor(y0), 0.0f, float(viewport.height)));
      const int32_t bottom = int32_t(std::clamp(std::ceil(y1), 0.0f, float(viewport.height)));
      if (right <= left || bottom <= top) {
        at += size_t(size);
        continue;
      }
      drawn = {left, top, right - left, bottom - top};
      cpr::Render::setScissor(drawn);
    } else if (surfaceBoxed) {
      cpr::Render::setScissor({0, 0, viewport.width, viewport.height});
    }
    if (!batchBoxed) state().strokeBoxed = false;
    if (const int32_t buffer = currentStrokeBuffer(); buffer >= 0)
      markWritten(g.splotsWritten[buffer], batchBoxed ? &drawn : nullptr);
    const bool generated = (adjustKey(key).flags & PAINT_GENERATE_GEOMETRY) != 0;
    if (generated) {
      const float shift[2] = {0, 0};
      cpr::Render::setVec2Array("uUVShift", shift, 1);
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setPrimitive(0);
      cpr::Render::draw(6);
    } else {
      SubMeshSceneObject* only = p_brush.projection.contiguousOnly ? range[at].subMesh : nullptr;
      for (SubMeshSceneObject* sub : meshes) {
        if (only && sub != only) continue;
        MeshSceneObject* object = paintParentMesh(sub);
        if (!object) continue;
        const matrix model = object->getWorldTransform();
        matrix inverse = model;
        invertAffineMatrix(inverse);
        const matrix normalMatrix = transposedMatrix(inverse);
        SmartReference<MeshBuffer> buffer = object->staging.getMeshBuffer(object->mesh, object->drawRecord.meshBuffer);
        if (!buffer) continue;
        buffer->bind();
        cpr::Render::setMatrix("uModelMatrix", model.m);
        cpr::Render::setMatrix("uNormalMatrix", normalMatrix.m);
        Vector4 bounds = {0, 0, 0, 0};
        if (fake2D) {
          bounds = {0, 0, 1, 1};
        } else {
          auto it = s.uvBounds.find(sub);
          if (it != s.uvBounds.end()) bounds = it->second;
        }
        const SubMeshRange& subRange = sub->drawItem.currentRange;
        const uint32_t available =
            buffer->numIndices() > subRange.indexStart ? buffer->numIndices() - subRange.indexStart : 0;
        const uint32_t indexCount = std::min(subRange.indexCount, available) / 3 * 3;
        if (!indexCount) continue;
        const int32_t u0 = int32_t(std::floor(bounds.x)), u1 = int32_t(std::ceil(bounds.z));
        const int32_t v0 = int32_t(std::floor(bounds.y)), v1 = int32_t(std::ceil(bounds.w));
        cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
        for (int32_t u = u0; u < u1 && u - u0 < 64; ++u)
          for (int32_t v = v0; v < v1 && v - v0 < 64; ++v) {
            const float shift[2] = {float(u), float(v)};
            cpr::Render::setVec2Array("uUVShift", shift, 1);
            cpr::Render::drawIndexedFrom(indexCount, subRange.indexStart);
          }
      }
      cpr::Render::setVertexLayout(nullptr);
    }
    at += size_t(size);
  }
  cpr::Render::popBlendState();
  cpr::Render::popRasterState();
  cpr::Render::endDebugEvent();
}

// ---- buffers -----------------------------------------------------------------------------

void addMemoryUsage(ProjectMemoryReport& r_report) {
  const PainterGpu& g = gpu();
  constexpr int kPainter = 6;
  for (int i = 0; i < 2; ++i) {
    r_report.addTexture(&g.flow[i], kPainter);
    r_report.addTexture(&g.opacity[i], kPainter);
  }
  r_report.addTexture(&g.precomposite, kPainter);
  if (EffectPaint* effect = targetPaintEffect()) {
    const BrushStencilSettings& stencil = effect->tools.slot(0).brush.stencil;
    if (stencil.enabled && stencil.texture) {
      const cpr::Texture* prepared = paintSurfaceContext().processedStencil;
      r_report.addTexture(prepared ? prepared : &stencil.texture->texture(), kPainter);
    }
  }
  LayerPaintComposite::reportMemory(r_report);
}

const cpr::Texture* flowBuffer(int32_t p_index) {
  const PainterGpu& g = gpu();
  return p_index >= 0 && p_index < 2 && g.flow[p_index].valid() ? &g.flow[p_index] : nullptr;
}

void allocateBuffers() {
  State& s = state();
  if (!s.targetEffect || targetHidden()) return;
  makeStates();
  PainterGpu& g = gpu();
  uint32_t w = 4096, h = 4096;
  LayerProject* project = getTargetProject();
  if (project) {
    const BufferPool::Description d = project->channelBufferDesc(project->activeChannelForSelection(), 2);
    w = uint32_t(std::max(1, d.width));
    h = uint32_t(std::max(1, d.height));
  } else {
    logError("No active layer project.");
  }
  const cpr::TextureDesc flowDesc = bufferDesc(w, h, cpr::R16);
  if (!sameSize(g.flow[0], flowDesc)) {
    g.flow[0].destroy();
    g.flow[0].create(flowDesc, nullptr, 0);
    forgetWritten(0);
  }
  const cpr::TextureDesc preDesc = bufferDesc(w, h, cpr::RG16);
  if (!sameSize(g.precomposite, preDesc)) {
    g.precomposite.destroy();
    g.precomposite.create(preDesc, nullptr, 0);
    g.precompositeOutput.destroy();
    g.precompositeOutput.createFromTexture(&g.precomposite, nullptr);
  }
  ensureStrokeBuffers(0);
  LayerPaintComposite::refresh(false);
  s.resourcesAllocated = true;
  forgetFootprintKey();
}

void releaseBuffers() {
  State& s = state();
  PainterGpu& g = gpu();
  if (globalStrokeHolder()) {
    globalStroke().outputs[0].destroy();
    globalStroke().outputs[1].destroy();
  }
  for (int i = 0; i < 2; ++i) {
    g.flow[i].destroy();
    g.opacity[i].destroy();
    forgetWritten(i);
  }
  g.precompositeOutput.destroy();
  g.precomposite.destroy();
  forgetClearOutputs();
  releaseCursorResources();
  s.strokeInProgress = false;
  s.resourcesAllocated = false;
}

void ensureStrokeBuffers(int32_t p_index) {
  if (p_index < 0 || p_index > 1) return;
  const State& s = state();
  PainterGpu& g = gpu();
  if (!g.flow[0].valid()) return;
  uint32_t w = g.flow[0].getDesc().width, h = g.flow[0].getDesc().height;
  if (p_index == 1) {
    const uint32_t factor = uint32_t(std::clamp(s.undersampling, 1, 16));
    w = std::max(1u, w / factor);
    h = std::max(1u, h / factor);
  }
  const uint8_t flowFormat = (usesFitToBrush() && !s.previewMode) ? uint8_t(cpr::RGBA16) : uint8_t(cpr::R16);
  const cpr::TextureDesc flowDesc = bufferDesc(w, h, flowFormat);
  const cpr::TextureDesc opacityDesc = bufferDesc(w, h, cpr::BGRA8);
  bool rebuilt = false;
  if (!sameSize(g.flow[p_index], flowDesc)) {
    g.flow[p_index].destroy();
    g.flow[p_index].create(flowDesc, nullptr, 0);
    rebuilt = true;
  }
  if (!sameSize(g.opacity[p_index], opacityDesc)) {
    g.opacity[p_index].destroy();
    g.opacity[p_index].create(opacityDesc, nullptr, 0);
    rebuilt = true;
  }
  if (rebuilt) {
    forgetClearOutputs();
    forgetWritten(p_index);
  }
  cpr::Output& output = globalStroke().outputs[p_index];
  const cpr::OutputDesc& current = output.getDesc();
  if (rebuilt || !output.valid() || current.render[0].texture != &g.flow[p_index] ||
      current.render[1].texture != &g.opacity[p_index]) {
    output.destroy();
    cpr::OutputDesc desc;
    desc.render[0].texture = &g.flow[p_index];
    desc.render[1].texture = &g.opacity[p_index];
    output.create(desc);
  }
  globalStroke().target = &globalStroke().outputs[0];
}

void clearStrokeBuffers() {
  // A stroke drawn one splot at a time keeps its coverage so far in the red of the opacity
  // buffer; other strokes leave red at 0.
  clearGlobalBuffers(state().bufferIndex, singleSplotStroke());
}

bool zeroOutputRect(cpr::Output& p_output, const cpr::Rect& p_rect) {
  PainterGpu& g = gpu();
  makeStates();
  if (!p_output.valid() || !g.coverageShader || !g.coverageShader->waitForShader()) return false;
  if (p_rect.width > 0 && p_rect.height > 0) coverageShaderPass(p_output, &g.plainBlend, false, p_rect);
  return true;
}

const cpr::Texture* precompositeStrokeBuffer() {
  const State& s = state();
  PainterGpu& g = gpu();
  const int32_t i = s.bufferIndex;
  if (!g.flow[i].valid() || !g.opacity[i].valid()) return nullptr;
  const cpr::TextureDesc desc = bufferDesc(g.flow[i].getDesc().width, g.flow[i].getDesc().height, cpr::RG16);
  if (!sameSize(g.precomposite, desc)) {
    g.precompositeOutput.destroy();
    g.precomposite.destroy();
    g.precomposite.create(desc, nullptr, 0);
    g.precompositeOutput.createFromTexture(&g.precomposite, nullptr);
  }
  if (!g.precompositeShader || !g.precompositeShader->waitForShader() || !g.precompositeOutput.valid()) return nullptr;
  cpr::RenderStateScope scope(true);
  cpr::Render::pushBlendState(&g.plainBlend);
  const bool boxed = strokeBoxUsable();
  cpr::Render::pushRasterState(boxed ? &g.rasterScissor : &g.raster);
  cpr::Render::setOutput(&g.precompositeOutput);
  cpr::Render::setViewport({0, 0, int32_t(desc.width), int32_t(desc.height)});
  cpr::Render::setScissor(boxed ? scissorForUVBox(s.dirtyBox, int32_t(desc.width), int32_t(desc.height))
                                : cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)});
  cpr::Render::setShader(&g.precompositeShader->shader());
  cpr::Render::setInt("uSingleSplot", singleSplotStroke() ? 1 : 0);
  const bool flip = cpr::Render::getPlatformInfo().flipVertical;
  const float scaleBias[4] = {2.0f, flip ? -2.0f : 2.0f, -1.0f, flip ? 1.0f : -1.0f};
  cpr::Render::setVec4Array("uScaleBias", scaleBias, 1);
  cpr::Render::setTexture("tFlow", &g.flow[i]);
  cpr::Render::setTexture("tOpacity", &g.opacity[i]);
  LayerProject* project = getTargetProject();
  const cpr::Texture* selection = project && project->selectionTexture ? &project->selectionTexture->texture()
                                  : g.white                              ? &g.white->texture()
                                                                         : nullptr;
  cpr::Render::setTexture("tSelection", selection);
  const float inverse[2] = {1.0f / float(desc.width), 1.0f / float(desc.height)};
  cpr::Render::setVec2Array("uBufferSizeInv", inverse, 1);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(0);
  cpr::Render::draw(6);
  cpr::Render::setOutput(nullptr);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  return &g.precomposite;
}

void compositeStroke() {
  State& s = state();
  if (!hasTarget()) return;
  const cpr::Texture* pre = nullptr;
  {
    ZoneTimer zone("Precomposite Strokebuffer");
    pre = precompositeStrokeBuffer();
  }
  if (!pre) return;
  ZoneTimer zone("Paint Composite");
  LayerPaintCompositeRequest request;
  request.compositeEffect = s.targetEffect.get();
  request.channelMask = 0xFFFFFFu;
  request.stroke = pre;
  request.material = &getPaintMaterial();
  if (usesFitToBrush()) request.fitToBrushBuffer = flowBuffer(s.bufferIndex);
  request.mode = eraseNow() ? 2 : 1;
  if (strokeBoxUsable()) {
    request.boxed = true;
    std::copy(s.dirtyBox, s.dirtyBox + 4, request.box);
  } else if (s.strokeBoxed) {
    return;  // nothing drawn or cleared since the last composite
  }
  LayerPaintComposite::render(request);
  if (singleSplotStroke()) {
    // The splot's step joins the stroke's coverage where the precomposite was drawn.
    const int32_t w = int32_t(pre->getDesc().width), h = int32_t(pre->getDesc().height);
    strokeCoveragePass(s.bufferIndex, true, strokeBoxUsable() ? scissorForUVBox(s.dirtyBox, w, h) : cpr::Rect{0, 0, w, h});
  }
  s.dirtyBox[0] = s.dirtyBox[1] = 1e30f;
  s.dirtyBox[2] = s.dirtyBox[3] = -1e30f;
}

}  // namespace LayerPainter
}  // namespace orvo
