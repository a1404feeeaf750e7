/*
 * Draws a fixed test picture that exercises culling, depth, stencil, blending, scissor, viewport
 * and indirect drawing with one shader, one vertex buffer and a set of prebuilt state objects.
 * create() makes those objects once; draw() binds the shader and layout, clears the output and
 * lets a Painter draw row after row. A draw picks a range of the shared vertices, while a matrix
 * and a tint parameter give it its place and colour. States, matrix and tint hold until they are
 * set again, so a row may lean on what the row before it left, and their order matters.
 */
#include "gpu_draw_scene.h"

#include <cmath>
#include <vector>

#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "cpr/vertexlayout.h"

namespace kvtool {

namespace {

// INPUT0 and INPUT1 have to match attributes 0 and 1 of the vertex layout made in create().
const char* kVertexSource =
    "uniform float4x4 uMatrix;\n"
    "BEGIN_PARAMS\n"
    "  INPUT0(float3, inPosition)\n"
    "  INPUT1(float4, inColor)\n"
    "  OUTPUT0(float4, outColor)\n"
    "END_PARAMS\n"
    "{\n"
    "  outColor = inColor;\n"
    "  OUT_POSITION = mul(uMatrix, float4(inPosition, 1.0));\n"
    "}\n";
// The tint multiplies the vertex colour, so white vertices come out in exactly the tint, and a
// tint of 1, 1, 1, 1 shows coloured vertices as they are.
const char* kPixelSource =
    "uniform float4 uTint;\n"
    "BEGIN_PARAMS\n"
    "  INPUT0(float4, inColor)\n"
    "  OUTPUT_COLOR0(float4)\n"
    "END_PARAMS\n"
    "{\n"
    "  OUT_COLOR0 = inColor * uTint;\n"
    "}\n";

// Seven packed floats, 28 bytes. The order and formats are repeated in the vertex layout, so a
// change here needs the same change there and in the shader's inputs.
struct Vertex {
  float x, y, z;
  float r, g, b, a;
};

// Vertex ranges of the one vertex buffer.
constexpr uint32_t kQuad = 0;        // 6: two triangles over -1..1, counter-clockwise on screen
// Each start is the sum of the counts before it, in the order sceneVertices() lists them: 0, 6,
// 12, 18, 22, with 28 vertices in all. Inserting vertices shifts the constants after them.
constexpr uint32_t kCullPair = 6;    // 6: a counter-clockwise triangle (left), a clockwise one (right)
constexpr uint32_t kDiamond = 12;    // 6
constexpr uint32_t kIndexedQuad = 18;  // 4 corners, drawn through the index buffer
constexpr uint32_t kGradient = 22;   // 6: a quad with a colour per corner

// Builds the vertices in the order of the range constants. z stays 0 throughout, so the depth of a
// draw comes from place() alone.
std::vector<Vertex> sceneVertices() {
  const Vertex white = {0, 0, 0, 1, 1, 1, 1};
  auto at = [](Vertex p_vertex, float p_x, float p_y) {
    p_vertex.x = p_x;
    p_vertex.y = p_y;
    return p_vertex;
  };
  const Vertex yellow = {0, 0, 0, 1, 0.9f, 0.1f, 1}, cyan = {0, 0, 0, 0.1f, 0.9f, 1, 1};
  const Vertex red = {0, 0, 0, 1, 0, 0, 1}, green = {0, 0, 0, 0, 1, 0, 1}, blue = {0, 0, 0, 0, 0, 1, 1};
  return {
      at(white, -1, -1), at(white, 1, -1), at(white, 1, 1), at(white, -1, -1), at(white, 1, 1), at(white, -1, 1),
      at(yellow, -0.9f, -0.6f), at(yellow, -0.1f, -0.6f), at(yellow, -0.5f, 0.6f),
      at(cyan, 0.1f, -0.6f), at(cyan, 0.5f, 0.6f), at(cyan, 0.9f, -0.6f),
      at(white, 0, -0.8f), at(white, 0.8f, 0), at(white, 0, 0.8f), at(white, 0, -0.8f), at(white, 0, 0.8f),
      at(white, -0.8f, 0),
      at(white, -1, -1), at(white, 1, -1), at(white, 1, 1), at(white, -1, 1),
      at(red, -1, -1), at(green, 1, -1), at(white, 1, 1), at(red, -1, -1), at(white, 1, 1), at(blue, -1, 1),
  };
}

struct BlendCase {
  uint8_t src, dst, op;
};

// Combines the factor pairs with the blend operations, operation outermost: the 12 pairs under the
// first operation are cases 0 to 11, and case 12 is the first pair under the second. The position
// in the list fixes the square in the picture, so reordering changes the image.
std::vector<BlendCase> blendCases() {
  const uint8_t pairs[][2] = {
      {cpr::BLEND_ONE, cpr::BLEND_ZERO},
      {cpr::BLEND_SRC_ALPHA, cpr::BLEND_ONE_MINUS_SRC_ALPHA},
      {cpr::BLEND_ONE, cpr::BLEND_ONE},
      {cpr::BLEND_DST_COLOR, cpr::BLEND_ZERO},
      {cpr::BLEND_ZERO, cpr::BLEND_SRC_COLOR},
      {cpr::BLEND_ONE_MINUS_SRC_COLOR, cpr::BLEND_ONE_MINUS_DST_COLOR},
      {cpr::BLEND_CONSTANT_COLOR, cpr::BLEND_ONE_MINUS_CONSTANT_COLOR},
      {cpr::BLEND_CONSTANT_ALPHA, cpr::BLEND_ONE_MINUS_CONSTANT_ALPHA},
      {cpr::BLEND_SRC_ALPHA_SATURATE, cpr::BLEND_ONE},
      {cpr::BLEND_DST_ALPHA, cpr::BLEND_ONE_MINUS_DST_ALPHA},
      {cpr::BLEND_ONE_MINUS_DST_ALPHA, cpr::BLEND_DST_ALPHA},
      {cpr::BLEND_SRC_COLOR, cpr::BLEND_DST_COLOR},
  };
  std::vector<BlendCase> cases;
  for (uint8_t op = cpr::BLEND_OP_ADD; op <= cpr::BLEND_OP_MAX; ++op)
    for (const auto& pair : pairs) cases.push_back({pair[0], pair[1], op});
  return cases;
}

}  // namespace

// Members are destroyed in reverse order, so the layout goes before the buffers and the shader it
// was created with.
struct DrawScene::Objects {
  cpr::Shader shader;
  cpr::Buffer vertices, indices, indirect;
  cpr::VertexLayout layout;
  cpr::RasterState cullNone, backCW, frontCCW, wireframe, scissored;
  cpr::DepthStencilState noDepth, less, always, greater, lessNoWrite, stencilWrite, stencilEqual, stencilNotEqual;
  cpr::BlendState noColor;
  std::vector<cpr::BlendState> blends;
  // Both stay at the not-found value until create() looks them up in the compiled shader.
  uint16_t matrix = cpr::Render::kParameterNotFound;
  uint16_t tint = cpr::Render::kParameterNotFound;
};

DrawScene::DrawScene() = default;
// Defined here, where Objects is complete, because the unique_ptr has to be able to delete it.
DrawScene::~DrawScene() = default;

// Shader, buffers and layout return at the first failure, since later steps use them. After a
// false return the objects are only partly made, so draw() may run only once this has returned
// true.
bool DrawScene::create() {
  m_objects = std::make_unique<Objects>();
  Objects& o = *m_objects;
  if (!o.shader.createFromSource(kVertexSource, kPixelSource)) return false;
  o.matrix = o.shader.findParameter("uMatrix");
  o.tint = o.shader.findParameter("uTint");

  std::vector<Vertex> vertices = sceneVertices();
  cpr::BufferDesc desc;
  desc.size = vertices.size() * sizeof(Vertex);
  desc.data = vertices.data();
  if (!o.vertices.create(desc)) return false;
  // The indices count from the start of the whole vertex buffer (18, 19, 20, 18, 20, 21), so the
  // indexed draw needs no base vertex. Their 16 bits match the index format set in the layout
  // below.
  const uint16_t indices[6] = {kIndexedQuad, kIndexedQuad + 1, kIndexedQuad + 2,
                               kIndexedQuad, kIndexedQuad + 2, kIndexedQuad + 3};
  // A fresh description keeps the fields of the previous buffer from carrying over.
  desc = cpr::BufferDesc();
  desc.size = sizeof(indices);
  desc.data = indices;
  desc.type = cpr::BUFFER_INDEX;
  if (!o.indices.create(desc)) return false;
  // One draw of the quad: vertex count, instance count, first vertex, first instance.
  const uint32_t arguments[4] = {6, 1, kQuad, 0};
  desc = cpr::BufferDesc();
  desc.size = sizeof(arguments);
  desc.data = arguments;
  desc.type = cpr::BUFFER_INDIRECT;
  if (!o.indirect.create(desc)) return false;
  cpr::VertexLayoutDesc layout;
  layout.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
  layout.add(1, cpr::ATTRIB_FORMAT_FLOAT4, 0);
  layout.indexFormat = cpr::INDEX_FORMAT_16;
  const cpr::Buffer* buffers[] = {&o.vertices};
  if (!o.layout.create(layout, &o.shader, &o.indices, buffers, 1)) return false;

  // The description is changed step by step, so what is not reset carries on: the wireframe and
  // scissored states also cull nothing. The two culling states start again from the defaults.
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  bool ok = o.cullNone.create(raster);
  raster.fillMode = cpr::FILL_WIREFRAME;
  // Using &= still runs each remaining create() after a failure, so one bad state does not hide
  // another.
  ok &= o.wireframe.create(raster);
  raster.fillMode = cpr::FILL_SOLID;
  raster.scissorTest = 1;
  ok &= o.scissored.create(raster);
  raster = cpr::RasterStateDesc();
  raster.polyWinding = cpr::WINDING_CW;
  ok &= o.backCW.create(raster);
  raster = cpr::RasterStateDesc();
  raster.cullMode = cpr::CULL_FRONT;
  ok &= o.frontCCW.create(raster);

  cpr::DepthStencilStateDesc depth;
  depth.depthTest = 0;
  depth.depthWrite = 0;
  ok &= o.noDepth.create(depth);
  // The plain default description serves as the less test; always and greater change only its
  // comparison.
  depth = cpr::DepthStencilStateDesc();
  ok &= o.less.create(depth);
  depth.depthTestFunc = cpr::COMPARE_ALWAYS;
  ok &= o.always.create(depth);
  depth.depthTestFunc = cpr::COMPARE_GREATER;
  ok &= o.greater.create(depth);
  depth.depthTestFunc = cpr::COMPARE_LESS;
  depth.depthWrite = 0;
  ok &= o.lessNoWrite.create(depth);
  depth = cpr::DepthStencilStateDesc();
  depth.depthTest = 0;
  depth.depthWrite = 0;
  depth.stencilTest = 1;
  // Both entries are set alike, so the two facings are treated the same. REPLACE stores the
  // current stencil reference.
  depth.stencilPass[0] = depth.stencilPass[1] = cpr::STENCIL_REPLACE;
  ok &= o.stencilWrite.create(depth);
  // KEEP leaves the mask untouched, so the equal and not-equal draws test the same stencil
  // contents.
  depth.stencilPass[0] = depth.stencilPass[1] = cpr::STENCIL_KEEP;
  depth.stencilFunc[0] = depth.stencilFunc[1] = cpr::COMPARE_EQUAL;
  ok &= o.stencilEqual.create(depth);
  depth.stencilFunc[0] = depth.stencilFunc[1] = cpr::COMPARE_NOT_EQUAL;
  ok &= o.stencilNotEqual.create(depth);

  cpr::BlendStateDesc blend;
  // With no channel written, a draw changes the stencil and leaves the picture as it was.
  blend.writeMask = 0;
  ok &= o.noColor.create(blend);
  for (const BlendCase& test : blendCases()) {
    blend = cpr::BlendStateDesc();
    blend.blendEnable = 1;
    // Colour and alpha share factors and operation, so each case is one choice for all four
    // channels.
    blend.srcColor = blend.srcAlpha = test.src;
    blend.dstColor = blend.dstAlpha = test.dst;
    blend.blendOpColor = blend.blendOpAlpha = test.op;
    o.blends.emplace_back();
    ok &= o.blends.back().create(blend);
  }
  return ok;
}

// One frame of the scene: the output's grid and the helpers every row draws with.
struct DrawScene::Painter {
  Objects& o;
  // Declared before the cell sizes because members are initialised in declaration order and those
  // are computed from it.
  cpr::Rect output;
  int32_t cellWidth, cellHeight;
  float time;

  Painter(Objects& p_objects, float p_time)
      : o(p_objects), output(cpr::Render::getOutputRect()), cellWidth(output.width / 4),
        cellHeight(output.height / 4), time(p_time) {}

  // Rows count upwards from the bottom. At 256 x 256 a cell is 64 x 64, and cell(1, 2) is x 64, y
  // 128. The division rounds down, so an output not divisible by four leaves a strip of up to
  // three pixels beyond the last cell.
  cpr::Rect cell(int32_t p_column, int32_t p_row) const {
    return cpr::Rect{p_column * cellWidth, p_row * cellHeight, cellWidth, cellHeight};
  }
  void tint(float p_r, float p_g, float p_b, float p_a) const {
    const float value[4] = {p_r, p_g, p_b, p_a};
    cpr::Render::setVec4ArrayAt(o.tint, value, 1);
  }
  // Places the unit geometry: scaled, moved, at a depth, turned by p_angle radians.
  void place(float p_scale, float p_x, float p_y, float p_depth, float p_angle = 0.0f) const {
    cpr::Mat::setMode(cpr::Mat::MODEL);
    cpr::Mat::push();
    // Translation, turn and scale are applied in this order so that a vertex is scaled first, then
    // turned about its own origin, then moved.
    cpr::Mat::translate(p_x, p_y, p_depth);
    if (p_angle != 0.0f) {
      const float c = std::cos(p_angle), s = std::sin(p_angle);
      alignas(16) const float rotation[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      cpr::Mat::postMultiply(rotation);
    }
    cpr::Mat::scale(p_scale, p_scale, 1.0f);
    // Set before the pop, which discards the placement. The parameter keeps it afterwards, so
    // later draws can reuse it without another place().
    cpr::Render::setMatrixAt(o.matrix, cpr::Mat::getTop());
    cpr::Mat::pop();
  }
  // An opaque quad of one colour, placed as place() does.
  void quad(float p_r, float p_g, float p_b, float p_scale, float p_x, float p_y, float p_depth) const {
    tint(p_r, p_g, p_b, 1);
    place(p_scale, p_x, p_y, p_depth);
    cpr::Render::drawFrom(6, kQuad);
  }

  // Row 3: culling and winding; the window turns the triangles slowly.
  void cullingRow() const {
    // All triangles lie at depth 0.5, so depth is switched off and only culling decides what
    // shows.
    cpr::Render::setDepthStencilState(&o.noDepth);
    // The null entry selects the library's default state. Column 0 keeps the left,
    // counter-clockwise triangle, columns 1 and 2 both keep the right, clockwise one, and column 3
    // keeps both. Turning in the plane does not change the winding.
    const cpr::RasterState* culling[4] = {nullptr, &o.backCW, &o.frontCCW, &o.cullNone};
    for (int32_t column = 0; column < 4; ++column) {
      cpr::Render::setViewport(cell(column, 3));
      cpr::Render::setRasterState(culling[column]);
      tint(1, 1, 1, 1);
      place(1.0f, 0, 0, 0.5f, time * 0.5f);
      cpr::Render::drawFrom(6, kCullPair);
    }
    // The depth row sets no raster state before its wireframe cell and relies on this one.
    cpr::Render::setRasterState(&o.cullNone);
  }

  // Row 2: depth tests.
  void depthRow() const {
    cpr::Render::setViewport(cell(0, 2));  // less: green in front of red; blue behind both
    cpr::Render::setDepthStencilState(&o.less);
    // Red stores 0.6 over the cleared 1.0, and green at 0.3 passes. Blue at 0.9 spans -0.8 to 0.2
    // on both axes, wholly inside red's -0.9 to 0.9, so none of it shows.
    quad(0.9f, 0.1f, 0.1f, 0.9f, 0, 0, 0.6f);
    quad(0.1f, 0.9f, 0.1f, 0.5f, 0.2f, 0.2f, 0.3f);
    quad(0.1f, 0.1f, 0.9f, 0.5f, -0.3f, -0.3f, 0.9f);
    cpr::Render::setViewport(cell(1, 2));  // greater: only the half nearer the far plane passes
    // The grey base has to be drawn first: against the cleared depth of 1.0 nothing could pass
    // greater. Over its 0.5 the left square at 0.7 passes and the right one at 0.3 fails.
    cpr::Render::setDepthStencilState(&o.always);
    quad(0.5f, 0.5f, 0.5f, 0.9f, 0, 0, 0.5f);
    cpr::Render::setDepthStencilState(&o.greater);
    quad(1.0f, 0.6f, 0.1f, 0.4f, -0.45f, 0, 0.7f);
    quad(1.0f, 0.6f, 0.1f, 0.4f, 0.45f, 0, 0.3f);
    cpr::Render::setViewport(cell(2, 2));  // a near quad without depth writes is drawn over
    cpr::Render::setDepthStencilState(&o.lessNoWrite);
    // The stored depth stays 1.0 here, so the next quad at 0.8 passes and covers the overlap. Had
    // 0.2 been written, it would fail there.
    quad(0.7f, 0.2f, 0.8f, 0.5f, -0.3f, 0.3f, 0.2f);
    cpr::Render::setDepthStencilState(&o.less);
    quad(0.1f, 0.6f, 0.6f, 0.6f, 0.2f, -0.2f, 0.8f);
    cpr::Render::setViewport(cell(3, 2));  // wireframe, through the index buffer
    cpr::Render::setDepthStencilState(&o.noDepth);
    cpr::Render::setRasterState(&o.wireframe);
    tint(1.0f, 1.0f, 0.3f, 1);
    place(0.8f, 0, 0, 0.5f);
    cpr::Render::drawIndexed(6);
    place(0.5f, 0, 0, 0.5f);
    cpr::Render::drawFrom(6, kDiamond);
    // The blend and bottom rows start with this raster state and with the depth-off state set
    // above.
    cpr::Render::setRasterState(&o.cullNone);
  }

  // Row 1: blending a source colour over a base colour with factor pairs and operations, one
  // square each, left to right and bottom to top.
  void blendRow() const {
    cpr::Render::setViewport(cpr::Rect{0, cellHeight, output.width, cellHeight});
    // The base colour fills the whole row. With the source tint below, source alpha over one minus
    // source alpha under addition gives red 0.8 * 0.7 + 0.2 * 0.3 = 0.62.
    tint(0.2f, 0.4f, 0.6f, 0.5f);
    place(1.0f, 0, 0, 0.5f);
    cpr::Render::drawFrom(6, kQuad);
    tint(0.8f, 0.3f, 0.1f, 0.7f);
    const int32_t squareWidth = output.width / 16, squareHeight = cellHeight / 4;
    for (size_t i = 0; i < o.blends.size(); ++i) {
      const int32_t column = int32_t(i % 16), row = int32_t(i / 16);
      // Each square is inset by a pixel so the base shows as a frame. At 256 x 256, case 17 is
      // column 1, row 1: x 17, y 81, 14 pixels a side. The matrix set for the base still fills
      // whatever viewport is chosen.
      cpr::Render::setViewport(cpr::Rect{column * squareWidth + 1, cellHeight + row * squareHeight + 1,
                                         squareWidth - 2, squareHeight - 2});
      cpr::Render::setBlendState(&o.blends[i]);
      cpr::Render::drawFrom(6, kQuad);
    }
    cpr::Render::setBlendState(nullptr);
  }

  // Row 0: an indirect draw, the scissor test, stencil write and test, a viewport inside a cell.
  void bottomRow() const {
    cpr::Render::setViewport(cell(0, 0));
    tint(0.9f, 0.2f, 0.7f, 1);
    place(0.7f, 0, 0, 0.5f);
    // The vertex count and range come from the buffer made in create(), not from this call.
    cpr::Render::drawIndirect(&o.indirect, 0);
    const cpr::Rect scissorCell = cell(1, 0);
    cpr::Render::setViewport(scissorCell);
    cpr::Render::setRasterState(&o.scissored);
    // The rectangle is in output pixels, not relative to the viewport: at 256 x 256 it is x 72, y
    // 16, 32 wide and 21 high. It cuts a quad that would otherwise fill the cell.
    cpr::Render::setScissor(cpr::Rect{scissorCell.x + cellWidth / 8, scissorCell.y + cellHeight / 4, cellWidth / 2,
                                      cellHeight / 3});
    quad(0.2f, 0.9f, 0.3f, 1.0f, 0, 0, 0.5f);
    cpr::Render::setRasterState(&o.cullNone);
    cpr::Render::setViewport(cell(2, 0));
    cpr::Render::setDepthStencilState(&o.stencilWrite);
    cpr::Render::setBlendState(&o.noColor);
    // The stencil was cleared to 0, so the diamond marks its pixels with 1. The reference must
    // stay 1 for both tests: the equal quad then fills the diamond and the not-equal quad
    // everything around it.
    cpr::Render::setStencilRef(1);
    place(1.0f, 0, 0, 0.5f);
    cpr::Render::drawFrom(6, kDiamond);
    cpr::Render::setBlendState(nullptr);
    cpr::Render::setDepthStencilState(&o.stencilEqual);
    tint(1.0f, 0.3f, 0.3f, 1);
    cpr::Render::drawFrom(6, kQuad);
    cpr::Render::setDepthStencilState(&o.stencilNotEqual);
    tint(0.2f, 0.2f, 0.5f, 1);
    cpr::Render::drawFrom(6, kQuad);
    cpr::Render::setStencilRef(0);
    cpr::Render::setDepthStencilState(&o.noDepth);
    const cpr::Rect viewportCell = cell(3, 0);
    cpr::Render::setViewport(
        cpr::Rect{viewportCell.x + cellWidth / 4, viewportCell.y + cellHeight / 8, cellWidth / 2, cellHeight / 4});
    tint(1, 1, 1, 1);
    place(1.0f, 0, 0, 0.5f);
    cpr::Render::drawFrom(6, kGradient);
  }

  // Orientation marks in three corners, cut out of full-output quads by the scissor.
  void orientationMarks() const {
    // At least one pixel, so an output narrower than 32 still gets its marks.
    const int32_t mark = output.width / 32 > 1 ? output.width / 32 : 1;
    cpr::Render::setViewport(output);
    // No matrix or depth state is set here: the full-size placement and the depth-off state left
    // by bottomRow() make each quad cover the output.
    cpr::Render::setRasterState(&o.scissored);
    const struct {
      cpr::Rect rect;
      float r, g, b;
    } marks[3] = {{{0, 0, mark, mark}, 1, 0, 0},
                  {{0, output.height - mark, mark, mark}, 0, 1, 0},
                  {{output.width - mark, 0, mark, mark}, 0, 0, 1}};
    for (const auto& corner : marks) {
      cpr::Render::setScissor(corner.rect);
      tint(corner.r, corner.g, corner.b, 1);
      cpr::Render::drawFrom(6, kQuad);
    }
  }
};

// Needs a successful create() first. The time reaches only the culling row, at half a radian per
// unit.
void DrawScene::draw(float p_time) {
  const Painter painter(*m_objects, p_time);
  const cpr::Rect output = painter.output;
  cpr::Render::setShader(&m_objects->shader);
  cpr::Render::setVertexLayout(&m_objects->layout);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  // Read by the constant-colour and constant-alpha factors in the blend row.
  cpr::Render::setBlendColor(0.5f, 0.25f, 0.75f, 0.5f);
  cpr::Render::setStencilRef(0);
  cpr::Render::setViewport(output);
  cpr::Render::setScissor(output);
  // The depth and stencil rows count on a depth of 1.0 and a stencil of 0.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.1f,
                     0.1f, 0.12f, 1.0f, 1.0f, 0);

  painter.cullingRow();
  painter.depthRow();
  painter.blendRow();
  painter.bottomRow();
  painter.orientationMarks();

  // Back to the library's defaults for whatever the caller draws next.
  cpr::Render::setRasterState(nullptr);
  cpr::Render::setDepthStencilState(nullptr);
  cpr::Render::setBlendState(nullptr);
  cpr::Render::setBlendColor(1, 1, 1, 1);
  cpr::Render::setScissor(output);
  cpr::Render::setViewport(output);
}

}  // namespace kvtool
