/*
 * Ties a vertex description to concrete vertex and index buffers and hands the checked result to
 * the Vulkan object behind m_gpu. create does the work: it drops earlier contents, validates the
 * description and the buffers, fills in missing strides and then calls onCreate. The two
 * createFrom functions only wrap a single vertex buffer for it. m_created is set last and is what
 * valid answers with. Re-creation, move assignment and destruction all go through destroy, which
 * unbinds the layout from Render before it lets go of the GPU side.
 */
#include "cpr/vertexlayout.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "cpr/buffer.h"
#include "cpr/error.h"
#include "cpr/render.h"
#include "vulkan/vkvertexlayout.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vertexlayout";

VertexLayout::VertexLayout() : m_gpu(std::make_unique<VulkanVertexLayout>()) {}

VertexLayout::~VertexLayout() { destroy(); }

// Runs the default constructor first, so that m_gpu exists and the object is empty when the
// assignment calls destroy on it.
VertexLayout::VertexLayout(VertexLayout&& p_other) noexcept : VertexLayout() { *this = std::move(p_other); }

VertexLayout& VertexLayout::operator=(VertexLayout&& p_other) noexcept {
  // Without this test a self-move would destroy the contents it is meant to keep.
  if (this == &p_other) return *this;
  destroy();
  // Render is given the layout's address, which does not travel with the contents, so the source
  // is unbound while it is still whole.
  Render::unbind(&p_other);
  m_desc = p_other.m_desc;
  *m_gpu = std::move(*p_other.m_gpu);
  m_created = p_other.m_created;
  p_other.m_desc = VertexLayoutDesc();
  *p_other.m_gpu = VulkanVertexLayout();
  p_other.m_created = false;
  return *this;
}

// Also runs on layouts that are empty, such as one whose contents were moved away, so each step
// has to tolerate that.
void VertexLayout::destroy() {
  Render::unbind(this);
  m_gpu->onDestroy();
  m_desc = VertexLayoutDesc();
  m_created = false;
}

bool VertexLayout::valid(bool p_report) const {
  if (!m_created && p_report)
    CPR_ERROR(ERROR_VERTEX_LAYOUT_NOT_CREATED, "cpr::VertexLayout::valid", "vertex layout has not been successfully created");
  return m_created;
}

bool VertexLayout::create(const VertexLayoutDesc& p_desc, const Shader* p_shader, const Buffer* p_indexBuffer,
                          const Buffer* const* p_vertexBuffers, uint32_t p_count) {
  const char* kFunction = "cpr::VertexLayout::create";
  // The old contents go before anything is checked, so a failed re-creation leaves an empty layout
  // and not the previous one.
  if (m_created) destroy();
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_VERTEX_LAYOUT_INVALID_DESC, kFunction, "invalid VertexLayoutDesc");
    return false;
  }
  // An attribute that names buffer 2 needs a p_count of at least 3.
  for (uint32_t i = 0; i < p_desc.attribCount; ++i) {
    if (p_desc.attribs[i].buffer >= p_count) {
      CPR_ERRORF(ERROR_VERTEX_LAYOUT_BUFFER_RANGE, kFunction,
                 "buffer index for attrib %i is out of range for the number of supplied vertex buffers: (%i >= %i)",
                 static_cast<int>(i), static_cast<int>(p_desc.attribs[i].buffer), static_cast<int>(p_count));
      return false;
    }
  }
  if (!p_shader) {
    CPR_ERROR(ERROR_VERTEX_LAYOUT_NO_SHADER, kFunction, "no shader specified for input assembler verification");
    return false;
  }
  if (p_count > kMaxVertexBuffers) {
    CPR_ERRORF(ERROR_VERTEX_LAYOUT_TOO_MANY_BUFFERS, kFunction, "too many vertex buffers specified (%i), max count is %i",
               static_cast<int>(p_count), static_cast<int>(kMaxVertexBuffers));
    return false;
  }
  // An index buffer alone is enough, and so are vertex buffers alone.
  if (!p_indexBuffer && (p_count == 0 || !p_vertexBuffers)) {
    CPR_ERROR(ERROR_VERTEX_LAYOUT_NO_BUFFERS, kFunction, "no index or vertex buffers specified: nothing to create");
    return false;
  }
  // With no array there is nothing to walk, so the loop below must not run.
  if (!p_vertexBuffers) p_count = 0;
  for (uint32_t i = 0; i < p_count; ++i) {
    const Buffer* buffer = p_vertexBuffers[i];
    if (!buffer) {
      CPR_ERRORF(ERROR_VERTEX_LAYOUT_NULL_BUFFER, kFunction, "null vertex buffer (%i)", static_cast<int>(i));
      return false;
    }
    // Asked silently, so that the one error reported is the one below that names the slot.
    if (!buffer->valid(false)) {
      CPR_ERRORF(ERROR_VERTEX_LAYOUT_INVALID_BUFFER, kFunction, "invalid vertex buffer (%i)", static_cast<int>(i));
      return false;
    }
    if (!(buffer->getDesc().type & BUFFER_VERTEX)) {
      CPR_ERRORF(ERROR_VERTEX_LAYOUT_BUFFER_TYPE, kFunction, "buffer %i must be of type BUFFER_VERTEX",
                 static_cast<int>(i));
      return false;
    }
  }
  if (p_indexBuffer) {
    if (!p_indexBuffer->valid(false)) {
      CPR_ERROR(ERROR_VERTEX_LAYOUT_INVALID_INDEX_BUFFER, kFunction, "invalid index buffer");
      return false;
    }
    if (!(p_indexBuffer->getDesc().type & BUFFER_INDEX)) {
      CPR_ERROR(ERROR_VERTEX_LAYOUT_INDEX_BUFFER_TYPE, kFunction, "index buffer is of incorrect type, must be BUFFER_INDEX");
      return false;
    }
    // Index buffer and index format must come together: a buffer without a format fails here, a
    // format without a buffer in the branch below.
    if (p_desc.indexFormat == INDEX_FORMAT_NONE) {
      CPR_ERROR(ERROR_VERTEX_LAYOUT_INDEX_FORMAT_NONE, kFunction,
                "index format is set to INDEX_FORMAT_NONE, but an index buffer is present");
      return false;
    }
  } else if (p_desc.indexFormat != INDEX_FORMAT_NONE) {
    CPR_ERROR(ERROR_VERTEX_LAYOUT_INDEX_FORMAT_SET, kFunction,
              "index buffer not present, but index format is not INDEX_FORMAT_NONE");
    return false;
  }

  // Zero strides become the end of the furthest attribute of each buffer.
  VertexLayoutDesc desc = p_desc;
  // FLOAT3 at offset 0 and UNORM8X4 at offset 12 end at bytes 12 and 16, so the stride becomes 16.
  // A stride the caller set is kept, and a buffer that no attribute uses stays at 0.
  for (uint32_t buffer = 0; buffer < kMaxVertexBuffers; ++buffer) {
    if (desc.strides[buffer] != 0) continue;
    uint32_t stride = 0;
    for (uint32_t i = 0; i < desc.attribCount; ++i)  // unused slots add nothing
      if (desc.attribs[i].buffer == buffer)
        stride = std::max(stride, desc.attribs[i].offset + attribFormatSize(desc.attribs[i].format));
    desc.strides[buffer] = static_cast<uint8_t>(std::min<uint32_t>(stride, 255));
  }
  // The description and the flag are stored only after the GPU side succeeded, so a failure here
  // leaves the layout reading as not created.
  if (!m_gpu->onCreate(desc, p_indexBuffer, p_vertexBuffers, p_count)) return false;
  m_desc = desc;
  m_created = true;
  return true;
}

// Without an index buffer the description must use INDEX_FORMAT_NONE, and its attributes may only
// name buffer 0. A null p_vertexBuffer is caught in create as a null slot.
bool VertexLayout::createFromVertexBuffer(const VertexLayoutDesc& p_desc, const Shader* p_shader,
                                          const Buffer* p_vertexBuffer) {
  const Buffer* buffers[1] = {p_vertexBuffer};
  return create(p_desc, p_shader, nullptr, buffers, 1);
}

// p_indexBuffer may be null if the index format is INDEX_FORMAT_NONE. The vertex buffer is
// required, because the array passed on always has one slot.
bool VertexLayout::createFromBuffers(const VertexLayoutDesc& p_desc, const Shader* p_shader,
                                     const Buffer* p_indexBuffer, const Buffer* p_vertexBuffer) {
  const Buffer* buffers[1] = {p_vertexBuffer};
  return create(p_desc, p_shader, p_indexBuffer, buffers, 1);
}

}  // namespace cpr
