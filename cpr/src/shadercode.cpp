/*
 * Wraps a Vulkan backend object with the state needed to answer for it: the stage type, whether
 * creation succeeded and whether the assembly was retained. Creation validates the description,
 * checks stage support on the device, drops the old code, prepends the prologue to source that
 * asks for it and passes the result to the backend. The assembly getters answer only after a
 * successful create with retention on. The free functions report a numbered source listing and
 * forward compiler preparation and binary validation to the Vulkan layer.
 */
#include "cpr/shadercode.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "cpr/error.h"
#include "cpr/render.h"
#include "cpr/shaderprologue.h"
#include "vulkan/vkshadercode.h"
#include "vulkan/vkshadercompiler.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/shadercode";

// Tests run in order and the first failure supplies the message. With source present, assemblySize
// is ignored; with assembly alone and a size of 0, the description is rejected. The result does
// not depend on p_report.
bool ShaderCodeDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::ShaderCodeDesc::valid";
  const char* message = nullptr;
  if (!source && !assembly)
    message = "no source or assembly specified, at least one must be present";
  else if (!source && assemblySize == 0)
    message = "invalid value (assemblySize)";
  else if (type >= SHADER_TYPE_NONE)
    message = "invalid type";
  if (message && p_report) CPR_ERROR(ERROR_SHADER_CODE_INVALID_DESC, kFunction, message);
  return message == nullptr;
}

ShaderCode::ShaderCode() : m_code(std::make_unique<VulkanShaderCode>()) {}

ShaderCode::~ShaderCode() { destroy(); }

// Delegating to the default constructor gives this object its own backend before the assignment
// moves state in, so m_code is non-null in both objects afterwards.
ShaderCode::ShaderCode(ShaderCode&& p_other) noexcept : ShaderCode() { *this = std::move(p_other); }

ShaderCode& ShaderCode::operator=(ShaderCode&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  m_type = std::exchange(p_other.m_type, SHADER_TYPE_NONE);
  m_created = std::exchange(p_other.m_created, false);
  m_retain = std::exchange(p_other.m_retain, false);
  *m_code = std::exchange(*p_other.m_code, VulkanShaderCode());
  return *this;
}

// Also runs on objects that were never created or are already empty, so the backend's onDestroy
// has to accept repeated calls.
void ShaderCode::destroy() {
  m_code->onDestroy();
  m_type = SHADER_TYPE_NONE;
  m_created = false;
  m_retain = false;
}

bool ShaderCode::create(const char* p_source, uint16_t p_type) {
  ShaderCodeDesc desc;
  desc.source = p_source;
  desc.type = p_type;
  return create(desc);
}

bool ShaderCode::create(const ShaderCodeDesc& p_desc) {
  const char* kFunction = "cpr::ShaderCode::create";
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_SHADER_CODE_INVALID_DESC, kFunction, "invalid ShaderCodeDesc");
    return false;
  }
  const PlatformInfo& info = Render::getPlatformInfo();
  if (p_desc.type == SHADER_TYPE_GEOMETRY && !info.geometryShaderSupport) {
    CPR_ERROR(ERROR_SHADER_STAGE_UNSUPPORTED, kFunction, "geometry shader not supported");
    return false;
  }
  if ((p_desc.type == SHADER_TYPE_HULL || p_desc.type == SHADER_TYPE_DOMAIN) && !info.tessellationSupport) {
    CPR_ERROR(ERROR_SHADER_STAGE_UNSUPPORTED, kFunction, "tesselation shaders not supported");
    return false;
  }
  if (p_desc.type == SHADER_TYPE_COMPUTE && !info.computeSupport) {
    CPR_ERROR(ERROR_SHADER_STAGE_UNSUPPORTED, kFunction, "compute shader not supported");
    return false;
  }
  // Comes after the checks, so a rejected description leaves the previous code usable; a backend
  // failure past this point leaves the object empty.
  destroy();

  bool ok;
  if (p_desc.source && p_desc.options.includePrologue) {
    ShaderPrologueDevice device;
    device.adapterName = info.adapterName;
    device.geometryShaderSupport = info.geometryShaderSupport;
    device.tessellationSupport = info.tessellationSupport;
    std::string text = buildProloguedSource(p_desc.type, device, p_desc.source);
    // text dies at the end of this block, so the pointer is good only during the call.
    ok = m_code->onCreate(p_desc, text.c_str(), text.size());
  } else {
    ok = m_code->onCreate(p_desc, p_desc.source, p_desc.source ? std::strlen(p_desc.source) : 0);
  }
  if (!ok) {
    destroy();
    return false;
  }
  m_type = p_desc.type;
  m_retain = p_desc.options.retainAssembly;
  m_created = true;
  return true;
}

bool ShaderCode::valid(bool p_report) const {
  if (!m_created && p_report)
    CPR_ERROR(ERROR_SHADER_CODE_NOT_CREATED, "cpr::ShaderCode::valid", "shader code has not been created successfully");
  return m_created;
}

uint64_t ShaderCode::getAssemblySize() const {
  const char* kFunction = "cpr::ShaderCode::getAssemblySize";
  if (!valid(true)) {
    CPR_ERROR(ERROR_SHADER_CODE_NOT_CREATED, kFunction, "cannot get assembly size, code is not valid");
    return 0;
  }
  if (!m_retain) {
    CPR_ERROR(ERROR_SHADER_ASSEMBLY_NOT_RETAINED, kFunction,
              "assembly not available; to retain assembly during code creation set retainAssembly to true in the "
              "ShaderCompileOptions");
    return 0;
  }
  return m_code->getAssemblySize();
}

const void* ShaderCode::getAssembly() const {
  const char* kFunction = "cpr::ShaderCode::getAssembly";
  if (!valid(true)) {
    CPR_ERROR(ERROR_SHADER_CODE_NOT_CREATED, kFunction, "cannot get assembly, code is not valid");
    return nullptr;
  }
  if (!m_retain) {
    CPR_ERROR(ERROR_SHADER_ASSEMBLY_NOT_RETAINED, kFunction,
              "assembly not available, to retain assembly during code creation set retainAssembly to true in the "
              "ShaderCompileOptions");
    return nullptr;
  }
  return m_code->getAssembly();
}

// Line numbers start at 1 and both bounds are inclusive; a p_first of 0 counts as 1. Null text or
// an empty range still reports, with an empty message.
void logSourceWithLineNumbers(const char* p_text, uint32_t p_first, uint32_t p_last, bool p_plain) {
  std::string message;
  const char* line = p_text ? p_text : "";
  uint32_t number = 1;
  if (p_first == 0) p_first = 1;
  while (*line && number <= p_last) {
    const char* end = std::strchr(line, '\n');
    size_t length = end ? size_t(end - line) : std::strlen(line);
    if (number >= p_first) {
      char prefix[8];
      std::snprintf(prefix, sizeof(prefix), "%03u|", number % 1000);
      message += prefix;
      message.append(line, length);
      message += '\n';
    }
    // A final line without a newline ends the loop here; text ending in a newline stops at the
    // loop test, with no extra blank entry.
    if (!end) break;
    line = end + 1;
    ++number;
  }
  reportError(ERROR_SHADER_SOURCE_LISTING, message.c_str(), kSource, "cpr::logSourceWithLineNumbers", __LINE__,
              p_plain);
}

void prepareShaderCompiler() { vk::prepareHlslCompiler(); }

bool validateShaderBinary(const uint32_t* p_words, size_t p_count, std::string& r_diagnostics) {
  return vk::validateSpirv(p_words, p_count, r_diagnostics);
}

}  // namespace cpr
