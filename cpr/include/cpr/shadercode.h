// cpr::ShaderCode: one compiled shader stage, made from HLSL source text (compiled at run
// time with the library's prologue in front) or from SPIR-V compiled earlier (for example
// from the compiled-shader cache). Shader (shader.h) links one ShaderCode per stage.
//
// Thread-safe: shader code is created on job-queue workers as well as on the main thread;
// creation only reads the device description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>


namespace cpr {

class VulkanShaderCode;

// The shader model every stage is compiled for (6.0), as shader code sees it in the macro
// CPR_D3D_SM (60).
constexpr uint32_t SHADER_MODEL = 60;

// Stage types; 6 marks an object that holds no stage.
enum ShaderType : uint16_t {
  SHADER_TYPE_VERTEX = 0,
  SHADER_TYPE_HULL = 1,
  SHADER_TYPE_DOMAIN = 2,
  SHADER_TYPE_GEOMETRY = 3,
  SHADER_TYPE_PIXEL = 4,
  SHADER_TYPE_COMPUTE = 5,
  SHADER_TYPE_NONE = 6,
};

struct ShaderCompileOptions {
  bool retainAssembly = false;    // keep the bytecode readable after creation (for the caller's cache)
  bool includePrologue = true;    // put the platform prologue in front of the source
  bool skipOptimization = false;  // compile without optimisation and with debug information
  bool debugInfo = false;         // compile with debug information
  // The assembly is code this program compiled itself and kept checked against a stored
  // checksum (the compiled-shader cache): it is not validated again. Other bytecode always is.
  bool trustedAssembly = false;
};

struct ShaderCodeDesc {
  const char* source = nullptr;      // UTF-8 HLSL, zero-terminated; not owned
  const void* assembly = nullptr;    // SPIR-V words compiled earlier; not owned
  uint64_t assemblySize = 0;         // bytes of assembly
  const char* sourceName = nullptr;  // the name diagnostics carry (a generated one when null)
  uint16_t type = SHADER_TYPE_VERTEX;
  ShaderCompileOptions options;

  // "no source or assembly specified, at least one must be present", "invalid value
  // (assemblySize)" or "invalid type", reported when p_report is set.
  bool valid(bool p_report) const;
};

class ShaderCode {
 public:
  ShaderCode();
  ~ShaderCode();
  ShaderCode(ShaderCode&& p_other) noexcept;
  ShaderCode& operator=(ShaderCode&& p_other) noexcept;
  ShaderCode(const ShaderCode&) = delete;
  ShaderCode& operator=(const ShaderCode&) = delete;

  // Compiles or wraps the description's code; false leaves the object empty.
  bool create(const ShaderCodeDesc& p_desc);
  // Compiles p_source for stage p_type with the default options (the prologue included).
  bool create(const char* p_source, uint16_t p_type);
  void destroy();

  // Whether creation succeeded; when not and p_report is set, reports it.
  bool valid(bool p_report) const;
  // The bytecode of created code kept with retainAssembly (null or 0 otherwise, reported).
  const void* getAssembly() const;
  uint64_t getAssemblySize() const;
  // The stage of created code; SHADER_TYPE_NONE otherwise.
  uint16_t getType() const { return m_type; }

  const VulkanShaderCode& backEnd() const { return *m_code; }

 private:
  uint16_t m_type = SHADER_TYPE_NONE;
  bool m_created = false;
  bool m_retain = false;
  std::unique_ptr<VulkanShaderCode> m_code;  // the back end's half, never null
};

// Reports lines p_first to p_last (1-based, inclusive; 0 starts at the first line, a last line
// past the end runs to the end) of p_text as one message, each line preceded by its number as
// three digits (modulo 1000) and "|". p_plain sets the report's plain flag.
void logSourceWithLineNumbers(const char* p_text, uint32_t p_first, uint32_t p_last, bool p_plain);

// Builds the compiler's process-wide tables (the built-in declarations of every stage), which
// the first compile of the process otherwise builds while every other compile waits for it.
// Needs no device; thread-safe; calls after the first return at once.
void prepareShaderCompiler();

// Checks a SPIR-V binary of p_count words the way compiled shader code is checked before the
// device gets it (a cached binary, say); false with the validator's text in r_diagnostics.
bool validateShaderBinary(const uint32_t* p_words, size_t p_count, std::string& r_diagnostics);

}  // namespace cpr
