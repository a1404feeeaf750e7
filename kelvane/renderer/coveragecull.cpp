// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/coveragecull.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "cpr/buffer.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/platforminfo.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/vertexlayout.h"
#include "mesh/meshbuffer.h"
#include "resource/shaderdefines.h"

namespace orvo {

namespace {

// Shortens the index list of a large mesh range in four compute steps, each reading what the
// earlier ones wrote: screen positions, triangle masks, offsets with the draw arguments, then the
// kept indices. beginFrame ages the ranges, bind finds or makes a range and has cull refresh it
// when its frame, matrix or viewport size is out of date, and draw issues the indirect draw. bind
// and draw share m_bound, which is null after a refused bind, so the caller must then draw the
// mesh itself. The programs are requested once, and a failure leaves culling off for the life of
// the object.
constexpr const char* kProgramFile = "data/shader/scene/coverageCull.comp";
// The programs: the projection step for vertex records read as storage words, through the
// one-word view and through the three-word view; the mark, scan and write steps.
constexpr int kProgramCount = 6;
// The row order is what kMarkProgram, kScanProgram and kWriteProgram index, and cull picks row 0,
// 1 or 2 by the vertex texel words. The first define of a row must be set because the error
// message prints it; a null second one is skipped. The row count has to match the size of
// m_programs in the header.
constexpr const char* kProgramDefines[kProgramCount][2] = {{"COVERAGE_PROJECT", nullptr},
                                                           {"COVERAGE_PROJECT", "COVERAGE_VERTEX_TEXELS"},
                                                           {"COVERAGE_PROJECT", "COVERAGE_VERTEX_TRIPLES"},
                                                           {"COVERAGE_MARK", nullptr},
                                                           {"COVERAGE_SCAN", nullptr},
                                                           {"COVERAGE_WRITE", nullptr}};
constexpr int kMarkProgram = 3;
constexpr int kScanProgram = 4;
constexpr int kWriteProgram = 5;
constexpr uint32_t kGroupVertices = 64;    // vertices per group of the projection step
// A group covers 64 words of 32 triangles, 2048 triangles, so a range at the minimum of 65536
// triangles takes 32 groups.
constexpr uint32_t kGroupWords = 64;       // mask words per group of the mark and write steps
constexpr uint32_t kMaxGroups = 65535;     // groups along x of one dispatch
// Five 32-bit words: index count, instance count, first index, base vertex and first instance.
constexpr uint32_t kArgumentBytes = 20;    // one indexed indirect draw

bool makeBuffer(cpr::Buffer& r_buffer, uint64_t p_bytes, uint8_t p_type) {
  cpr::BufferDesc desc;
  desc.size = p_bytes;
  desc.type = p_type;
  return r_buffer.create(desc);
}

// A null buffer leaves its slot empty; the scan step is the one that fills both, with the offsets
// and the arguments.
bool makeOutput(cpr::Output& r_output, const cpr::Buffer* p_first, const cpr::Buffer* p_second) {
  cpr::OutputDesc desc;
  desc.loadStore[0].buffer = p_first;
  desc.loadStore[1].buffer = p_second;
  return r_output.create(desc);
}

// The output, viewport and scissor current before the steps, current again after them.
class PassStateScope {
 public:
  PassStateScope()
      : m_output(cpr::Render::getOutput()),
        m_layer(cpr::Render::getOutputLayer()),
        m_viewport(cpr::Render::getViewport()),
        m_scissor(cpr::Render::getScissor()) {}
  // Shader and vertex layout are not put back, which is why the material has to bind its shader
  // after bind() and not before.
  ~PassStateScope() {
    cpr::Render::setOutput(m_output, m_layer);
    cpr::Render::setViewport(m_viewport);
    cpr::Render::setScissor(m_scissor);
  }
  PassStateScope(const PassStateScope&) = delete;
  PassStateScope& operator=(const PassStateScope&) = delete;

 private:
  cpr::Output* m_output;
  int64_t m_layer;
  cpr::Rect m_viewport;
  cpr::Rect m_scissor;
};

// Whether the current output samples each pixel once, at its centre: no multisampled target.
bool singleSampledOutput() {
  const cpr::Output* output = cpr::Render::getOutput();
  // Without an output object there is no description to check, so the mesh is drawn whole.
  if (!output) return false;
  // The sample count is read from render buffers; an attachment with a texture counts as
  // single-sampled.
  for (const cpr::RenderOutputAttachment& attachment : output->getDesc().render)
    if (!attachment.texture && attachment.renderBuffer && attachment.renderBuffer->getDesc().sampleCount > 1)
      return false;
  return true;
}

}  // namespace

// One culled part of a mesh buffer, identified by the buffer's address, first index and index
// count. culledFrame, matrix and viewport say what the lists were computed for: cull writes them
// after its last step and bind compares them before it reuses the lists.
struct CoverageCull::Range {
  SmartReference<MeshBuffer> meshBuffer;
  uint32_t indexStart = 0;
  uint32_t indexCount = 0;
  uint64_t drawnFrame = 0;   // the last frame that drew the range
  uint64_t culledFrame = 0;  // the frame of the last cull; 0 before the first
  float matrix[16] = {};
  int32_t viewport[2] = {0, 0};
  // Declared before the outputs and the layout made from them, so that they are destroyed after
  // those.
  cpr::Buffer screen, masks, offsets, arguments, indices;
  cpr::Output projectOutput, markOutput, scanOutput, writeOutput;
  cpr::VertexLayout layout;
  bool usable = false;

  uint32_t triangles() const { return indexCount / 3; }
  // Rounded up so that a last partial word is counted: 65537 triangles need 2049 words.
  uint32_t maskWords() const { return (triangles() + 31) / 32; }

  bool allocate(const cpr::Shader& p_shader) {
    const uint64_t words = maskWords();
    cpr::BufferDesc screenDesc;
    screenDesc.size = uint64_t(meshBuffer->numVertices()) * 16;
    screenDesc.type = cpr::BUFFER_LOAD_STORE | cpr::BUFFER_SHADER;
    screenDesc.format = cpr::BUFFER_FORMAT_UINT32X4;
    // The chain stops at the first failure, and its order matters: a buffer has to exist before
    // the output or layout that refers to it. The index list has room for the case that no
    // triangle is dropped, 786432 bytes for 65536 triangles.
    usable = screen.create(screenDesc) && makeOutput(projectOutput, &screen, nullptr) &&
             makeBuffer(masks, words * 4, cpr::BUFFER_LOAD_STORE_RAW | cpr::BUFFER_SHADER_RAW) &&
             makeBuffer(offsets, words * 4, cpr::BUFFER_LOAD_STORE_RAW | cpr::BUFFER_SHADER_RAW) &&
             makeBuffer(arguments, kArgumentBytes, cpr::BUFFER_LOAD_STORE_RAW | cpr::BUFFER_INDIRECT) &&
             makeBuffer(indices, uint64_t(triangles()) * 12, cpr::BUFFER_LOAD_STORE_RAW | cpr::BUFFER_INDEX) &&
             makeOutput(markOutput, &masks, nullptr) && makeOutput(scanOutput, &offsets, &arguments) &&
             makeOutput(writeOutput, &indices, nullptr) &&
             meshBuffer->createTriangleLayout(layout, indices, &p_shader);
    if (!usable) logWarning("CoverageCull - the culled index list of a mesh range could not be made; it is drawn whole");
    return usable;
  }
};

// Constructor and destructor are defined here because the vector of unique_ptr needs the complete
// Range, which the header only declares.
CoverageCull::CoverageCull() = default;
CoverageCull::~CoverageCull() = default;

void CoverageCull::setEnabled(bool p_enabled) {
  // m_state is kept, so switching culling on again does not request the programs a second time.
  m_switchedOff = !p_enabled;
  m_bound = nullptr;
}

bool CoverageCull::enabled() {
  if (m_switchedOff) return false;
  if (m_state < 0) {
    // Decided before the attempt, so a device that is not the CPU or a program that fails is not
    // tried again.
    m_state = 0;
    if (cpr::Render::getPlatformInfo().cpuDevice) {
      m_state = 1;
      for (int program = 0; program < kProgramCount; ++program) {
        ShaderDefines defines;
        for (const char* define : kProgramDefines[program])
          if (define) defines.addDefine({define, "", ""});
        m_programs[program] = getShaderResource(std::string(kProgramFile), defines);
        // Waits for the compile, so the first large mesh bears the cost. The loop goes on after a
        // failure and thus logs each program that cannot be used.
        if (!m_programs[program] || !m_programs[program]->waitForShader() ||
            !m_programs[program]->shader().valid(false)) {
          logError("CoverageCull - the program %s (%s) cannot be used; meshes are drawn whole", kProgramFile,
                   kProgramDefines[program][0]);
          m_state = 0;
        }
      }
    }
  }
  return m_state == 1;
}

void CoverageCull::beginFrame() {
  ++m_frame;
  // Cleared before the erase below, which may free the range it points to. A range last drawn in
  // frame 7 survives the start of frame 8 (8 < 8 is false) and goes at the start of frame 9.
  m_bound = nullptr;
  // Ranges the last frame did not draw go; their mesh buffer may be gone or replaced.
  m_ranges.erase(std::remove_if(m_ranges.begin(), m_ranges.end(),
                                [this](const std::unique_ptr<Range>& p_range) { return p_range->drawnFrame + 1 < m_frame; }),
                 m_ranges.end());
}

CoverageCull::Range* CoverageCull::findRange(const MeshBuffer& p_meshBuffer, uint32_t p_indexStart,
                                             uint32_t p_indexCount) {
  for (const std::unique_ptr<Range>& range : m_ranges)
    if (range->meshBuffer.get() == &p_meshBuffer && range->indexStart == p_indexStart &&
        range->indexCount == p_indexCount)
      return range.get();
  auto range = std::make_unique<Range>();
  range->meshBuffer = SmartReference<MeshBuffer>(const_cast<MeshBuffer*>(&p_meshBuffer));
  range->indexStart = p_indexStart;
  range->indexCount = p_indexCount;
  // A range that failed is still stored, so further binds in the same frame find it and do not
  // repeat the allocation.
  if (!range->allocate(m_programs[kWriteProgram]->shader())) range->usable = false;
  // The vector holds pointers, so growing it does not move the ranges and m_bound stays valid.
  m_ranges.push_back(std::move(range));
  return m_ranges.back().get();
}

bool CoverageCull::bind(const MeshBuffer& p_meshBuffer, uint32_t p_indexStart, uint32_t p_indexCount) {
  m_bound = nullptr;
  // The cheap tests come first, so the programs are not compiled until a range is large enough.
  // The start must be a multiple of 3 because the shaders address the index buffer by whole
  // triangles.
  if (p_indexCount / 3 < kMinTriangles || p_indexStart % 3 != 0 || !p_meshBuffer.indexTriples() || !enabled() ||
      !singleSampledOutput())
    return false;
  const uint32_t words = (p_indexCount / 3 + 31) / 32;
  // Both dispatches must fit in one row of groups: 65535 groups of 64 allow 4194240 vertices.
  if ((words + kGroupWords - 1) / kGroupWords > kMaxGroups ||
      (uint64_t(p_meshBuffer.numVertices()) + kGroupVertices - 1) / kGroupVertices > kMaxGroups)
    return false;
  Range* range = findRange(p_meshBuffer, p_indexStart, p_indexCount);
  // Returns before the range is stamped as drawn, so beginFrame drops a failed range and a later
  // frame can try again.
  if (!range->usable) return false;
  range->drawnFrame = m_frame;
  const float* matrix = cpr::Mat::getModelViewProjection();
  const cpr::Rect& view = cpr::Render::getViewport();
  const int32_t viewport[2] = {view.width, view.height};
  // Several passes with the same matrix and viewport size in one frame share one cull. The
  // comparison is by bytes, and the viewport's position plays no part.
  const bool current = range->culledFrame == m_frame && std::memcmp(range->matrix, matrix, sizeof(range->matrix)) == 0 &&
                       range->viewport[0] == viewport[0] && range->viewport[1] == viewport[1];
  if (!current && !cull(*range, matrix, viewport)) return false;
  m_bound = range;
  return true;
}

// Runs the four steps in a fixed order and records what they were run for. bind must have checked
// the group limits and that the range is usable.
bool CoverageCull::cull(Range& r_range, const float* p_matrix, const int32_t (&p_viewport)[2]) {
  const MeshBuffer& meshBuffer = *r_range.meshBuffer;
  const uint32_t triangles = r_range.triangles();
  const uint32_t groups = (r_range.maskWords() + kGroupWords - 1) / kGroupWords;
  PassStateScope scope;

  const uint32_t texelWords = meshBuffer.vertexTexelWords();
  const uint32_t vertices = meshBuffer.numVertices();
  cpr::Render::setOutput(&r_range.projectOutput, -1);
  // Three words per texel select the three-word view, one word the one-word view, and other values
  // the plain storage words.
  cpr::Render::setShader(&m_programs[texelWords == 3 ? 2 : texelWords == 1 ? 1 : 0]->shader());
  cpr::Render::setBuffer("bMeshVertexTriples", &meshBuffer.vertexBuffer());
  cpr::Render::setBuffer("bMeshVertexWords", &meshBuffer.vertexBuffer());
  cpr::Render::setBuffer("bMeshVertices", &meshBuffer.vertexBuffer());
  cpr::Render::setInt("uCullVertexCount", int32_t(vertices));
  cpr::Render::setMatrix("uCullMatrix", p_matrix);
  const float size[2] = {float(p_viewport[0]), float(p_viewport[1])};
  cpr::Render::setVec2Array("uCullViewportSize", size, 1);
  cpr::Render::setInt("uCullRecordWords", int32_t(meshBuffer.vertexStride() / 4));
  cpr::Render::dispatch((vertices + kGroupVertices - 1) / kGroupVertices, 1, 1);

  cpr::Render::setOutput(&r_range.markOutput, -1);
  cpr::Render::setShader(&m_programs[kMarkProgram]->shader());
  cpr::Render::setBuffer("bMeshIndexTriples", &meshBuffer.indexBuffer());
  cpr::Render::setBuffer("bCullScreen", &r_range.screen);
  cpr::Render::setInt("uCullTriangleCount", int32_t(triangles));
  // The range's start as a triangle number: index 300 is triangle 100.
  cpr::Render::setInt("uCullFirstTriangle", int32_t(r_range.indexStart / 3));
  cpr::Render::dispatch(groups, 1, 1);

  cpr::Render::setOutput(&r_range.scanOutput, -1);
  cpr::Render::setShader(&m_programs[kScanProgram]->shader());
  cpr::Render::setInt("uCullTriangleCount", int32_t(triangles));
  cpr::Render::setBuffer("bCullMasks", &r_range.masks);
  // One group scans the whole range, since the running offsets and the total depend on all the
  // words before them.
  cpr::Render::dispatch(1, 1, 1);

  cpr::Render::setOutput(&r_range.writeOutput, -1);
  cpr::Render::setShader(&m_programs[kWriteProgram]->shader());
  cpr::Render::setInt("uCullTriangleCount", int32_t(triangles));
  cpr::Render::setInt("uCullFirstTriangle", int32_t(r_range.indexStart / 3));
  cpr::Render::setBuffer("bCullMasks", &r_range.masks);
  cpr::Render::setBuffer("bCullOffsets", &r_range.offsets);
  cpr::Render::setBuffer("bMeshIndexTriples", &meshBuffer.indexBuffer());
  cpr::Render::dispatch(groups, 1, 1);

  std::memcpy(r_range.matrix, p_matrix, sizeof(r_range.matrix));
  r_range.viewport[0] = p_viewport[0];
  r_range.viewport[1] = p_viewport[1];
  r_range.culledFrame = m_frame;
  return true;
}

void CoverageCull::draw() {
  if (!m_bound) return;

  // This layout pairs the mesh's vertices with the range's own index list; the number of indices
  // comes from the arguments the scan step wrote.
  cpr::Render::setVertexLayout(&m_bound->layout);
  cpr::Render::drawIndexedIndirect(&m_bound->arguments, 0);
}

}  // namespace orvo
