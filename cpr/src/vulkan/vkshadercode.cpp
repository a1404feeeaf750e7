#include "vulkan/vkshadercode.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "cpr/error.h"
#include "cpr/shadercode.h"
#include "vulkan/vkshadercompiler.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkshadercode";

namespace {

std::atomic<int64_t> g_unnamedCounter{0};

// The source name in the calling thread's own buffer: at most 511 bytes of p_name (cut at a
// character boundary), or "shader_%lld.hlsl" with the next number of the process.
const char* sourceName(const char* p_name) {
  thread_local char t_name[512];
  if (p_name) {
    size_t length = std::strlen(p_name);
    if (length > sizeof(t_name) - 1) {
      length = sizeof(t_name) - 1;
      while (length > 0 && (static_cast<unsigned char>(p_name[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(t_name, p_name, length);
    t_name[length] = '\0';
  } else {
    std::snprintf(t_name, sizeof(t_name), "shader_%lld.hlsl", static_cast<long long>(g_unnamedCounter++));
  }
  return t_name;
}

}  // namespace

int64_t VulkanShaderCode::peekUnnamedCounter() { return g_unnamedCounter.load(); }

bool VulkanShaderCode::onCreate(const ShaderCodeDesc& p_desc, const char* p_text, uint64_t p_length) {
  const char* kFunction = "cpr::VulkanShaderCode::onCreate";
  m_blob.reset();
  if (p_text) {
    SpirvCompileInput input;
    input.type = p_desc.type;
    input.text = p_text;
    input.length = p_length;
    input.sourceName = sourceName(p_desc.sourceName);
    input.skipOptimization = p_desc.options.skipOptimization;
    input.debugInfo = p_desc.options.debugInfo;
    auto words = std::make_shared<std::vector<uint32_t>>();
    std::string diagnostics;
    if (!vk::compileHlslToSpirv(input, *words, diagnostics)) {
      CPR_ERROR(ERROR_SHADER_COMPILE_FAILED, kFunction,
                diagnostics.empty() ? "Shader compilation failed" : diagnostics.c_str());
      return false;
    }
    m_blob = std::move(words);
    return true;
  }

  // Bytecode from elsewhere (a file) is checked before any driver sees it: a module that is not
  // valid SPIR-V could crash the driver. The compiled-shader cache's code was validated when it
  // was compiled and is trusted by its checksum.
  std::string diagnostics;
  if (p_desc.assemblySize % sizeof(uint32_t) != 0) {
    CPR_ERROR(ERROR_SHADER_ASSEMBLY_INVALID, kFunction,
              "shader assembly is not valid SPIR-V: its size is not a multiple of 4 bytes");
    return false;
  }
  auto words = std::make_shared<std::vector<uint32_t>>(p_desc.assemblySize / sizeof(uint32_t));
  std::memcpy(words->data(), p_desc.assembly, p_desc.assemblySize);
  if (!p_desc.options.trustedAssembly && !vk::validateSpirv(words->data(), words->size(), diagnostics)) {
    CPR_ERRORF(ERROR_SHADER_ASSEMBLY_INVALID, kFunction, "shader assembly is not valid SPIR-V: %s",
               diagnostics.c_str());
    return false;
  }
  m_blob = std::move(words);
  return true;
}

}  // namespace cpr
