// HLSL to SPIR-V: glslang's HLSL front end linked as a library, SPIRV-Tools for
// legalisation, optimisation and validation, and our post-pass in between.
//
// The settings every stage is compiled with: entry point "main"; the Vulkan 1.1 / SPIR-V 1.3
// environment (at 1.5 glslang still marks structured buffers BufferBlock, which the validator
// rejects); HLSL register classes mapped to bindings by the fixed shifts of vkspirv.h, with
// descriptor set = stage; HLSL constant-buffer packing; SV_Position.w in pixel shaders with
// its Direct3D meaning; CPR_D3D_SM defined to SHADER_MODEL (shadercode.h). Any text the compiler, optimiser or
// validator has to say (warnings too) fails the compile and is handed back unchanged.
//
// Thread-safe: each compile uses its own glslang objects and the calling thread's
// SPIRV-Tools instances; glslang's process set-up happens once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cpr {

struct SpirvCompileInput {
  uint16_t type = 0;                // stage: 0 vertex .. 5 compute
  const char* text = nullptr;       // HLSL, the prologue already in front when wanted
  size_t length = 0;                // bytes of text
  const char* sourceName = "";      // the name diagnostics carry
  bool skipOptimization = false;    // legalise only, keep debug information
  bool debugInfo = false;           // keep debug information
};

namespace vk {

// Compiles; true with the module's words, or false with the diagnostic text.
bool compileHlslToSpirv(const SpirvCompileInput& p_input, std::vector<uint32_t>& r_words,
                        std::string& r_diagnostics);

// Builds the HLSL front end's built-in declarations for every stage, which glslang keeps for the
// process and the first compile otherwise builds while every other compile waits for it. Once;
// later calls return at once.
void prepareHlslCompiler();

// Validates a module for the Vulkan 1.1 environment; false with the validator's text.
bool validateSpirv(const uint32_t* p_words, size_t p_count, std::string& r_diagnostics);

}  // namespace vk

}  // namespace cpr
