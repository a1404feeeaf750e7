/*
 * Draws textured, coloured quads by collecting them in a small batch and sending it as shader
 * constants, which the vertex stage looks up by vertex number. The drawing functions share one
 * State: init links the programs and makes the GPU objects, begin pushes render states and a
 * scissor, bindProgram picks program and texture, allocQuad and addQuad fill the batch, flush
 * draws it and end pops what begin pushed. Binding does not draw pending quads, so a batch has to
 * be flushed before the program, texture or blend mode changes. The remaining functions load skin
 * images and swap them for those of another folder.
 */
#include "gui/guidraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "core/check.h"
#include "core/jobqueue.h"
#include "core/log.h"
#include "resource/shadercompilercache.h"
#include "resource/shaderresource.h"
#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "cpr/shadercode.h"
#include "cpr/texture.h"
#include "cpr/vertexlayout.h"

namespace orvo {

namespace {

// A vertex takes two registers, position with texture coordinates and then colour, so vertex 5
// (the second quad's bottom left) reads uRects[10] and uRects[11]. The 128 registers are 16 quads
// × 4 vertices × 2; changing kBatchQuads means changing this array size too.
const char* kVertexStage =
    "uniform float4x4 uModel;\n"
    "uniform float4x4 uViewProjection;\n"
    "uniform float4 uRects[128];\n"
    "BEGIN_PARAMS\n"
    "  INPUT0(float, vAttribIndex)\n"
    "  OUTPUT0(float2, fTexCoord)\n"
    "  OUTPUT1(float4, fColor)\n"
    "END_PARAMS\n"
    "{\n"
    "  int i = int(vAttribIndex);\n"
    "  float4 positionUV = uRects[2 * i];\n"
    "  fTexCoord = positionUV.zw;\n"
    "  fColor = uRects[2 * i + 1];\n"
    "  OUT_POSITION = mul(uViewProjection, mul(uModel, float4(positionUV.xy, 0.0, 1.0)));\n"
    "}\n";

// The fragment stages: declarations, then the colour from `texel` and fColor.
struct FragmentStage {
  const char* name;
  const char* declarations;
  const char* body;
};

// The position in this table is the index bindProgram takes, so rows must not be reordered; the 3D
// program in particular has to stay at 6. The sRGB rows clamp at 0 first because pow of a negative
// base is undefined. The Lat/Long row turns u into an angle from -π to π and v into one from -π/2
// to π/2, so the texture centre (0.5, 0.5) looks along (0, 0, 1).
const FragmentStage kFragmentStages[GUIDraw::kProgramCount] = {
    {"Standard fill shader", "USE_TEXTURE2D(tTexture);\n",
     "OUT_COLOR0 = texture2D(tTexture, fTexCoord) * fColor;"},
    {"sRGB fill shader", "USE_TEXTURE2D(tTexture);\n",
     "float4 c = texture2D(tTexture, fTexCoord) * fColor; OUT_COLOR0 = float4(pow(max(c.rgb, 0.0), 2.2), c.a);"},
    {"Gray fill shader", "USE_TEXTURE2D(tTexture);\n",
     "float4 t = texture2D(tTexture, fTexCoord); OUT_COLOR0 = float4(t.r, t.r, t.r, t.a) * fColor;"},
    {"sRGB gray fill shader", "USE_TEXTURE2D(tTexture);\n",
     "float4 t = texture2D(tTexture, fTexCoord); float4 c = float4(t.r, t.r, t.r, t.a) * fColor;"
     " OUT_COLOR0 = float4(pow(max(c.rgb, 0.0), 2.2), c.a);"},
    {"Gray/alpha fill shader", "USE_TEXTURE2D(tTexture);\n",
     "float4 t = texture2D(tTexture, fTexCoord); OUT_COLOR0 = float4(t.r, t.r, t.r, t.g) * fColor;"},
    {"Lat/Long shader", "USE_TEXTURECUBE(tTexture);\n",
     "float theta = 6.28318530718 * fTexCoord.x - 3.14159265359;"
     " float phi = 3.14159265359 * fTexCoord.y - 1.57079632679;"
     " float3 d = float3(sin(theta) * cos(phi), sin(phi), cos(theta) * cos(phi));"
     " OUT_COLOR0 = textureCube(tTexture, d) * fColor;"},
    {"3D texture shader", "USE_TEXTURE3D(tTexture);\nuniform float uZCoordinate;\nuniform float uMipLod;\n",
     "OUT_COLOR0 = texture3DLod(tTexture, float3(fTexCoord, uZCoordinate), uMipLod) * fColor;"},
};

// Handles looked up once after linking. Only program 6 declares uZCoordinate and uMipLod, and
// bindProgram uses those two handles for that program alone.
struct ProgramParams {
  uint16_t texture, model, viewProjection, rects, zCoordinate, mipLod;
};

// The programs' stages: the vertex stage first, then each program's fragment stage.
constexpr int kStageCount = 1 + GUIDraw::kProgramCount;

struct State {
  bool initialized = false;
  // The stages compiling between startCompiling and init.
  SmartReference<ShaderCompileJob> stageJobs[kStageCount];
  cpr::Shader programs[GUIDraw::kProgramCount];
  ProgramParams params[GUIDraw::kProgramCount] = {};
  int current = 0;
  // Borrowed, and kept only so that flush can report it to the recorder; flush does not bind it
  // again.
  const cpr::Texture* currentTexture = nullptr;
  cpr::Texture white;
  cpr::Buffer vertexNumbers;
  cpr::VertexLayout layout;
  GUIQuad batch[GUIDraw::kBatchQuads];
  // Quads waiting in batch for the next flush.
  uint32_t count = 0;
  cpr::BlendState premultiplied, straight;
  cpr::DepthStencilState depthStencil;
  cpr::RasterState raster;
  float scale = 1.0f;
  cpr::Rect scissors[GUIDraw::kScissorDepth];
  // Saved entries in scissors. It stops at kScissorDepth, while pushes may go beyond it.
  uint32_t depth = 0;
  uint32_t pushes = 0;  // nesting including pushes that overflowed
  float texture3D[2] = {0.5f, 0.0f};
  std::vector<GUIDraw::Flush>* recorder = nullptr;
};

// Constructed on first use, so it does not depend on the order in which static objects are
// initialised.
State& state() {
  static State s_state;
  return s_state;
}

// The two inputs must match the vertex stage's outputs in slot, type and name; writing them once
// here keeps all the fragment stages in step with it.
std::string fragmentSource(const FragmentStage& p_stage) {
  return std::string("// ") + p_stage.name + "\n" + p_stage.declarations +
         "BEGIN_PARAMS\n  INPUT0(float2, fTexCoord)\n  INPUT1(float4, fColor)\n  OUTPUT_COLOR0(float4)\nEND_PARAMS\n{\n  " +
         p_stage.body + "\n}\n";
}

bool createStates(State& r_s) {
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_ONE;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  if (!r_s.premultiplied.create(blend)) return false;
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  if (!r_s.straight.create(blend)) return false;
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = depth.depthWrite = 0;
  if (!r_s.depthStencil.create(depth)) return false;
  cpr::RasterStateDesc raster;
  // Without culling a quad shows whichever way its corners wind, for example when its edges are
  // swapped to mirror it.
  raster.cullMode = cpr::CULL_NONE;
  // The whole scissor stack relies on this test being on.
  raster.scissorTest = 1;
  return r_s.raster.create(raster);
}

// Needs the linked programs, since the layout is created against programs[0]. Each quad becomes
// the triangles 0-1-2 and 0-2-3, shifted by 4 per quad: entry 7 is pattern[1] + 4 = 5. The added
// 0.001 keeps the shader's int() from cutting a value that arrives slightly low down to the number
// before it.
bool createBuffers(State& r_s) {
  float numbers[GUIDraw::kBatchQuads * 6];
  const int pattern[6] = {0, 1, 2, 0, 2, 3};
  for (uint32_t k = 0; k < GUIDraw::kBatchQuads * 6; ++k)
    numbers[k] = static_cast<float>(pattern[k % 6] + 4 * static_cast<int>(k / 6)) + 0.001f;
  cpr::BufferDesc desc;
  desc.size = sizeof(numbers);
  desc.data = numbers;
  if (!r_s.vertexNumbers.create(desc)) return false;
  cpr::VertexLayoutDesc layout;
  layout.add(0, cpr::ATTRIB_FORMAT_FLOAT, 0);
  const cpr::Buffer* buffers[] = {&r_s.vertexNumbers};
  if (!r_s.layout.create(layout, &r_s.programs[0], nullptr, buffers, 1)) return false;
  cpr::TextureDesc white;
  // White times the vertex colour is the vertex colour, which lets bindProgram use this texture
  // for plain quads.
  const uint32_t texel = 0xFFFFFFFFu;
  return r_s.white.createWithData(white, &texel);
}

// Each member is scaled and cut to whole pixels by itself: at scale 1.5, x 3 becomes 4 and width 3
// also becomes 4.
cpr::Rect toPixels(const GUIRect& p_rect, float p_scale) {
  return {static_cast<int32_t>(static_cast<float>(p_rect.x) * p_scale),
          static_cast<int32_t>(static_cast<float>(p_rect.y) * p_scale),
          static_cast<int32_t>(static_cast<float>(p_rect.width) * p_scale),
          static_cast<int32_t>(static_cast<float>(p_rect.height) * p_scale)};
}

void applyScissor(const cpr::Rect& p_rect) {
  cpr::Render::setScissor(p_rect);
}

// The path every push takes, in pixels. The scissor in force is read before the new one is
// applied, since that is what the matching pop has to bring back.
void pushPixels(cpr::Rect p_rect, bool p_clip) {
  State& s = state();
  const cpr::Rect current = cpr::Render::getScissor();
  if (p_clip) {
    // Intersects edge by edge: a rectangle from 80 to 130 inside a current scissor from 0 to 100
    // becomes 80 to 100, width 20. Rectangles that do not meet would give a negative size, which
    // is raised to 0 so that nothing is drawn.
    const int32_t left = std::max(p_rect.x, current.x), bottom = std::max(p_rect.y, current.y);
    const int32_t right = std::min(p_rect.x + p_rect.width, current.x + current.width);
    const int32_t top = std::min(p_rect.y + p_rect.height, current.y + current.height);
    p_rect = {left, bottom, std::max(0, right - left), std::max(0, top - bottom)};
  }
  // pushes also rises on overflow: after a 17th push depth is still 16 but pushes is 17, which
  // tells popScissor that this level has no saved entry.
  if (s.pushes++ < GUIDraw::kScissorDepth) {
    s.scissors[s.depth++] = current;
  } else {
    logError("GUIDraw::pushScissor overflow");
  }
  applyScissor(p_rect);
}

// One stage of a GUI program as a job of its own: its code from the compiled-shader cache, else
// compiled from the text (stored in the cache once waited for).
SmartReference<ShaderCompileJob> startStage(uint16_t p_stage, const char* p_text) {
  SmartReference<ShaderCompileJob> job = new ShaderCompileJob;
  std::string complete = completeShaderStageText(p_stage, p_text);
  cpr::ShaderCodeDesc& desc = job->descs[0];
  desc.type = p_stage;
  if (SmartReference<ShaderCompilerCache::Entry> entry = ShaderCompilerCache::load(complete.c_str())) {
    // The job holds the cache entry because the description points straight into its data while
    // the job runs.
    job->cached[0] = entry;
    desc.assembly = entry->data;
    desc.assemblySize = entry->size;
    desc.options.trustedAssembly = true;
  } else {
    // The text is moved into the job before its pointer is taken; the local string ends with this
    // function, while the job may still be compiling.
    job->sources[0] = std::move(complete);
    desc.source = job->sources[0].c_str();
    desc.options.includePrologue = false;
    // finishStage needs the assembly afterwards to put it into the cache.
    desc.options.retainAssembly = true;
  }
  job->count = 1;
  defaultJobQueue().submit(job);
  return job;
}

// Waits for a stage's job; a freshly compiled stage goes into the compiled-shader cache for the
// next run. False when it did not build.
bool finishStage(ShaderCompileJob& r_job) {
  defaultJobQueue().runPending(&r_job);
  r_job.wait();
  if (!r_job.success) return false;
  // An empty source marks a stage that came from the cache and need not go back there; the stored
  // flag prevents a second store of the same job.
  if (!r_job.sources[0].empty() && !r_job.stored) {
    r_job.stored = true;
    ShaderCompilerCache::store(r_job.sources[0].c_str(), r_job.codes[0].getAssembly(), r_job.codes[0].getAssemblySize());
  }
  return true;
}

}  // namespace

void GUIDraw::startCompiling() {
  State& s = state();
  // The vertex stage's job doubles as the mark that compiling has begun, as it is started before
  // the others.
  if (s.initialized || s.stageJobs[0]) return;
  s.stageJobs[0] = startStage(cpr::SHADER_TYPE_VERTEX, kVertexStage);
  for (int i = 0; i < kProgramCount; ++i)
    s.stageJobs[1 + i] = startStage(cpr::SHADER_TYPE_PIXEL, fragmentSource(kFragmentStages[i]).c_str());
}

bool GUIDraw::init(float p_scale) {
  State& s = state();
  if (s.initialized) return true;
  startCompiling();
  // The jobs are let go whatever happens: a later init starts over.
  SmartReference<ShaderCompileJob> jobs[kStageCount];
  for (int i = 0; i < kStageCount; ++i) jobs[i] = std::move(s.stageJobs[i]);
  bool built[kStageCount];
  // All jobs are waited for before any failure is acted on, so none is still running when the
  // references go, and the stages that did build still reach the cache.
  for (int i = 0; i < kStageCount; ++i) built[i] = finishStage(*jobs[i]);
  // No GPU object exists at this point, so unlike the later failures this one has nothing for
  // shutdown to undo.
  if (!built[0]) {
    logError("GUIDraw: the vertex stage does not build");
    return false;
  }
  for (int i = 0; i < kProgramCount; ++i) {
    // The single vertex stage is linked with each fragment stage in turn; job 1 + i belongs to
    // program i.
    const cpr::ShaderCode* codes[2] = {&jobs[0]->codes[0], &jobs[1 + i]->codes[0]};
    if (!built[1 + i] || !s.programs[i].create(codes, 2)) {
      logError("GUIDraw: the %s does not build", kFragmentStages[i].name);
      shutdown();
      return false;
    }
    cpr::Shader& p = s.programs[i];
    // The values fill ProgramParams by position, so their order must follow the order of its
    // fields.
    s.params[i] = {p.findParameter("tTexture"), p.findParameter("uModel"), p.findParameter("uViewProjection"),
                   p.findParameter("uRects"), p.findParameter("uZCoordinate"), p.findParameter("uMipLod")};
  }
  // Has to come after the linking loop, because createBuffers uses the first program.
  if (!createStates(s) || !createBuffers(s)) {
    logError("GUIDraw: the GUI's GPU objects cannot be made");
    shutdown();
    return false;
  }
  s.initialized = true;
  s.count = 0;
  setScale(p_scale);
  return true;
}

// Also cleans up after an init that failed half way. With initialized false, bindProgram does
// nothing and flush discards its quads until the next init. The scale, the 3D texture parameters
// and the recorder survive.
void GUIDraw::shutdown() {
  State& s = state();
  for (cpr::Shader& program : s.programs) program.destroy();
  s.layout.destroy();
  s.vertexNumbers.destroy();
  s.white.destroy();
  s.premultiplied.destroy();
  s.straight.destroy();
  s.depthStencil.destroy();
  s.raster.destroy();
  s.count = s.depth = s.pushes = 0;
  s.initialized = false;
}

bool GUIDraw::isInitialized() { return state().initialized; }

void GUIDraw::setScale(float p_scale) {
  // Zero, negative and NaN scales are ignored, since getScissor and drawNineSlice divide by the
  // scale.
  if (p_scale > 0.0f) state().scale = p_scale;
}

float GUIDraw::getScale() { return state().scale; }

// Two writable floats, z coordinate then mip level. bindProgram reads them, so they must be
// written before program 6 is bound.
float* GUIDraw::texture3DParams() { return state().texture3D; }

void GUIDraw::begin(bool p_clip) {
  State& s = state();
  cpr::Render::pushBlendState(&s.premultiplied);
  cpr::Render::pushDepthStencilState(&s.depthStencil);
  cpr::Render::pushRasterState(&s.raster);
  cpr::Render::setVertexLayout(&s.layout);
  // Quads left over from before begin are dropped, not drawn.
  s.count = 0;
  const cpr::Rect viewport = cpr::Render::getViewport();
  pushPixels({static_cast<int32_t>(static_cast<float>(viewport.x) * s.scale),
              static_cast<int32_t>(static_cast<float>(viewport.y) * s.scale),
              static_cast<int32_t>(static_cast<float>(viewport.width) * s.scale),
              static_cast<int32_t>(static_cast<float>(viewport.height) * s.scale)},
             p_clip);
}

// Does not flush: quads still pending here have missed the states being popped, so the last flush
// belongs before this call. Each begin needs exactly one end to keep the three state stacks and
// the scissor stack level.
void GUIDraw::end() {
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
  cpr::Render::popRasterState();
  popScissor();
}

// Blending applies when a batch is drawn, not when a quad is added, so pending quads would take on
// the new mode.
void GUIDraw::setBlendMode(int p_mode) {
  State& s = state();
  cpr::Render::setBlendState(p_mode == 1 ? &s.premultiplied : p_mode == 2 ? &s.straight : nullptr);
}

// The matrices on top of the stacks are handed over here and not in flush, so they have to be set
// up before binding. An index out of range, or a call before init, leaves the previous program and
// texture selected.
void GUIDraw::bindProgram(const cpr::Texture* p_texture, int p_index) {
  State& s = state();
  if (!s.initialized || !ORVO_CHECK(p_index >= 0) || !ORVO_CHECK_LT(p_index, kProgramCount)) return;
  s.current = p_index;
  s.currentTexture = p_texture ? p_texture : &s.white;
  const ProgramParams& params = s.params[p_index];
  cpr::Render::setShader(&s.programs[p_index]);
  cpr::Render::setVertexLayout(&s.layout);
  cpr::Render::setMatrixAt(params.model, cpr::Mat::getTop(cpr::Mat::MODEL));
  cpr::Render::setMatrixAt(params.viewProjection, cpr::Mat::getViewProjection());
  cpr::Render::setTextureAt(params.texture, s.currentTexture);
  if (p_index == 6) {
    cpr::Render::setFloatAt(params.zCoordinate, s.texture3D[0]);
    cpr::Render::setFloatAt(params.mipLod, s.texture3D[1]);
  }
}

// Hands out the next slot of the batch, drawing the batch first when it is full: the 17th quad
// sends the first 16 with the program bound at that time. The slot still holds whatever an earlier
// quad left there, so the caller must write positions, texture coordinates and colours, and must
// do so before the next flush.
GUIQuad* GUIDraw::allocQuad() {
  State& s = state();
  if (s.count >= kBatchQuads) flush();
  return &s.batch[s.count++];
}

void GUIDraw::addQuad(const GUIQuad& p_quad) { *allocQuad() = p_quad; }

void GUIDraw::flush() {
  State& s = state();
  if (s.count == 0) return;
  const uint32_t count = s.count;
  // Cleared ahead of the check below, so that quads added without an initialised drawer are
  // discarded and do not pile up.
  s.count = 0;
  if (!s.initialized) return;
  // A quad is 8 registers but 6 vertex numbers: 3 quads send 24 registers and draw 18 vertices.
  cpr::Render::setVec4ArrayAt(s.params[s.current].rects, &s.batch[0].v[0][0], count * 8);
  cpr::Render::draw(count * 6);
  if (s.recorder) s.recorder->push_back({s.current, s.currentTexture, count});
}

// Makes the segment a quad by moving both ends half the width to either side, at right angles to
// it. From (0, 0) to (10, 0) with width 2, h is 0.1, ox 0 and oy 1, which gives corners at y 1 and
// -1. The ends are not lengthened. The bound texture runs from (0, 0) at the start to (1, 1) at
// the end.
void GUIDraw::addLine(float p_x0, float p_y0, float p_x1, float p_y1, float p_width, float p_r, float p_g,
                      float p_b, float p_a) {
  const float dx = p_x1 - p_x0, dy = p_y1 - p_y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0.0f)) return;  // a zero-length segment draws nothing
  const float h = p_width / 2.0f / length;
  const float ox = h * dy, oy = h * dx;
  GUIQuad* q = allocQuad();
  const float corners[4][4] = {{p_x0 - ox, p_y0 + oy, 0, 0},
                               {p_x0 + ox, p_y0 - oy, 0, 0},
                               {p_x1 + ox, p_y1 - oy, 1, 1},
                               {p_x1 - ox, p_y1 + oy, 1, 1}};
  // Copies position and texture coordinates, the first four floats of a vertex; the colour fills
  // the other four.
  for (int i = 0; i < 4; ++i) {
    std::memcpy(q->v[i], corners[i], sizeof(corners[i]));
    q->setVertexColour(i, p_r, p_g, p_b, p_a);
  }
}

// The outline lies wholly inside the quad. Top and bottom lines run the full width and the side
// lines stop p_width short of them, so no corner is covered twice, which would show with a
// translucent colour. For a quad from 0 to 10 and width 2, the top line is centred on y 9 and the
// sides run from 8 to 2.
void GUIDraw::addRectOutline(const GUIQuad& p_quad, float p_width, float p_r, float p_g, float p_b, float p_a) {
  const float h = p_width / 2.0f;
  const float l = p_quad.left(), b = p_quad.bottom(), r = p_quad.right(), t = p_quad.top();
  addLine(l, t - h, r, t - h, p_width, p_r, p_g, p_b, p_a);
  addLine(l, b + h, r, b + h, p_width, p_r, p_g, p_b, p_a);
  addLine(l + h, t - p_width, l + h, b + p_width, p_width, p_r, p_g, p_b, p_a);
  addLine(r - h, t - p_width, r - h, b + p_width, p_width, p_r, p_g, p_b, p_a);
}

// Only fills the batch; the caller binds the skin first and flushes afterwards. Edges are rounded
// down to whole pixels to keep the slices sharp and free of gaps. With scale 1, a 20-wide image
// over a quad from 0 to 100 puts the column edges at 0, 10, 90 and 100.
void GUIDraw::drawNineSlice(const GUIQuad& p_quad, int p_imageWidth, int p_imageHeight, bool p_withCentre) {
  const float s = state().scale;
  auto snap = [s](float p_value) { return std::floor(s * p_value) / s; };
  const float l = snap(p_quad.left()), r = snap(p_quad.right()), b = snap(p_quad.bottom()), t = snap(p_quad.top());
  const float cw = std::floor(static_cast<float>(p_imageWidth) / 2.0f * s) / s;
  const float ch = std::floor(static_cast<float>(p_imageHeight) / 2.0f * s) / s;
  const float xs[4] = {l, l + cw, r - cw, r};
  const float ys[4] = {b, b + ch, t - ch, t};
  // The repeated 0.5 gives edges and centre a zero-wide stretch of texture, so the image's middle
  // line is what gets stretched. The same table serves rows and columns.
  const float us[4] = {0.0f, 0.5f, 0.5f, 1.0f};
  // Column and row of each slice: corners (bottom-left, top-left, bottom-right, top-right),
  // edges (bottom, top, left, right), then the centre.
  const int slices[9][2] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {1, 0}, {1, 2}, {0, 1}, {2, 1}, {1, 1}};
  for (int i = 0; i < (p_withCentre ? 9 : 8); ++i) {
    const int c = slices[i][0], row = slices[i][1];
    GUIQuad* q = allocQuad();
    q->setPositions(xs[c], ys[row], xs[c + 1], ys[row + 1]);
    q->setUV(us[c], us[row], us[c + 1], us[row + 1]);
    // Every slice gets the four corner colours, so a gradient in p_quad repeats per slice instead
    // of running across the whole.
    q->copyColours(p_quad);
  }
}

// Projects the four corners to pixel rows only; horizontal position is not looked at. The matrix
// is read by columns, so 1, 5 and 13 form the y row and 3, 7 and 15 the w row, with z taken as 0.
// In a viewport 600 high starting at 0, a projected y of 0 lands on row 300.
bool GUIDraw::isQuadVisible(const GUIQuad& p_quad) {
  const float* mvp = cpr::Mat::getModelViewProjection();
  const cpr::Rect& viewport = cpr::Render::getViewport();
  const cpr::Rect& scissor = cpr::Render::getScissor();
  float lowest = 0.0f, highest = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const float x = p_quad.v[i][0], y = p_quad.v[i][1];
    const float clipY = mvp[1] * x + mvp[5] * y + mvp[13];
    const float clipW = mvp[3] * x + mvp[7] * y + mvp[15];
    const float ndc = clipW != 0.0f ? clipY / clipW : clipY;
    const float pixel = static_cast<float>(viewport.y) + (ndc * 0.5f + 0.5f) * static_cast<float>(viewport.height);
    lowest = i == 0 ? pixel : std::min(lowest, pixel);
    highest = i == 0 ? pixel : std::max(highest, pixel);
  }
  // Strict comparisons: a quad that just touches the scissor's edge counts as visible.
  return !(highest < static_cast<float>(scissor.y) || lowest > static_cast<float>(scissor.y + scissor.height));
}

void GUIDraw::pushScissor(const GUIRect& p_rect, bool p_clip) { pushPixels(toPixels(p_rect, state().scale), p_clip); }

// Replaces the current scissor without intersecting it, so drawing may reach beyond an enclosing
// clip until the matching pop.
void GUIDraw::pushScissor() {
  // GUIRect is unsigned, so negative values are raised to 0 before the cast, which would otherwise
  // wrap them to huge numbers.
  const cpr::Rect viewport = cpr::Render::getViewport();
  pushPixels(toPixels({static_cast<uint32_t>(std::max(0, viewport.x)), static_cast<uint32_t>(std::max(0, viewport.y)),
                       static_cast<uint32_t>(std::max(0, viewport.width)),
                       static_cast<uint32_t>(std::max(0, viewport.height))},
                      state().scale),
             false);
}

void GUIDraw::popScissor() {
  State& s = state();
  // A pop without a push is ignored, which keeps depth from running below 0.
  if (s.pushes == 0) return;
  // A pop matching an overflowed push restores nothing.
  if (s.pushes-- > kScissorDepth) return;
  // Coming back from 17 pushes, the first pop returns above and the second restores scissors[15],
  // the scissor that was in force before the 16th push.
  applyScissor(s.scissors[--s.depth]);
}

// Fractions are cut off, so a pushed rectangle need not come back unchanged: at scale 1.5, 4
// pixels read as 2 units.
GUIRect GUIDraw::getScissor() {
  const cpr::Rect& r = cpr::Render::getScissor();
  const float s = state().scale;
  auto units = [s](int32_t p_pixels) { return static_cast<uint32_t>(std::max(0.0f, static_cast<float>(p_pixels) / s)); };
  return {units(r.x), units(r.y), units(r.width), units(r.height)};
}

// The list is borrowed and has to stay alive until another list or null is set.
void GUIDraw::setRecorder(std::vector<Flush>* p_flushes) { state().recorder = p_flushes; }

SmartReference<TextureResource> loadControlImage(const char* p_name, const cpr::TextureDesc& p_desc) {
  const char* name = p_name ? p_name : "";
  // The second character is looked at only when the first is not the terminator, so an empty name
  // is not read past its end. "c:/a.png" is used as it stands, while "a.png" gets the folder in
  // front.
  const bool asGiven = name[0] == '/' || name[0] == '%' || (name[0] != '\0' && name[1] == ':');
  const std::string path = asGiven ? std::string(name) : std::string("data/gui/control/") + name;
  SmartReference<TextureResource> texture = getTextureResource(path.c_str(), p_desc, 0, false);
  if (!texture) texture = getTextureResource(path.c_str(), p_desc, 0, true);
  return texture;
}

SmartReference<TextureResource> loadControlImageSRGB(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.minifyFilter = cpr::FILTER_POINT;
  return loadControlImage(p_name, desc);
}

SmartReference<TextureResource> loadControlImageClamped(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  return loadControlImage(p_name, desc);
}

namespace {

std::string& skinFolder() {
  static std::string s_folder = "data/gui/control";
  return s_folder;
}

}  // namespace

const char* currentSkinFolder() { return skinFolder().c_str(); }

bool reskinGUI(const char* p_folder) {
  if (!p_folder || !*p_folder) {
    logError("re-skinning GUI: no folder given");
    return false;
  }
  if (std::strlen(p_folder) > 255) {
    logError("re-skinning GUI: the folder name is longer than 255 characters");
    return false;
  }
  logInfo("re-skinning GUI to %s...", p_folder);
  // A copy, because the folder string is overwritten on the next line while the old value is still
  // needed to find the textures.
  const std::string previous = skinFolder();
  skinFolder() = p_folder;
  // Collected first: renaming changes the cache while it is walked.
  std::vector<SmartReference<TextureResource>> textures;
  SmartReference<ResourceCacheIterator> iterator;
  while (Resource* resource = nextResource(iterator)) {
    if (resource->typeCode() != RESOURCE_TEXTURE || !resource->name()) continue;
    if (std::strstr(resource->name(), previous.c_str()))
      textures.push_back(SmartReference<TextureResource>(static_cast<TextureResource*>(resource)));
  }
  // The walk's reference is dropped before the reloads begin to alter the cache.
  iterator = nullptr;
  for (SmartReference<TextureResource>& texture : textures) {
    // Copied because reloading renames the texture. With "data/gui/control" as the old folder and
    // "skins/dark" as the new one, "data/gui/control/a.png" becomes "skins/dark/a.png"; anything
    // in front of the old folder is dropped.
    const std::string name = texture->name();
    const size_t at = name.find(previous);
    const std::string path = std::string(p_folder) + name.substr(at + previous.size());
    texture->reloadFromFile(path.c_str());
  }
  logInfo("re-skin complete");
  return true;
}

// Binds program 0 itself, so quads pending for another texture must be flushed before the call.
void GUIDraw::drawSkin(TextureResource* p_image, const GUIQuad& p_quad) {
  if (!p_image) return;
  bindProgram(&p_image->texture(), 0);
  drawNineSlice(p_quad, static_cast<int>(p_image->desc().width), static_cast<int>(p_image->desc().height), true);
  flush();
}

}  // namespace orvo
