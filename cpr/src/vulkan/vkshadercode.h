// The back-end half of cpr::ShaderCode: turns one stage's HLSL into SPIR-V (through
// vkshadercompiler.h) or wraps SPIR-V the caller already has, and keeps the module as a
// reference-counted blob that shaders share.
//
// Runs on any thread: the compiler state is per thread and the counter that names unnamed
// sources is atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace cpr {

struct ShaderCodeDesc;

// A compiled stage: SPIR-V words, shared by the code object and the shaders it is linked into.
using SpirvBlob = std::shared_ptr<const std::vector<uint32_t>>;

class VulkanShaderCode {
 public:
  // Compiles p_desc's source (p_text: the text to compile, the prologue in front when asked)
  // or wraps its assembly; true when a blob exists afterwards.
  bool onCreate(const ShaderCodeDesc& p_desc, const char* p_text, uint64_t p_length);
  void onDestroy() { m_blob.reset(); }

  uint64_t getAssemblySize() const { return m_blob ? m_blob->size() * sizeof(uint32_t) : 0; }
  const void* getAssembly() const { return m_blob ? m_blob->data() : nullptr; }
  const SpirvBlob& blob() const { return m_blob; }

  // The number the next unnamed compilation of the process will carry.
  static int64_t peekUnnamedCounter();

 private:
  SpirvBlob m_blob;
};

}  // namespace cpr
