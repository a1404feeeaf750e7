// SPIR-V modules of compiled shader stages: reflection and the post-pass.
//
// Reflection reads what the pipeline layout and the parameter table need from a module: the
// stage, the first constant block and its members (name, kind, offset, byte size), and every
// bound resource (name, descriptor set, binding, kind). It reads the module alone, so code
// taken from the compiled-shader cache reflects exactly like freshly compiled code.
//
// The post-pass runs once after compilation and changes what glslang cannot be told:
// - a storage image that the stage never reads gets the Unknown format (glslang always
//   declares 32-bit formats, which would not match the view of an 8- or 16-bit image);
// - a constant declared bool (which glslang stores as a 32-bit uint) is marked with a
//   UserTypeGOOGLE "bool" member decoration, so that reflection keeps its declared kind.
//
// Neither does anything about the code itself; validation follows in the compiler.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace cpr {

// Register classes map to binding numbers by fixed shifts; the descriptor set is the stage.
// A class's registers run from its shift up to the next class's shift.
constexpr uint32_t kSpirvShiftConstantBuffer = 0;  // b0..b15
constexpr uint32_t kSpirvShiftSampler = 16;        // s0..s15
constexpr uint32_t kSpirvShiftTexture = 32;        // t0..t127
constexpr uint32_t kSpirvShiftLoadStore = 160;     // u0..u63
constexpr uint32_t kSpirvBindingEnd = 224;

// Parameter kinds of constants (the parameter table's numbering).
enum SpirvConstantKind : uint8_t {
  SPIRV_CONSTANT_OTHER = 0,  // structures, 64-bit and 16-bit types: not parameters
  SPIRV_CONSTANT_FLOAT = 1,
  SPIRV_CONSTANT_INTEGER = 2,
  SPIRV_CONSTANT_BOOLEAN = 3,
};

enum SpirvResourceKind : uint8_t {
  SPIRV_RESOURCE_UNIFORM_BUFFER,        // cbuffer / $Globals (b)
  SPIRV_RESOURCE_SAMPLER,               // SamplerState, SamplerComparisonState (s)
  SPIRV_RESOURCE_TEXTURE,               // Texture1D/2D/3D/Cube/arrays (t)
  SPIRV_RESOURCE_TYPED_BUFFER,          // Buffer<T> (t)
  SPIRV_RESOURCE_STORAGE_BUFFER,        // StructuredBuffer, ByteAddressBuffer (t, read-only)
  SPIRV_RESOURCE_LOADSTORE_IMAGE,       // RWTexture* (u)
  SPIRV_RESOURCE_LOADSTORE_TYPED,       // RWBuffer<T> (u)
  SPIRV_RESOURCE_LOADSTORE_BUFFER,      // RWStructuredBuffer, RWByteAddressBuffer (u)
  SPIRV_RESOURCE_ACCELERATION_STRUCTURE,
  SPIRV_RESOURCE_UNKNOWN,
};

struct SpirvConstant {
  std::string name;
  uint8_t kind = SPIRV_CONSTANT_OTHER;
  uint32_t offset = 0;  // bytes from the block's start
  uint32_t size = 0;    // bytes the value covers (arrays: to the end of the last element)
};

struct SpirvResource {
  std::string name;
  uint8_t kind = SPIRV_RESOURCE_UNKNOWN;
  uint32_t set = 0;
  uint32_t binding = 0;
  uint32_t arraySize = 1;    // 0 for an unbounded array
  uint32_t blockSize = 0;    // uniform buffers: bytes of the block (a multiple of 16)
  bool imageRead = false;    // load/store images: the stage reads the image
  uint32_t imageFormat = 0;  // load/store images: the declared SPIR-V image format
  // Images and typed buffers: the SPIR-V dimension (1D, 2D, 3D, Cube, Buffer), arrayed, and
  // the sampled component type (0 float, 1 signed, 2 unsigned integer). Stand-ins for unbound
  // slots must match them.
  uint32_t imageDim = 1;
  bool imageArrayed = false;
  uint8_t imageComponent = 0;
  std::vector<SpirvConstant> members;  // uniform buffers: the block's members in order
};

struct SpirvReflection {
  uint32_t executionModel = ~0u;  // SPIR-V execution model of the entry point
  std::vector<SpirvResource> resources;  // in declaration order
  // Pixel stage: one past the highest colour output location (0 without colour outputs).
  uint32_t colorOutputCount = 0;
  // Vertex stage: bit n set when the entry point declares an input at location n (0-31).
  uint32_t inputLocationMask = 0;
};

namespace vk {

// Reads a module; false with a reason in r_error when the words are not a SPIR-V module.
bool reflectSpirv(const uint32_t* p_words, size_t p_count, SpirvReflection& r_reflection, std::string& r_error);

// The post-pass described above. p_boolMembers names the constant-block members that were
// declared bool. Returns false with a reason when the module cannot be read.
bool postProcessSpirv(std::vector<uint32_t>& r_words, const std::set<std::string>& p_boolMembers,
                      std::string& r_error);

// The stage (0 vertex .. 5 compute) of a SPIR-V execution model, 6 for any other.
uint16_t spirvStageOfExecutionModel(uint32_t p_model);

}  // namespace vk

}  // namespace cpr
