/*
 * Expands line segments into triangle ribbons on the CPU and draws them with a program that
 * applies the width, so one mesh can be drawn at different widths without new vertices. The
 * constructor merely requests the program; createMesh, begin and drawMesh go through shaderReady,
 * which waits for it and finds the parameter slots that the draw calls write to. If the program is
 * unusable, begin still pushes its states so that end stays balanced, and drawMesh draws nothing.
 */
#include "render/linerender.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "cpr/shader.h"

namespace orvo {

namespace {

constexpr const char* kWhite = "data/texture/white.tga";

// The six vertices of one segment into r_out[0..5].
void writeSegment(LineVertex* r_out, LineVertex& r_a, LineVertex& r_b) {
  r_a.texCoord[0] = 0.0f;
  r_a.texCoord[1] = 1.0f;
  r_b.texCoord[0] = 1.0f;
  r_b.texCoord[1] = 1.0f;
  // Copied after the texture coordinates are set, so the copies inherit u and differ only in v and
  // the sign of the offset. An offset of 0.5 becomes the pair 0.5 and -0.5, a ribbon one width
  // across.
  LineVertex a2 = r_a, b2 = r_b;
  a2.offset = -r_a.offset;
  a2.texCoord[1] = 0.0f;
  b2.offset = -r_b.offset;
  b2.texCoord[1] = 0.0f;
  r_out[0] = r_a;
  r_out[1] = a2;
  r_out[2] = b2;
  // The second triangle shares the diagonal from a to b' with the first, which closes the ribbon.
  r_out[3] = r_a;
  r_out[4] = b2;
  r_out[5] = r_b;
}

// Writes one vertex's five fields at the layout's offsets.
inline void writeVertex(uint8_t* r_vertex, const LineVertex& p_v, const uint8_t (&p_offsets)[5]) {
  // Copied field by field because the layout, not the struct, decides where each field lies in the
  // buffer.
  std::memcpy(r_vertex + p_offsets[0], p_v.position, sizeof(p_v.position));
  std::memcpy(r_vertex + p_offsets[1], p_v.tangent, sizeof(p_v.tangent));
  std::memcpy(r_vertex + p_offsets[2], &p_v.offset, sizeof(p_v.offset));
  std::memcpy(r_vertex + p_offsets[3], p_v.color, sizeof(p_v.color));
  std::memcpy(r_vertex + p_offsets[4], p_v.texCoord, sizeof(p_v.texCoord));
}

}  // namespace

// The arguments must not be elements of this same list: the resize may move its storage and leave
// them dangling.
void LineVertexList::addSegment(LineVertex& r_a, LineVertex& r_b) {
  const size_t at = vertices.size();
  vertices.resize(at + 6);
  writeSegment(&vertices[at], r_a, r_b);
}

bool LineVertexList::setSegment(uint32_t p_index, LineVertex& r_a, LineVertex& r_b) {
  // Widened before the multiplication so that a large index cannot wrap round and pass the range
  // check. Slot 2 needs at least 18 vertices.
  const size_t at = size_t(p_index) * 6;
  if (at + 6 > vertices.size()) return false;
  writeSegment(&vertices[at], r_a, r_b);
  return true;
}

void LineVertexList::reset() {
  // Clearing first makes the resize build every vertex anew; resizing alone would keep old ones.
  // All positions are then equal, so unused slots are triangles without area.
  vertices.clear();
  vertices.resize(LineRender::kResetVertexCount);
  changed = true;
}

SmartReference<ShaderResource> LineRender::startCompiling() {
  return getShaderResource("data/shader/ui/line.vert", "data/shader/ui/line.frag");
}

LineRender::LineRender() {
  // Compiled in the background; waited for where it is first needed (shaderReady).
  m_shader = startCompiling();
  cpr::BlendStateDesc blend;
  // The source is added whole and the background kept by one minus alpha, so the shader's colour
  // counts as already multiplied by alpha. At alpha 0.25 three quarters of the background remain.
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_ONE;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  blend.srcAlpha = cpr::BLEND_SRC_ALPHA;
  blend.dstAlpha = cpr::BLEND_ZERO;
  m_blend.create(blend);
  cpr::DepthStencilStateDesc depth;
  // Both depth states are made from this description, so lines never write depth, with or without
  // the test.
  depth.depthWrite = 0;
  depth.depthTestFunc = cpr::COMPARE_LESS;
  m_depthTest.create(depth);
  depth.depthTest = 0;
  m_noDepthTest.create(depth);
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  m_raster.create(raster);
}

LineRender::~LineRender() {
  m_depthTest.destroy();
  m_noDepthTest.destroy();
  m_blend.destroy();
  m_raster.destroy();
  m_shader = nullptr;
}

// Blocks until compiling has finished. The slots are looked up once, and only after the program
// proved valid, so a failed call leaves the lookup to a later one.
bool LineRender::shaderReady() {
  if (!m_shader || !m_shader->waitForShader() || !m_shader->shader().valid(false)) return false;
  if (!m_parametersFound) {
    m_parametersFound = true;
    cpr::Shader& shader = m_shader->shader();
    m_modelView = shader.findParameter("uModelViewMatrix");
    m_projection = shader.findParameter("uProjectionMatrix");
    m_color = shader.findParameter("uColor");
    m_alpha = shader.findParameter("uAlpha");
    m_scale = shader.findParameter("uScale");
    m_fadeBackSide = shader.findParameter("uFadeBackSide");
    m_worldWidths = shader.findParameter("uWorldWidths");
    m_handle = shader.findParameter("tHandle");
  }
  return true;
}

SmartReference<LineRender::Mesh> LineRender::createMesh(const LineVertexList& p_vertices,
                                                        SmartReference<TextureResource> p_texture,
                                                        bool p_fadeBackSide) {
  SmartReference<Mesh> mesh(new Mesh);
  const uint32_t count = static_cast<uint32_t>(p_vertices.vertices.size());
  cpr::BufferDesc desc;
  desc.data = p_vertices.vertices.data();
  desc.size = uint64_t(count) * sizeof(LineVertex);
  // The count is tested first, so an empty list never reaches buffer creation.
  if (count == 0 || !mesh->vertexBuffer.create(desc)) {
    logError("LineRender::createMesh: the vertex buffer of %u vertices cannot be made", count);
    return nullptr;
  }
  mesh->vertexCount = count;
  cpr::VertexLayoutDesc layout;
  // The attributes follow LineVertex in order and size: 12 + 12 + 4 + 4 + 8 = 40 bytes. updateMesh
  // relies on these positions 0-4, so the three must change together.
  layout.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
  layout.add(1, cpr::ATTRIB_FORMAT_FLOAT3, 0);
  layout.add(2, cpr::ATTRIB_FORMAT_FLOAT, 0);
  layout.add(3, cpr::ATTRIB_FORMAT_UNORM8X4, 0);
  layout.add(4, cpr::ATTRIB_FORMAT_FLOAT2, 0);
  // The layout is made against the compiled program, so the first mesh is where the background
  // compile may have to be waited for.
  if (!shaderReady() || !mesh->vertexLayout.createFromVertexBuffer(layout, &m_shader->shader(), &mesh->vertexBuffer)) {
    logError("LineRender::createMesh: the vertex layout cannot be made");
    return nullptr;
  }
  mesh->texture = p_texture ? std::move(p_texture) : getTextureResource(kWhite, cpr::TextureDesc(), 0, true);
  mesh->fadeBackSide = p_fadeBackSide;
  return mesh;
}

// Pair each call with one end: m_began is a flag, not a count, so nested calls would leave states
// on the stacks.
void LineRender::begin(bool p_depthTest) {
  cpr::Render::pushBlendState(&m_blend);
  cpr::Render::pushDepthStencilState(p_depthTest ? &m_depthTest : &m_noDepthTest);
  cpr::Render::pushRasterState(&m_raster);
  m_began = true;
  if (!shaderReady()) return;
  cpr::Render::setShader(&m_shader->shader());
  // Set once here, so a projection changed after begin does not reach the meshes drawn before the
  // next begin.
  cpr::Render::setMatrixAt(m_projection, cpr::Mat::getTop(cpr::Mat::PROJECTION));
}

void LineRender::drawMesh(SmartReference<Mesh> p_mesh, float p_width, const float* p_rgba) {
  // The slots belong to the line program, so nothing is set or drawn if another shader has become
  // current since begin.
  if (!p_mesh || !shaderReady() || cpr::Render::getShader() != &m_shader->shader()) return;
  // The fourth component tells whether a colour was given; the real alpha goes to its own
  // parameter. Half-transparent red sends (1, 0, 0, 1) with alpha 0.5, a null colour sends (1, 1,
  // 1, 0) with alpha 1.
  const float color[4] = {p_rgba ? p_rgba[0] : 1.0f, p_rgba ? p_rgba[1] : 1.0f, p_rgba ? p_rgba[2] : 1.0f,
                          p_rgba ? 1.0f : 0.0f};
  cpr::Render::setVec4ArrayAt(m_color, color, 1);
  cpr::Render::setFloatAt(m_alpha, p_rgba ? p_rgba[3] : 1.0f);
  cpr::Render::setFloatAt(m_scale, p_width);
  cpr::Render::setMatrixAt(m_modelView, cpr::Mat::getModelView());
  cpr::Render::setFloatAt(m_fadeBackSide, p_mesh->fadeBackSide ? 1.0f : 0.0f);
  cpr::Render::setFloatAt(m_worldWidths, p_mesh->worldWidths ? 1.0f : 0.0f);
  cpr::Render::setTextureAt(m_handle, p_mesh->texture ? &p_mesh->texture->texture() : nullptr);
  cpr::Render::setVertexLayout(&p_mesh->vertexLayout);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(p_mesh->vertexCount);
}

void LineRender::end() {
  // Without a matching begin nothing is popped, so states pushed by others survive.
  if (!m_began) return;
  m_began = false;
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
  cpr::Render::popRasterState();
}

bool LineRender::updateMesh(Mesh& p_mesh, const LineVertexList& p_source) {
  const uint32_t count = static_cast<uint32_t>(p_source.vertices.size());
  // The buffer keeps the size it was created with, so a list of another length needs a new mesh.
  if (count != p_mesh.vertexCount) {
    logWarning("LineRender::updateMesh src/dst mismatch %i != %i", int(count), int(p_mesh.vertexCount));
    return false;
  }
  uint8_t* mapped = static_cast<uint8_t*>(p_mesh.vertexBuffer.map(cpr::BUFFER_MAP_WRITE));
  if (!mapped) {
    logWarning("LineRender::updateMesh can't get mapped buffer");
    return false;
  }
  const cpr::VertexLayoutDesc& layout = p_mesh.vertexLayout.getDesc();
  const uint8_t offsets[5] = {layout.attribs[0].offset, layout.attribs[1].offset, layout.attribs[2].offset,
                              layout.attribs[3].offset, layout.attribs[4].offset};
  // A stride of zero in the layout means tightly packed vertices, 40 bytes apart.
  const size_t stride = layout.strides[0] ? layout.strides[0] : sizeof(LineVertex);
  const LineVertex* source = p_source.vertices.data();
  uint32_t i = 0;
  // Works in groups of four and leaves the remainder to the loop below: for six vertices, 0-3 go
  // here and 4-5 there.
  for (; i + 4 <= count; i += 4) {
    writeVertex(mapped + stride * i, source[i], offsets);
    writeVertex(mapped + stride * (i + 1), source[i + 1], offsets);
    writeVertex(mapped + stride * (i + 2), source[i + 2], offsets);
    writeVertex(mapped + stride * (i + 3), source[i + 3], offsets);
  }
  for (; i < count; ++i) writeVertex(mapped + stride * i, source[i], offsets);
  // The earlier returns happen without a mapping, so this is the one place that has to undo it.
  p_mesh.vertexBuffer.unmap();
  return true;
}

}  // namespace orvo
