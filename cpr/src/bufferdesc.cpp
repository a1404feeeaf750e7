// Validation of buffer description records.
#include "cpr/buffer.h"
#include "cpr/error.h"
#include "cpr/render.h"

namespace cpr {

// CPR_ERROR puts this text in each report's file field, so the name kSource has to exist in a
// source that uses the macro.
static constexpr const char* kSource = "cpr/src/bufferdesc";

// The table is indexed by the enum value, so its order must follow BufferFormat:
// BUFFER_FORMAT_UINT16 is 5 and yields 2. Entries are single bytes, which makes sizeof equal to
// the entry count; 9 and above yield 0.
uint32_t bufferFormatSize(uint32_t p_format) {
  constexpr uint8_t kSizes[] = {0, 1, 2, 4, 1, 2, 4, 16, 12};
  return p_format < sizeof(kSizes) ? kSizes[p_format] : 0;
}

// Rules run in a fixed order and the first broken one decides the result, so a record with several
// faults yields one report at most.
bool BufferDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::BufferDesc::valid";
  const PlatformInfo& platform = Render::getPlatformInfo();
  // Reports from this helper share one line number, so the id is what tells the rules apart.
  auto fail = [&](ErrorId p_id, const char* p_message) {
    if (p_report) CPR_ERROR(p_id, kFunction, p_message);
    return false;
  };
  if (size == 0) return fail(ERROR_BUFFER_DESC_SIZE, "invalid buffer size, buffer size must be positive and nonzero");
  if (type == 0) return fail(ERROR_BUFFER_DESC_TYPE, "invalid type specified");
  if (format > BUFFER_FORMAT_UINT32X3) return fail(ERROR_BUFFER_DESC_FORMAT, "invalid buffer format specified");
  if (type & BUFFER_SHADER) {
    if (!platform.shaderBufferSupport)
      return fail(ERROR_BUFFER_DESC_SHADER_UNSUPPORTED, "shader buffers are not supported on this device");
    // A typed format ignores shaderStride. With the automatic format, a 16-byte buffer accepts
    // strides 1 to 16 and refuses 32.
    if (format == BUFFER_FORMAT_AUTO && (shaderStride == 0 || shaderStride > size))
      return fail(ERROR_BUFFER_DESC_STRIDE, "invalid shaderStride, must be > 0 and <= buffer size");
  }
  if ((type & BUFFER_LOAD_STORE) && !platform.readWriteShaderBufferSupport)
    return fail(ERROR_BUFFER_DESC_LOAD_STORE_UNSUPPORTED, "read/write shader buffers are not supported on this device");
  if ((type & BUFFER_ACCELERATION_STRUCTURE_GEOMETRY) && !platform.rayTracingSupport)
    return fail(ERROR_BUFFER_DESC_GEOMETRY_UNSUPPORTED,
                "acceleration structure geometry buffers are not supported on this device");
  // A buffer with both shader-readable bits must satisfy this rule and the stride rule above.
  if ((type & BUFFER_SHADER_RAW) && format != BUFFER_FORMAT_AUTO)
    return fail(ERROR_BUFFER_DESC_RAW_FORMAT, "raw buffers don't support typed access and must have automatic format");
  if (global) {
    if (!platform.globalBindingSupport)
      return fail(ERROR_BUFFER_DESC_GLOBAL_UNSUPPORTED, "global resource binding is not supported on this device");
    if (!(type & (BUFFER_SHADER | BUFFER_SHADER_RAW)))
      return fail(ERROR_BUFFER_DESC_GLOBAL_TYPE, "only shader buffers can be global");
  }
  return true;
}

}  // namespace cpr
