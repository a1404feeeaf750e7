// Vertex attribute formats and the validation of vertex layout descriptions.
#include <algorithm>

#include "cpr/error.h"
#include "cpr/vertexlayout.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vertexlayoutdesc";

uint32_t attribFormatSize(uint32_t p_format) {
  // Indexed by AttribFormat, so the entries must stay in the order of the enum. A new format needs
  // an entry here and a new upper bound in add and valid. The byte-sized elements make sizeof
  // equal to the number of entries.
  constexpr uint8_t kSizes[] = {0, 4, 8, 12, 16, 4, 8, 4, 8, 4, 8, 4, 4, 4};
  return p_format < sizeof(kSizes) ? kSizes[p_format] : 0;
}

uint32_t indexFormatSize(uint32_t p_format) {
  // Indexed by IndexFormat; INDEX_FORMAT_NONE yields 0.
  constexpr uint8_t kSizes[] = {0, 2, 4};
  return p_format < sizeof(kSizes) ? kSizes[p_format] : 0;
}

// Errors are always reported here, as there is no silent mode. The checks come before any write,
// so a refused attribute leaves the description unchanged.
bool VertexLayoutDesc::add(uint32_t p_designator, uint32_t p_format, uint32_t p_buffer) {
  const char* kFunction = "cpr::VertexLayoutDesc::add";
  if (p_designator >= kMaxVertexAttribs) {
    CPR_ERRORF(ERROR_VERTEX_ATTRIB_DESIGNATOR, kFunction, "invalid vertex attrib, max is %i",
               static_cast<int>(kMaxVertexAttribs));
    return false;
  }
  if (p_format > ATTRIB_FORMAT_UINT8X4) {
    CPR_ERROR(ERROR_VERTEX_ATTRIB_FORMAT, kFunction, "invalid vertex attrib format");
    return false;
  }
  if (p_buffer >= kMaxVertexBuffers) {
    CPR_ERROR(ERROR_VERTEX_ATTRIB_BUFFER, kFunction, "invalid buffer index");
    return false;
  }
  if (attribCount >= kMaxVertexAttribs) {
    CPR_ERROR(ERROR_VERTEX_DESC_FULL, kFunction, "descriptor is full");
    return false;
  }
  // Offsets are tracked per buffer. FLOAT3 then UNORM8X4 in buffer 0 land at 0 and 12, while a
  // FLOAT2 added to buffer 1 starts at 0 again. The maximum is taken over all earlier attributes
  // because they may belong to different buffers or have been placed by hand in any order.
  uint32_t offset = 0;
  for (uint32_t i = 0; i < attribCount; ++i)
    if (attribs[i].buffer == p_buffer) offset = std::max(offset, attribs[i].offset + attribFormatSize(attribs[i].format));
  VertexAttrib& attrib = attribs[attribCount++];
  attrib.designator = static_cast<uint8_t>(p_designator);
  attrib.format = static_cast<uint8_t>(p_format);
  attrib.offset = static_cast<uint8_t>(offset);
  attrib.buffer = static_cast<uint8_t>(p_buffer);
  return true;
}

// Looks at the description alone; whether the named buffers were really supplied is checked in
// VertexLayout::create. Offsets and strides are not examined.
bool VertexLayoutDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::VertexLayoutDesc::valid";
  if (attribCount >= kMaxVertexAttribs) {
    if (p_report)
      CPR_ERRORF(ERROR_VERTEX_DESC_COUNT, kFunction, "invalid value: attribCount must be less than %i. current value is %i",
                 static_cast<int>(kMaxVertexAttribs), static_cast<int>(attribCount));
    return false;
  }
  if (indexFormat > INDEX_FORMAT_32) {
    if (p_report) CPR_ERROR(ERROR_VERTEX_DESC_INDEX_FORMAT, kFunction, "invalid index format");
    return false;
  }
  // Slots from attribCount on are skipped, so their contents do not matter.
  for (uint32_t i = 0; i < attribCount; ++i) {
    const VertexAttrib& attrib = attribs[i];
    if (attrib.designator >= kMaxVertexAttribs) {
      if (p_report)
        CPR_ERRORF(ERROR_VERTEX_DESC_ATTRIB_DESIGNATOR, kFunction, "attribute designator is invalid for attrib %i",
                   static_cast<int>(i));
      return false;
    }
    // Format 0 is what an untouched slot holds, so a slot that was counted but not filled in fails
    // here.
    if (attrib.format == 0 || attrib.format > ATTRIB_FORMAT_UINT8X4) {
      if (p_report)
        CPR_ERRORF(ERROR_VERTEX_DESC_ATTRIB_FORMAT, kFunction, "format is invalid for attrib %i", static_cast<int>(i));
      return false;
    }
    if (attrib.buffer >= kMaxVertexBuffers) {
      if (p_report)
        CPR_ERRORF(ERROR_VERTEX_DESC_ATTRIB_BUFFER, kFunction, "buffer index is invalid for attrib %i",
                   static_cast<int>(i));
      return false;
    }
  }
  return true;
}

}  // namespace cpr
