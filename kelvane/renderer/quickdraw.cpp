/*
 * Collects vertices in a drawer and turns them into point, line or triangle lists, which are drawn
 * one primitive at a time through uniforms instead of vertex buffers. Vertices take the drawer's
 * colours and texture coordinates when they are added, while texture and size are read when the
 * list is built, and space, depth, blend and transform settings when it is submitted. Submission
 * saves the current output and shader setup, picks a program, sends the matrices, loops over the
 * primitives and puts everything back. The drawers share one set of programs, states and a white
 * texture: the constructor makes the states and the texture, and programs are requested when first
 * needed. The geometry helpers convert between the drawer's space, world space and screen pixels
 * using the viewport current at the time of the call.
 */
#include "renderer/quickdraw.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "core/log.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/uiframe.h"
#include "renderer/quickdrawshared.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/shader.h"

namespace orvo {

namespace {

// The shared set is built on the first call and lives until the process ends. Releasing it only
// empties the members, so references to the set itself stay valid.
QuickDrawShared& shared() {
  static QuickDrawShared s_shared;
  return s_shared;
}

// A program kept in a slot, asked for again when its compile failed (it has then left the
// resource cache, so the request compiles it anew).
bool needsRequest(const SmartReference<ShaderResource>& p_slot) {
  // The compile must be done before validity is asked: a program still compiling counts as usable
  // here and is not requested a second time.
  return !p_slot || (p_slot->isCompileDone() && !p_slot->shader().valid(false));
}

// The line (kind 1) or triangle program for lists without a texture.
SmartReference<ShaderResource> untexturedShader(int32_t p_kind, const std::string& p_colorProcessor) {
  // Line programs do not depend on the colour processor, so they have one slot, while triangle
  // programs have one slot per processor name.
  QuickDrawShared& s = shared();
  ShaderDefines defines;
  if (p_kind == 1) {
    if (needsRequest(s.lineUntextured)) {
      defines.addDefine(ShaderDefine{"QUICK_UNTEXTURED", "1", ""});
      s.lineUntextured = getShaderResource("data/shader/ui/quickline.vert", "data/shader/ui/quickline.frag", defines);
    }
    return s.lineUntextured;
  }
  // Indexing the map inserts an empty slot for a new name. The check below sees it as null and
  // fills it in place through the reference.
  SmartReference<ShaderResource>& slot = s.trianglesUntextured[p_colorProcessor];
  if (needsRequest(slot)) {
    defines.addDefine(ShaderDefine{"COLOR_PROCESSOR", p_colorProcessor, ""});
    defines.addDefine(ShaderDefine{"QUICK_UNTEXTURED", "1", ""});
    slot = getShaderResource("data/shader/ui/quicktri.vert", "data/shader/ui/quicktri.frag", defines);
  }
  return slot;
}

// Builds all states by editing one description step by step, so each state inherits what was set
// for the one before and the order of the blocks matters. Each create call stands left of the &&
// so that it still runs after an earlier one failed.
bool createStates(QuickDrawShared& r_s) {
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE;
  // With both alpha factors at one and the max operation, the target keeps the larger alpha: 0.3
  // drawn over 0.8 leaves 0.8. Overlapping shapes therefore never lower the alpha of the output.
  blend.blendOpAlpha = cpr::BLEND_OP_MAX;
  bool ok = r_s.normal.create(blend);
  // Only the source colour factor changes: premultiplied colours already contain their alpha and
  // must not be multiplied by it again.
  blend.srcColor = cpr::BLEND_ONE;
  ok = r_s.premultiplied.create(blend) && ok;
  cpr::DepthStencilStateDesc depth;
  depth.depthWrite = 0;
  depth.depthTestFunc = cpr::COMPARE_LESS;
  ok = r_s.depthLess.create(depth) && ok;
  depth.depthTestFunc = cpr::COMPARE_LESS_EQUAL;
  ok = r_s.depthLessEqual.create(depth) && ok;
  depth.depthTest = 0;
  depth.depthTestFunc = cpr::COMPARE_ALWAYS;
  ok = r_s.depthNone.create(depth) && ok;
  // The index is a bit set, bit 0 for the scissor test and bit 1 for back-face culling.
  // submitDrawList computes the same index, so the two must change together: index 3 is scissor
  // and culling.
  for (int i = 0; i < 4; ++i) {
    cpr::RasterStateDesc raster;
    raster.fillMode = cpr::FILL_SOLID;
    raster.scissorTest = (i & 1) ? 1 : 0;
    raster.cullMode = (i & 2) ? cpr::CULL_BACK : cpr::CULL_NONE;
    ok = r_s.raster[i].create(raster) && ok;
  }
  return ok;
}

// Finishes a pending compile; false when the program cannot be used.
bool readyShader(ShaderResource* p_shader) { return p_shader && p_shader->waitForShader() && p_shader->shader().valid(false); }

// Column-major orthographic projection with z' = 0.5 - 0.05 z.
matrix orthographic(float p_left, float p_right, float p_bottom, float p_top) {
  // The x and y terms map the given edges to -1 and +1: with left 0 and right 800, x = 800 gives 2
  // - 1 = 1. Passing a bottom larger than the top makes m[5] negative, which is how the top-down
  // space flips y. In z, -10 maps to 1 and +10 to 0, so a larger z is nearer under the less
  // comparison.
  matrix m = matrix::identity();
  m[0] = 2.0f / (p_right - p_left);
  m[5] = 2.0f / (p_top - p_bottom);
  m[12] = -(p_right + p_left) / (p_right - p_left);
  m[13] = -(p_top + p_bottom) / (p_top - p_bottom);
  m[10] = -0.05f;
  m[14] = 0.5f;
  return m;
}

// Multiplies a column-major matrix, element = column * 4 + row, with a column vector. The result
// is not divided by w, so callers that project must do that themselves.
Vector4 transformPoint(const float* p_m, const Vector4& p_v) {
  return {p_m[0] * p_v.x + p_m[4] * p_v.y + p_m[8] * p_v.z + p_m[12] * p_v.w,
          p_m[1] * p_v.x + p_m[5] * p_v.y + p_m[9] * p_v.z + p_m[13] * p_v.w,
          p_m[2] * p_v.x + p_m[6] * p_v.y + p_m[10] * p_v.z + p_m[14] * p_v.w,
          p_m[3] * p_v.x + p_m[7] * p_v.y + p_m[11] * p_v.z + p_m[15] * p_v.w};
}

struct Viewport {
  float width, height;
};

// Reads the viewport at the moment of the call, so after a change of output it has to be fetched
// again. The sizes become floats so that the aspect ratio is not cut by integer division.
Viewport currentViewport() {
  const cpr::Rect& v = cpr::Render::getViewport();
  return {static_cast<float>(static_cast<uint32_t>(v.width)), static_cast<float>(static_cast<uint32_t>(v.height))};
}

// The preset table: colour, then secondary colour.
constexpr float kPresets[10][2][3] = {
    {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},       {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
    {{1.0f, 0.039f, 0.039f}, {0.0f, 0.0f, 0.0f}},   {{0.039f, 0.6863f, 0.039f}, {0.0f, 0.0f, 0.0f}},
    {{0.0588f, 0.0588f, 1.0f}, {0.0f, 0.0f, 0.0f}}, {{1.0f, 0.6863f, 0.1f}, {0.0f, 0.0f, 0.0f}},
    {{1.0f, 0.5f, 0.2f}, {0.0f, 0.0f, 0.0f}},       {{1.0f, 0.2f, 0.5f}, {0.5f, 0.2f, 0.3f}},
    {{0.5f, 0.1f, 0.8f}, {0.2f, 0.0f, 0.4f}},       {{1.0f, 0.4f, 0.2f}, {0.7f, 0.5f, 0.3f}},
};

void copy4(float* r_to, const float* p_from) { std::memcpy(r_to, p_from, 4 * sizeof(float)); }

// The difference is not normalised, so its length is that of the segment, and two vertices at the
// same place give zero.
void setDirection(QuickDrawVertex& r_vertex, const QuickDrawVertex& p_to, const QuickDrawVertex& p_from) {
  r_vertex.neighbourDirection[0] = p_to.position[0] - p_from.position[0];
  r_vertex.neighbourDirection[1] = p_to.position[1] - p_from.position[1];
  r_vertex.neighbourDirection[2] = p_to.position[2] - p_from.position[2];
  r_vertex.neighbourDirection[3] = p_to.w - p_from.w;
}

// Parameter indices of the program a list is drawn with, looked up once per list.
struct ListParams {
  uint16_t model, viewProjection, rasterTransform, viewRect, bufferHeight, texture, premultAlpha;
  uint16_t pointSize, lineWidth, color, colorb, p;
  uint16_t prevDir, nextDir, colors[3], colorsb[2], ps[3], texs[3];
};

// The indices belong to the program passed in and must not be used with another one, which is why
// submitDrawList looks them up after it has chosen the program.
ListParams lookUp(cpr::Shader& p_shader) {
  auto f = [&p_shader](const char* p_name) { return p_shader.findParameter(p_name); };
  ListParams p;
  p.model = f("uModelMatrix");
  p.viewProjection = f("uViewProjectionMatrix");
  p.rasterTransform = f("uRasterTransform");
  p.viewRect = f("uViewRect");
  p.bufferHeight = f("uBufferHeight");
  p.texture = f("tTex");
  p.premultAlpha = f("uPremultAlpha");
  p.pointSize = f("uPointSize");
  p.lineWidth = f("uLineWidth");
  p.color = f("uColor");
  p.colorb = f("uColorb");
  p.p = f("uP");
  p.prevDir = f("uPrevDir");
  p.nextDir = f("uNextDir");
  const char* colors[3] = {"uColor1", "uColor2", "uColor3"};
  const char* ps[3] = {"uP1", "uP2", "uP3"};
  const char* texs[3] = {"uTex1", "uTex2", "uTex3"};
  for (int i = 0; i < 3; ++i) {
    p.colors[i] = f(colors[i]);
    p.ps[i] = f(ps[i]);
    p.texs[i] = f(texs[i]);
  }
  p.colorsb[0] = f("uColor1b");
  p.colorsb[1] = f("uColor2b");
  return p;
}

// Each point is six vertices, two triangles, placed by the shader from the uniforms. The uniforms
// change between draws, so every point costs its own draw call.
void drawPoints(const QuickDrawList& p_list, const ListParams& p_p, float p_scale) {
  cpr::Render::setFloatAt(p_p.pointSize, p_list.size * p_scale);
  for (const QuickDrawVertex& v : p_list.vertices) {
    cpr::Render::setVec4ArrayAt(p_p.color, v.color, 1);
    cpr::Render::setVec4ArrayAt(p_p.colorb, v.secondaryColor, 1);
    cpr::Render::setVec3ArrayAt(p_p.p, v.position, 1);
    cpr::Render::draw(6);
  }
}

void drawLines(const QuickDrawList& p_list, const ListParams& p_p, float p_scale) {
  cpr::Render::setFloatAt(p_p.lineWidth, p_list.size * p_scale);
  const size_t count = p_list.vertices.size();
  // The condition needs both ends of a line, so an odd last vertex is dropped: five vertices give
  // two lines.
  for (size_t i = 0; 2 * i + 1 < count; ++i) {
    const QuickDrawVertex& a = p_list.vertices[2 * i];
    const QuickDrawVertex& b = p_list.vertices[2 * i + 1];
    // The first end carries the direction of the segment before and the second end that of the
    // segment after. Both are zero for plain line lists and at the open ends of a strip.
    cpr::Render::setVec3ArrayAt(p_p.prevDir, a.neighbourDirection, 1);
    cpr::Render::setVec3ArrayAt(p_p.nextDir, b.neighbourDirection, 1);
    cpr::Render::setVec4ArrayAt(p_p.colors[0], a.color, 1);
    cpr::Render::setVec4ArrayAt(p_p.colors[1], b.color, 1);
    cpr::Render::setVec4ArrayAt(p_p.colorsb[0], a.secondaryColor, 1);
    cpr::Render::setVec4ArrayAt(p_p.colorsb[1], b.secondaryColor, 1);
    cpr::Render::setVec3ArrayAt(p_p.ps[0], a.position, 1);
    cpr::Render::setVec3ArrayAt(p_p.ps[1], b.position, 1);
    cpr::Render::setFloatAt(p_p.texs[0], a.texCoord[0]);
    cpr::Render::setFloatAt(p_p.texs[1], b.texCoord[0]);
    cpr::Render::draw(6);
  }
}

// Takes no scale because triangles have no size or width in pixels. Secondary colours are not
// sent, so they only affect points and lines. Left-over vertices are ignored: seven give two
// triangles.
void drawTriangles(const QuickDrawList& p_list, const ListParams& p_p) {
  const size_t count = p_list.vertices.size();
  for (size_t i = 0; 3 * i + 2 < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      const QuickDrawVertex& v = p_list.vertices[3 * i + size_t(k)];
      cpr::Render::setVec4ArrayAt(p_p.colors[k], v.color, 1);
      cpr::Render::setVec3ArrayAt(p_p.ps[k], v.position, 1);
      cpr::Render::setVec2ArrayAt(p_p.texs[k], v.texCoord, 1);
    }
    cpr::Render::draw(3);
  }
}

}  // namespace

// Must run while the GPU device still exists. Only a constructor makes the states again, so no
// drawer made earlier may draw after this until a new one has been constructed.
void QuickDrawShared::release() {
  white = nullptr;
  point = nullptr;
  line = nullptr;
  triangles.clear();
  lineUntextured = nullptr;
  trianglesUntextured.clear();
  normal.destroy();
  premultiplied.destroy();
  depthLess.destroy();
  depthNone.destroy();
  depthLessEqual.destroy();
  for (cpr::RasterState& state : raster) state.destroy();
  statesMade = false;
}

void QuickDraw::releaseSharedObjects() { shared().release(); }

// ---- Construction ----

QuickDraw::QuickDraw(int32_t p_spaceMode) : spaceMode(p_spaceMode) {
  // The stack starts with one identity matrix and popTransform never removes the last one, so
  // back() is valid for the drawer's whole life.
  transformStack.push_back(matrix::identity());
  QuickDrawShared& s = shared();
  if (!s.white) s.white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  if (!s.statesMade) {
    // Set before the attempt, so a failure is logged once and not retried by each new drawer. Only
    // a release clears the flag.
    s.statesMade = true;
    if (!createStates(s)) logError("QuickDraw: the shared render states cannot be made");
  }
  const float fontScale = spaceMode == Pixels ? 1.0f : UIFrame::getMaxMonitorScale();
  textStyle.setFont(getFontSheet("data/gui/font/segoeUI16.ini", "data/gui/font/segoeUI16.tga", fontScale, 0.0f));
  setTextSize(24.0f);
}

// Nothing is copied back to an annotated image here: finishAnnotation has to be called before the
// drawer goes away.
QuickDraw::~QuickDraw() {
  textStyle.font = nullptr;
  annotationOutput.destroy();
}

// ---- State ----

void QuickDraw::setColor(float p_r, float p_g, float p_b, float p_a) {
  const float c[4] = {p_r, p_g, p_b, p_a};
  copy4(color, c);
  copy4(secondaryColor, c);
}

void QuickDraw::setColors(const Vector4& p_color, const Vector4& p_secondaryColor) {
  const float a[4] = {p_color.x, p_color.y, p_color.z, p_color.w};
  const float b[4] = {p_secondaryColor.x, p_secondaryColor.y, p_secondaryColor.z, p_secondaryColor.w};
  copy4(color, a);
  copy4(secondaryColor, b);
}

void QuickDraw::setColorPreset(int32_t p_index, float p_alpha) {
  // This test has to come before the table access, since the table has ten rows and index 10 lies
  // just past its end. The current alpha is kept as well, and p_alpha is ignored.
  if (p_index == 10) return;
  if (p_index < 0 || p_index > 10) {
    setColor(0.0f, 0.0f, 0.0f, p_alpha);
    return;
  }
  const float(&preset)[2][3] = kPresets[p_index];
  for (int i = 0; i < 3; ++i) {
    color[i] = preset[0][i];
    secondaryColor[i] = preset[1][i];
  }
  color[3] = secondaryColor[3] = p_alpha;
}

// The result of the wait is not checked. A program that failed to compile is still kept as the
// override, and triangle lists then draw nothing instead of falling back to the shared program.
void QuickDraw::setTriangleShader(SmartReference<ShaderResource> p_shader) {
  if (p_shader) p_shader->waitForShader();
  shaderOverrides[2] = std::move(p_shader);
}

// While annotating, one unit is one pixel of the image, so the GUI scale must not apply.
float QuickDraw::getPixelScale() const {
  if (unscaled || isAnnotating()) return 1.0f;
  return GUIDraw::getScale();
}

float QuickDraw::spaceScale() const { return spaceMode == Pixels ? 1.0f : getPixelScale(); }

// ---- Raster transform ----

void QuickDraw::pushTransform() {
  // The push is dropped at the limit and the top matrix stays as it is, so later translate and
  // scale calls act on the caller's own level.
  if (transformStack.size() >= kTransformStackDepth) {
    logError("QuickDraw stack overflow!\n");
    return;
  }
  transformStack.push_back(transformStack.back());
}

void QuickDraw::popTransform() {
  if (transformStack.size() <= 1) {
    logError("QuickDraw stack underflow!\n");
    return;
  }
  transformStack.pop_back();
}

// Applies the move before the existing transform, so earlier scaling affects it: scale(2, 2) then
// translate(10, 0) shifts by 20, while the reverse order shifts by 10.
void QuickDraw::translate(float p_x, float p_y) {
  matrix& m = transformStack.back();
  for (int r = 0; r < 4; ++r) m[12 + r] += p_x * m[r] + p_y * m[4 + r];
}

// Multiplies only the x and y columns and leaves the translation column alone, so scaling happens
// around the point that earlier translations moved to.
void QuickDraw::scale(float p_x, float p_y) {
  matrix& m = transformStack.back();
  for (int r = 0; r < 4; ++r) {
    m[r] *= p_x;
    m[4 + r] *= p_y;
  }
}

// ---- Batch ----

void QuickDraw::begin(int32_t p_mode) {
  // Only the mode and the vertices are reset. Colour, texture, size and the transform stack carry
  // over from the previous batch.
  primitiveMode = p_mode;
  vertices.clear();
}

void QuickDraw::addVertex(float p_x, float p_y, float p_z) {
  // Zero initialisation leaves w and the neighbour direction at 0. Colours and texture coordinates
  // are copied now, so they must be set before the vertex they belong to.
  QuickDrawVertex v{};
  v.position[0] = p_x;
  v.position[1] = p_y;
  v.position[2] = p_z;
  copy4(v.color, color);
  copy4(v.secondaryColor, secondaryColor);
  v.texCoord[0] = texCoord[0];
  v.texCoord[1] = texCoord[1];
  vertices.push_back(v);
}

void QuickDraw::end() {
  QuickDrawList list = buildDrawList();
  submitDrawList(list);
}

// Works on copies and leaves the batch untouched. An empty batch or mode None returns type EMPTY
// with no vertices, which submitDrawList accepts and draws as nothing.
QuickDrawList QuickDraw::buildDrawList() const {
  QuickDrawList list;
  list.texture = texture;
  list.size = size;
  const std::vector<QuickDrawVertex>& v = vertices;
  const size_t n = v.size();
  if (n == 0) return list;
  std::vector<QuickDrawVertex>& out = list.vertices;
  switch (primitiveMode) {
    case Points:
    case Lines:
    case Triangles:
      list.type = primitiveMode == Points ? QuickDrawList::POINTS
                  : primitiveMode == Lines ? QuickDrawList::LINES
                                           : QuickDrawList::TRIANGLES;
      out = v;
      break;
    case TriangleStrip:
      list.type = QuickDrawList::TRIANGLES;
      // Odd triangles swap their last two corners so that the whole strip has one winding, which
      // back-face culling depends on. Vertices 0 to 3 give 2, 1, 0 and then 3, 1, 2.
      for (size_t k = 2; k < n; ++k) {
        out.push_back(v[k]);
        out.push_back(v[k % 2 == 0 ? k - 1 : k - 2]);
        out.push_back(v[k % 2 == 0 ? k - 2 : k - 1]);
      }
      break;
    case TriangleFan:
      list.type = QuickDrawList::TRIANGLES;
      // Each triangle joins the first vertex to two consecutive ones, so five vertices give three
      // triangles and fewer than three give none.
      for (size_t j = 2; j < n; ++j) {
        out.push_back(v[0]);
        out.push_back(v[j - 1]);
        out.push_back(v[j]);
      }
      break;
    case Quads:
      list.type = QuickDrawList::TRIANGLES;
      // A quad is cut along the diagonal from corner 1 to corner 3, and both halves keep the
      // winding of the corner order. An incomplete last quad is dropped: ten vertices give two
      // quads.
      for (size_t i = 0; 4 * i + 3 < n; ++i) {
        const QuickDrawVertex* q = &v[4 * i];
        for (size_t k : {3u, 0u, 1u, 3u, 1u, 2u}) out.push_back(q[k]);
      }
      break;
    case LineStrip:
    case LineLoop: {
      list.type = QuickDrawList::LINES;
      const bool loop = primitiveMode == LineLoop;
      for (size_t l = 1; l < n; ++l) {
        // Copies are needed because an inner vertex ends one segment and starts the next, and each
        // use needs a different direction.
        QuickDrawVertex first = v[l - 1], second = v[l];
        if (l > 1)
          setDirection(first, v[l - 1], v[l - 2]);
        else if (loop)
          setDirection(first, v[0], v[n - 1]);
        if (l + 1 < n)
          setDirection(second, v[l + 1], v[l]);
        else if (loop)
          setDirection(second, v[0], v[n - 1]);
        out.push_back(first);
        out.push_back(second);
      }
      // Adds the segment from the last vertex back to the first, whose neighbours are the last and
      // the first segment of the strip. Two vertices make a single line, and closing it would only
      // draw that line twice, so at least three are required.
      if (loop && out.size() > 2) {
        QuickDrawVertex last = v[n - 1], first = v[0];
        setDirection(last, v[n - 1], v[n - 2]);
        setDirection(first, v[1], v[0]);
        out.push_back(last);
        out.push_back(first);
      }
      break;
    }
    default:
      break;
  }
  return list;
}

void QuickDraw::submitDrawList(QuickDrawList& p_list) {
  QuickDrawShared& s = shared();
  cpr::Output* previousOutput = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  // Held by value, not by reference, so that binding another output below cannot alter the saved
  // rectangle.
  const cpr::Rect previousViewport = cpr::Render::getViewport();
  const bool annotating = isAnnotating() && annotationOutput.valid();
  if (annotating) cpr::Render::setOutput(&annotationOutput, -1);
  // The viewport is set after the output so that the saved rectangle is the one that stands at the
  // end. Every way out of this method has to call this.
  auto restoreOutput = [&]() {
    if (!annotating) return;
    cpr::Render::setOutput(previousOutput, previousLayer);
    cpr::Render::setViewport(previousViewport);
  };
  cpr::Output* output = cpr::Render::getOutput();
  // This exit comes before any state is pushed, so there is nothing to pop.
  if (!output) {
    restoreOutput();
    return;
  }
  // Read after the annotation output is bound, so that the projection fits the target that is
  // really drawn to.
  const Viewport viewport = currentViewport();
  const float w = viewport.width, h = viewport.height;

  cpr::Render::pushBlendState(premultipliedAlpha ? &s.premultiplied : &s.normal);
  // Any depth mode other than 1 or 2 turns the depth test off.
  cpr::Render::pushDepthStencilState(depthMode == 2 ? &s.depthLessEqual : depthMode == 1 ? &s.depthLess : &s.depthNone);
  cpr::Render::pushRasterState(&s.raster[(scissorTest ? 1 : 0) + (cullBackFaces ? 2 : 0)]);
  const float scale = spaceScale();

  cpr::Shader* previousShader = cpr::Render::getShader();
  const cpr::VertexLayout* previousLayout = cpr::Render::getVertexLayout();
  const uint32_t previousPrimitive = cpr::Render::getPrimitive();
  const int32_t kind = p_list.type == QuickDrawList::TRIANGLES ? 2 : p_list.type == QuickDrawList::POINTS ? 0 : 1;
  SmartReference<ShaderResource> program;
  // The choice goes from the drawer's override to the untextured variant and last to the shared
  // textured program. Points have no untextured variant. The type check keeps EMPTY lists, which
  // count as kind 1, from using the line override.
  if (p_list.type < QuickDrawList::EMPTY && shaderOverrides[kind]) program = shaderOverrides[kind];
  if (!program && kind != 0 && !p_list.texture) program = untexturedShader(kind, colorProcessor);
  if (!program) program = getShader(kind, colorProcessor);

  // This waits for a pending compile, so the first use of a program can stall. If the program is
  // unusable the draw is skipped, but the restoring code below still runs.
  if (readyShader(program.get())) {
    cpr::Shader& shader = program->shader();
    cpr::Render::setShader(&shader);
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    const ListParams params = lookUp(shader);

    // The matrix stacks are read here and not in addVertex, so the matrices current at submission
    // apply to the whole list.
    if (spaceMode == World) {
      cpr::Render::setMatrixAt(params.model, cpr::Mat::getTop(cpr::Mat::MODEL));
      cpr::Render::setMatrixAt(params.viewProjection, cpr::Mat::getViewProjection());
    } else {
      const matrix identity = matrix::identity();
      matrix projection;
      if (spaceMode == ScreenTopDown)
        projection = orthographic(0.0f, w / scale, h / scale, 0.0f);
      else if (spaceMode == Normalized)
        projection = orthographic(-w / h, w / h, -1.0f, 1.0f);
      else
        projection = orthographic(0.0f, w / scale, 0.0f, h / scale);
      cpr::Render::setMatrixAt(params.model, identity.m);
      cpr::Render::setMatrixAt(params.viewProjection, projection.m);
    }
    // Translations are given in GUI pixels and the shader needs device pixels, so a shift of 10 at
    // scale 1.5 becomes 15. This is done on a copy, as scaling the stack itself would build up
    // with each draw.
    matrix raster = transformStack.back();
    raster[12] *= scale;
    raster[13] *= scale;
    raster[14] *= scale;
    cpr::Render::setMatrixAt(params.rasterTransform, raster.m);
    const cpr::Rect& v = cpr::Render::getViewport();
    const int32_t rect[4] = {v.x, v.y, v.width, v.height};
    cpr::Render::setInt4ArrayAt(params.viewRect, rect, 1);
    cpr::Render::setIntAt(params.bufferHeight, static_cast<int32_t>(output->getHeight()));
    if (p_list.type != QuickDrawList::POINTS) {
      // The white texture stands in when the list has none, so that a program that samples a
      // texture, such as an override, still has one bound.
      const TextureResource* image = p_list.texture ? p_list.texture.get() : s.white.get();
      cpr::Render::setTextureAt(params.texture, image ? &image->texture() : nullptr);
      cpr::Render::setFloatAt(params.premultAlpha, p_list.texture && premultipliedAlpha ? 1.0f : 0.0f);
    }
    if (p_list.type == QuickDrawList::POINTS)
      drawPoints(p_list, params, scale);
    else if (p_list.type == QuickDrawList::LINES)
      drawLines(p_list, params, scale);
    else
      drawTriangles(p_list, params);
  }

  // These pops match the three pushes above and must run whether or not anything was drawn, or the
  // state stacks would drift with every failed program.
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
  cpr::Render::popRasterState();
  cpr::Render::setPrimitive(previousPrimitive);
  cpr::Render::setShader(previousShader);
  cpr::Render::setVertexLayout(previousLayout);
  restoreOutput();
}

// ---- Geometry ----

Vector4 QuickDraw::toScreen(Vector4 p_point) const {
  // The incoming w is ignored and the point is treated as a position. The drawer's raster
  // transform is not applied to the result.
  p_point.w = 1.0f;
  const Viewport v = currentViewport();
  const float s = spaceScale();
  switch (spaceMode) {
    case ScreenTopDown:
      // The height is first brought to GUI pixels: 1080 at scale 1.5 is 720, so y = 20 from the
      // top becomes 700 from the bottom.
      return {p_point.x, v.height / s - p_point.y, p_point.z, p_point.w};
    case Normalized: {
      const float a = v.width / v.height;
      return {(p_point.x / a * 0.5f + 0.5f) * v.width / s, (p_point.y * 0.5f + 0.5f) * v.height / s, p_point.z,
              p_point.w};
    }
    case World: {
      // The point is in model space, as for addVertex. There is no check of the clip w, so the
      // result has a meaning only for points in front of the camera. Depth is dropped and z
      // returned as 0.
      const Vector4 world = transformPoint(cpr::Mat::getTop(cpr::Mat::MODEL), p_point);
      const Vector4 c = transformPoint(cpr::Mat::getViewProjection(), world);
      return {(c.x / c.w * 0.5f + 0.5f) / s * v.width, (c.y / c.w * 0.5f + 0.5f) / s * v.height, 0.0f, 1.0f};
    }
    default:
      return p_point;
  }
}

Vector4 QuickDraw::worldToDrawer(const Vector4& p_point) const {
  if (spaceMode == World) return p_point;
  const Viewport v = currentViewport();
  const float s = spaceScale();
  // Only view and projection are applied, since the input is already in world space. toScreen also
  // applies the model matrix in space World, so the two differ when that matrix is not identity.
  const Vector4 c = transformPoint(cpr::Mat::getViewProjection(), {p_point.x, p_point.y, p_point.z, 1.0f});
  const float px = (c.x / c.w * 0.5f + 0.5f) / s * v.width;
  const float py = (c.y / c.w * 0.5f + 0.5f) / s * v.height;
  switch (spaceMode) {
    case ScreenTopDown:
      return {px, v.height / s - py, 0.0f, 1.0f};
    case Normalized:
      return {(2.0f * px - v.width) / v.height * s, (2.0f * py - v.height) / v.height * s, 0.0f, 1.0f};
    default:
      return {px, py, 0.0f, 1.0f};
  }
}

Vector4 QuickDraw::offsetByPixels(const Vector4& p_origin, const Vector4& p_direction, float p_pixels) const {
  // The direction is normalised first, so its length has no effect on the distance.
  Vector4 d;
  normalizeXYZ(p_direction, d);
  const float scale = getPixelScale();
  const float distance = p_pixels / scale;
  const Viewport v = currentViewport();
  switch (spaceMode) {
    case Normalized: {
      const float k = 2.0f * distance / v.height;
      return {p_origin.x + d.x * k, p_origin.y + d.y * k, p_origin.z + d.z * k, p_origin.w + d.w * k};
    }
    case ScreenTopDown:
      // Directions are given with y up, while y grows downwards in this space.
      d.y = -d.y;
      [[fallthrough]];
    case Screen:
    case Pixels:
      return {p_origin.x + distance * d.x, p_origin.y + distance * d.y, p_origin.z + distance * d.z,
              p_origin.w + distance * d.w};
    default: {
      Vector4 c = transformPoint(cpr::Mat::getModelViewProjection(), {p_origin.x, p_origin.y, p_origin.z, 1.0f});
      // Moves the origin right in clip space, where 50 pixels of a viewport 1000 wide are 0.1. The
      // scale cancels the division above, and multiplying by w makes up for the later perspective
      // divide.
      c.x += 2.0f * distance * scale / v.width * c.w;
      const Vector4 back = transformPoint(cpr::Mat::getInverseModelViewProjection(), c);
      const float bw = back.w != 0.0f ? back.w : 1.0f;
      const float dx = back.x / bw - p_origin.x, dy = back.y / bw - p_origin.y, dz = back.z / bw - p_origin.z;
      // This is how long the pixel distance is in model units at the origin's depth, measured
      // along the screen's x axis. The same length is then taken along the wanted direction, so a
      // line pointing towards or away from the viewer looks shorter.
      const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
      return {p_origin.x + length * d.x, p_origin.y + length * d.y, p_origin.z + length * d.z,
              p_origin.w + length * d.w};
    }
  }
}

// Adds exactly two vertices, so in mode Lines each call is a separate line, while in a strip
// consecutive calls are joined.
void QuickDraw::addPixelLine(const Vector4& p_origin, const Vector4& p_direction, float p_pixels) {
  addVertex(p_origin.x, p_origin.y, p_origin.z);
  const Vector4 end = offsetByPixels(p_origin, p_direction, p_pixels);
  addVertex(end.x, end.y, end.z);
}

// ---- Shared objects ----

SmartReference<ShaderResource> QuickDraw::getShader(int32_t p_kind, const std::string& p_colorProcessor) {
  QuickDrawShared& s = shared();
  if (p_kind == 0 || p_kind == 1) {
    SmartReference<ShaderResource>& slot = p_kind == 0 ? s.point : s.line;
    // A program whose compile failed has left the resource cache: asking again compiles it anew
    // (asking while it is still cached gives the same program).
    if (!slot || (slot->isCompileDone() && !slot->shader().valid(false)))
      slot = p_kind == 0 ? getShaderResource("data/shader/ui/quickpoint.vert", "data/shader/ui/quickpoint.frag")
                         : getShaderResource("data/shader/ui/quickline.vert", "data/shader/ui/quickline.frag");
    return slot;
  }
  auto found = s.triangles.find(p_colorProcessor);
  if (found != s.triangles.end() && found->second &&
      !(found->second->isCompileDone() && !found->second->shader().valid(false)))
    return found->second;
  ShaderDefines defines;
  defines.addDefine(ShaderDefine{"COLOR_PROCESSOR", p_colorProcessor, ""});
  if (!p_colorProcessor.empty()) logInfo("Creating Quickdraw permutation for %s\n", p_colorProcessor.c_str());
  SmartReference<ShaderResource> program =
      getShaderResource("data/shader/ui/quicktri.vert", "data/shader/ui/quicktri.frag", defines);
  // Overwrites the slot, so a program that failed is replaced by the newly requested one.
  s.triangles[p_colorProcessor] = program;
  return program;
}

SmartReference<TextureResource> QuickDraw::getWhiteTexture() {
  QuickDrawShared& s = shared();
  // The same request as in the constructor, repeated so that the texture is available before any
  // drawer exists or after a release.
  if (!s.white) s.white = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  return s.white;
}

void loadMatrix(const matrix& p_matrix) { cpr::Mat::load(p_matrix.m); }

}  // namespace orvo
