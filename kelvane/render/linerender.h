// LineRender: prebuilt meshes of thick lines for tools and guides (gizmo rings, camera and
// projector frustum outlines, animation paths). Each segment is stored as two triangles whose
// vertices carry their point on the line, the line's direction, a signed offset across it, a
// colour and a texture coordinate; the line shader widens them on the GPU by offset x width.
//
//   construction: LineRender, then createMesh per mesh (a vertex buffer each)
//   per frame:    begin(depthTest) -> drawMesh(mesh, width, colour)... -> end
//   animated:     setSegment or a rebuilt list of the same vertex count -> updateMesh
//                 (rewrites the buffer in place through a mapping)
//
// A mesh is drawn with one draw call. The ribbons are seen from either side, so begin also
// pushes a raster state that culls nothing; end restores the blend, depth-stencil and raster
// states but not the shader. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "cpr/vertexlayout.h"

namespace orvo {

// One vertex of a line mesh (40 bytes; the GPU layout uses the same order and sizes).
struct LineVertex {
  float position[3] = {0, 0, 0};
  float tangent[3] = {0, 0, 0};
  // Signed distance across the line; the two copies of an end point carry opposite signs.
  float offset = 0.0f;
  uint8_t color[4] = {0, 0, 0, 0};  // RGBA, normalised
  // u along the segment (0 at its start, 1 at its end), v across (1 on the caller's side).
  float texCoord[2] = {0, 0};
};
static_assert(sizeof(LineVertex) == 40, "LineVertex is 40 bytes");

class LineVertexList {
 public:
  // The six vertices a, a', b', a, b', b of one segment (the primed copies with the offset
  // negated and v = 0); a and b get their texture coordinates written.
  void addSegment(LineVertex& r_a, LineVertex& r_b);
  // The same six vertices over segment slot p_index of a list that holds it; false (nothing
  // written) when it does not.
  bool setSegment(uint32_t p_index, LineVertex& r_a, LineVertex& r_b);
  // 1536 zeroed vertices (256 segment slots); marks the list changed.
  void reset();

  std::vector<LineVertex> vertices;
  bool changed = false;
};

class LineRender {
 public:
  static constexpr uint32_t kResetVertexCount = 1536;

  struct Mesh : SmartReferenceObject {
    SmartReference<TextureResource> texture;
    cpr::VertexLayout vertexLayout;
    cpr::Buffer vertexBuffer;
    uint32_t vertexCount = 0;
    bool fadeBackSide = false;
    // The offsets are lengths in the scene that their maker has already scaled for the eye's
    // distance (the animation path's widths): the line program does not widen them again.
    bool worldWidths = false;
  };

  LineRender();
  ~LineRender();
  LineRender(const LineRender&) = delete;
  LineRender& operator=(const LineRender&) = delete;

  // Asks for the line program ahead of the first line renderer, so that it compiles in the
  // background until the first mesh is made; the caller holds it until then.
  static SmartReference<ShaderResource> startCompiling();

  // A mesh of the list's vertices; a null texture means the white texture. Null when the
  // buffer or layout cannot be made.
  SmartReference<Mesh> createMesh(const LineVertexList& p_vertices, SmartReference<TextureResource> p_texture,
                                  bool p_fadeBackSide);
  // Pushes the blend state, the depth state (test less, or none) and a raster state without
  // culling, makes the line program
  // current and sets its projection from the cpr projection stack.
  void begin(bool p_depthTest);
  // One mesh at p_width with the cpr model and view matrices; without a colour the vertex
  // colours are drawn as they are at full alpha.
  void drawMesh(SmartReference<Mesh> p_mesh, float p_width, const float* p_rgba = nullptr);
  void end();
  // Rewrites the mesh's vertex buffer from the list; false (logged warning, mesh unchanged) on a
  // vertex count mismatch or a buffer that cannot be mapped.
  bool updateMesh(Mesh& p_mesh, const LineVertexList& p_source);

 private:
  // Waits for the program (the first call looks its parameters up); false when it is unusable.
  bool shaderReady();

  SmartReference<ShaderResource> m_shader;
  uint16_t m_modelView = 0xFFFF, m_projection = 0xFFFF, m_color = 0xFFFF, m_alpha = 0xFFFF, m_scale = 0xFFFF,
           m_fadeBackSide = 0xFFFF, m_handle = 0xFFFF, m_worldWidths = 0xFFFF;
  bool m_parametersFound = false;
  cpr::BlendState m_blend;
  cpr::DepthStencilState m_depthTest, m_noDepthTest;
  cpr::RasterState m_raster;
  bool m_began = false;
};

}  // namespace orvo
