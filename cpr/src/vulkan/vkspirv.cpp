/*
 * Parses SPIR-V modules word by word, both to report what a stage declares (resources, constants,
 * vertex inputs, colour outputs) and to patch a freshly compiled module. Both jobs start with
 * readModule, which cuts the words into instructions and indexes types, names, decorations and
 * variables by id; the helpers then work from that index. The index points into the caller's
 * words, so the patching parses again once an edit may have moved them. The two jobs also meet in
 * the module itself: the "bool" mark postProcessSpirv writes is what lets constantKind tell a bool
 * stored as uint from an integer.
 */
#include "vulkan/vkspirv.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include <glslang/SPIRV/spirv.hpp>

namespace cpr {

namespace {

// A module stored in the other byte order does not match this value and is refused like any other
// non-module.
constexpr uint32_t kMagic = 0x07230203;
// Magic, version, generator, id bound and a reserved word. Word 3, the id bound, is where
// setVariableImageFormat takes fresh ids from.
constexpr uint32_t kHeaderWords = 5;

// Holds a word index rather than a pointer, so it also serves as an insertion position in the word
// vector.
struct Instruction {
  size_t at = 0;         // index of the first word
  uint32_t count = 0;    // words including the first
  uint32_t opcode = 0;
};

// A literal string starting at word p_at of an instruction that ends before p_end.
std::string readString(const uint32_t* p_words, size_t p_at, size_t p_end) {
  std::string text;
  for (size_t w = p_at; w < p_end; ++w) {
    // Characters are packed lowest byte first: the word 0x6E69616D reads as "main". A literal with
    // no zero byte simply ends at p_end.
    for (int b = 0; b < 4; ++b) {
      char c = static_cast<char>((p_words[w] >> (8 * b)) & 0xFF);
      if (c == '\0') return text;
      text += c;
    }
  }
  return text;
}

void appendString(std::vector<uint32_t>& r_words, const std::string& p_text) {
  // The extra word guarantees a terminating zero: "bool" fills one word exactly and so takes two,
  // the second left zero by the resize.
  size_t words = p_text.size() / 4 + 1;
  size_t first = r_words.size();
  r_words.resize(first + words, 0);
  std::memcpy(&r_words[first], p_text.data(), p_text.size());
}

bool splitInstructions(const uint32_t* p_words, size_t p_count, std::vector<Instruction>& r_list,
                       std::string& r_error) {
  if (!p_words || p_count < kHeaderWords || p_words[0] != kMagic) {
    r_error = "not a SPIR-V module";
    return false;
  }
  r_list.clear();
  size_t at = kHeaderWords;
  while (at < p_count) {
    // The first word holds the length in its high half and the opcode in its low half: 0x0004003B
    // is an OpVariable of four words.
    uint32_t count = p_words[at] >> 16;
    // A zero length would keep the loop on the same word forever, and a length past the end would
    // let later operand reads leave the module.
    if (count == 0 || at + count > p_count) {
      r_error = "truncated SPIR-V instruction";
      return false;
    }
    r_list.push_back({at, count, p_words[at] & 0xFFFF});
    at += count;
  }
  return true;
}

// Everything reflection reads from a module, indexed by result id.
struct Module {
  // Not owned: the words must outlive the Module, and growing their vector invalidates what op()
  // and type() return.
  const uint32_t* words = nullptr;
  std::vector<Instruction> list;
  std::unordered_map<uint32_t, size_t> typeAt;  // type id -> instruction index
  std::unordered_map<uint32_t, uint32_t> constants;  // 32-bit integer constants
  std::unordered_map<uint32_t, std::string> names;
  std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
  struct Decorations {
    // 64-bit with -1 for "not decorated", so that 0 and every other 32-bit operand remain distinct
    // from a missing decoration.
    int64_t binding = -1, set = -1, location = -1, arrayStride = -1;
    bool block = false, bufferBlock = false, builtIn = false;
  };
  struct MemberDecorations {
    int64_t offset = -1, matrixStride = -1;
    bool rowMajor = false, nonWritable = false;
    std::string userType;
  };
  std::unordered_map<uint32_t, Decorations> decorations;
  std::map<std::pair<uint32_t, uint32_t>, MemberDecorations> memberDecorations;
  struct Variable {
    uint32_t id, pointerType, storage;
  };
  std::vector<Variable> variables;
  // ~0u until an entry point is found; reflectSpirv refuses a module that leaves it so.
  uint32_t executionModel = ~0u;

  const uint32_t* op(size_t p_index) const { return words + list[p_index].at; }
  // Returns the type's instruction: word 0 is length and opcode, word 1 the id, operands follow
  // from word 2. Null when the id names no type, which callers test before reading operands.
  const uint32_t* type(uint32_t p_id) const {
    auto it = typeAt.find(p_id);
    return it == typeAt.end() ? nullptr : op(it->second);
  }
};

bool isTypeOpcode(uint32_t p_opcode) {
  return (p_opcode >= spv::OpTypeVoid && p_opcode <= spv::OpTypeForwardPointer) ||
         p_opcode == spv::OpTypeAccelerationStructureKHR || p_opcode == spv::OpTypeRayQueryKHR;
}

// One pass in module order suffices because the cases only store and never look up. Instructions
// too short for the operands a case reads are skipped, not reported. Apart from the instruction
// list nothing is cleared first, so r_module must be a fresh object.
bool readModule(const uint32_t* p_words, size_t p_count, Module& r_module, std::string& r_error) {
  r_module.words = p_words;
  if (!splitInstructions(p_words, p_count, r_module.list, r_error)) return false;
  for (size_t i = 0; i < r_module.list.size(); ++i) {
    const Instruction& in = r_module.list[i];
    const uint32_t* w = p_words + in.at;
    size_t end = in.at + in.count;
    switch (in.opcode) {
      case spv::OpEntryPoint:
        // With several entry points the first one decides the stage.
        if (in.count >= 3 && r_module.executionModel == ~0u) r_module.executionModel = w[1];
        break;
      case spv::OpName:
        if (in.count >= 3) r_module.names[w[1]] = readString(p_words, in.at + 2, end);
        break;
      case spv::OpMemberName:
        if (in.count >= 4) r_module.memberNames[{w[1], w[2]}] = readString(p_words, in.at + 3, end);
        break;
      case spv::OpDecorate: {
        if (in.count < 3) break;
        Module::Decorations& d = r_module.decorations[w[1]];
        // Decorations without an operand, such as Block, have three words; their value stays 0 and
        // is not used.
        uint32_t value = in.count >= 4 ? w[3] : 0;
        switch (w[2]) {
          case spv::DecorationBinding: d.binding = value; break;
          case spv::DecorationDescriptorSet: d.set = value; break;
          case spv::DecorationLocation: d.location = value; break;
          case spv::DecorationArrayStride: d.arrayStride = value; break;
          case spv::DecorationBlock: d.block = true; break;
          case spv::DecorationBufferBlock: d.bufferBlock = true; break;
          case spv::DecorationBuiltIn: d.builtIn = true; break;
          default: break;
        }
        break;
      }
      case spv::OpMemberDecorate: {
        if (in.count < 4) break;
        Module::MemberDecorations& d = r_module.memberDecorations[{w[1], w[2]}];
        // The member index pushes everything one word further than in OpDecorate: the decoration
        // is word 3, its operand word 4.
        uint32_t value = in.count >= 5 ? w[4] : 0;
        switch (w[3]) {
          case spv::DecorationOffset: d.offset = value; break;
          case spv::DecorationMatrixStride: d.matrixStride = value; break;
          case spv::DecorationRowMajor: d.rowMajor = true; break;
          case spv::DecorationNonWritable: d.nonWritable = true; break;
          default: break;
        }
        break;
      }
      case spv::OpMemberDecorateString:
        if (in.count >= 5 && w[3] == spv::DecorationUserTypeGOOGLE)
          r_module.memberDecorations[{w[1], w[2]}].userType = readString(p_words, in.at + 4, end);
        break;
      case spv::OpConstant:
        // Stores the first value word whatever the constant's type; the lookups use it only as an
        // array length, and take 1 when the id is missing here.
        if (in.count >= 4) r_module.constants[w[2]] = w[3];
        break;
      case spv::OpVariable:
        if (in.count >= 4) r_module.variables.push_back({w[2], w[1], w[3]});
        break;
      default:
        // A forward pointer declaration also lands here under the pointer's id; the real
        // OpTypePointer comes later in the module and replaces it.
        if (isTypeOpcode(in.opcode) && in.count >= 2) r_module.typeAt[w[1]] = i;
        break;
    }
  }
  return true;
}

// The interface locations a value of type p_type takes: one per vector or scalar, one per
// matrix column, the element's count per array element.
uint32_t locationSpan(const Module& p_module, uint32_t p_type) {
  const uint32_t* t = p_module.type(p_type);
  if (!t) return 1;
  switch (t[0] & 0xFFFF) {
    case spv::OpTypeMatrix:
      return t[3];
    case spv::OpTypeArray: {
      auto length = p_module.constants.find(t[3]);
      const uint32_t count = length == p_module.constants.end() ? 1 : length->second;
      // Capped at 32, the number of bits in the input mask. An array of two four-column matrices
      // takes 2 * 4 = 8 locations.
      return std::min<uint32_t>(32, count * locationSpan(p_module, t[2]));
    }
    default:
      return 1;
  }
}

// Byte size of a value of type p_type as laid out in a block (see the header).
uint32_t typeSize(const Module& p_module, uint32_t p_type, const Module::MemberDecorations* p_member) {
  // Recurses through the type and leaves out padding after the last column, row or element, so the
  // result is where the value's bytes end and not the distance to the next one. An unknown type
  // counts as 0 bytes.
  const uint32_t* t = p_module.type(p_type);
  if (!t) return 0;
  switch (t[0] & 0xFFFF) {
    case spv::OpTypeBool:
      return 4;
    case spv::OpTypeInt:
    case spv::OpTypeFloat:
      return t[2] / 8;
    case spv::OpTypeVector:
      return t[3] * typeSize(p_module, t[2], nullptr);
    case spv::OpTypeMatrix: {
      const uint32_t* column = p_module.type(t[2]);
      if (!column) return 0;
      uint32_t columns = t[3], rows = column[3];
      uint32_t scalar = typeSize(p_module, column[2], nullptr);
      // The stride is a decoration of the struct member, not of the matrix type, hence p_member;
      // without one the columns are taken as tightly packed.
      uint32_t stride = p_member && p_member->matrixStride > 0 ? uint32_t(p_member->matrixStride) : rows * scalar;
      // The stride separates rows here and columns below. Four columns of three floats with stride
      // 16 end at 2 * 16 + 16 = 48 bytes in row-major order, and at 3 * 16 + 12 = 60 otherwise.
      if (p_member && p_member->rowMajor) return (rows - 1) * stride + columns * scalar;
      return (columns - 1) * stride + rows * scalar;
    }
    case spv::OpTypeArray: {
      auto length = p_module.constants.find(t[3]);
      uint32_t count = length == p_module.constants.end() ? 1 : length->second;
      // Passes the member's decorations on, since for an array of matrices they describe the
      // matrices inside.
      uint32_t element = typeSize(p_module, t[2], p_member);
      auto d = p_module.decorations.find(p_type);
      uint32_t stride = d != p_module.decorations.end() && d->second.arrayStride > 0 ? uint32_t(d->second.arrayStride)
                                                                                      : element;
      // Three floats with stride 16 take 2 * 16 + 4 = 36 bytes, which leaves the last 12 bytes
      // free for a following member.
      return count == 0 ? 0 : (count - 1) * stride + element;
    }
    case spv::OpTypeStruct: {
      uint32_t size = 0;
      uint32_t members = (t[0] >> 16) - 2;
      for (uint32_t m = 0; m < members; ++m) {
        auto d = p_module.memberDecorations.find({p_type, m});
        const Module::MemberDecorations* md = d == p_module.memberDecorations.end() ? nullptr : &d->second;
        // A member without an offset is placed at the furthest end reached so far, with no
        // alignment.
        uint32_t offset = md && md->offset >= 0 ? uint32_t(md->offset) : size;
        // Takes the furthest end instead of a sum, so gaps count and the order of the offsets does
        // not matter.
        size = std::max(size, offset + typeSize(p_module, t[2 + m], md));
      }
      return size;
    }
    default:
      return 0;
  }
}

// The parameter kind of a block member: the scalar type under arrays, vectors and matrices.
uint8_t constantKind(const Module& p_module, uint32_t p_type, const std::string& p_userType) {
  const uint32_t* t = p_module.type(p_type);
  while (t) {
    uint32_t opcode = t[0] & 0xFFFF;
    if (opcode == spv::OpTypeArray || opcode == spv::OpTypeVector || opcode == spv::OpTypeMatrix) {
      // Word 2 is the element, component or column type in all three cases, so one step peels any
      // of them.
      t = p_module.type(t[2]);
      continue;
    }
    if (opcode == spv::OpTypeFloat) return t[2] == 32 ? SPIRV_CONSTANT_FLOAT : SPIRV_CONSTANT_OTHER;
    if (opcode == spv::OpTypeInt) {
      if (t[2] != 32) return SPIRV_CONSTANT_OTHER;
      // A bool in a block is stored as a uint, so the type alone cannot tell it apart; only the
      // user type string added by postProcessSpirv does.
      return p_userType == "bool" ? SPIRV_CONSTANT_BOOLEAN : SPIRV_CONSTANT_INTEGER;
    }
    if (opcode == spv::OpTypeBool) return SPIRV_CONSTANT_BOOLEAN;
    return SPIRV_CONSTANT_OTHER;
  }
  return SPIRV_CONSTANT_OTHER;
}

// Follows loads, copies and access chains back to the variable an id came from (0: none).
struct Origins {
  std::unordered_map<uint32_t, uint32_t> variableOf;

  void build(const Module& p_module) {
    // Each variable is its own origin, so an instruction that names the variable's pointer
    // directly, as OpImageTexelPointer can, resolves too.
    for (const Module::Variable& v : p_module.variables) variableOf[v.id] = v.id;
    for (const Instruction& in : p_module.list) {
      const uint32_t* w = p_module.words + in.at;
      switch (in.opcode) {
        case spv::OpLoad:
        case spv::OpCopyObject:
        case spv::OpAccessChain:
        case spv::OpInBoundsAccessChain:
          if (in.count >= 4) {
            // Word 3 is the source operand of all four opcodes. For an element of an image array,
            // the access chain maps to the array variable and the load of that chain then finds
            // the same variable.
            auto it = variableOf.find(w[3]);
            if (it != variableOf.end()) variableOf[w[2]] = it->second;
          }
          break;
        default:
          break;
      }
    }
  }
  // 0 can mean "none" because it is never a valid SPIR-V id.
  uint32_t variable(uint32_t p_id) const {
    auto it = variableOf.find(p_id);
    return it == variableOf.end() ? 0 : it->second;
  }
};

// The pointee of a variable's pointer type with arrays removed; the array size in r_count.
uint32_t resourceType(const Module& p_module, uint32_t p_pointerType, uint32_t& r_count) {
  r_count = 1;
  const uint32_t* pointer = p_module.type(p_pointerType);
  if (!pointer || (pointer[0] & 0xFFFF) != spv::OpTypePointer) return 0;
  uint32_t type = pointer[3];
  for (;;) {
    const uint32_t* t = p_module.type(type);
    if (!t) return 0;
    uint32_t opcode = t[0] & 0xFFFF;
    if (opcode == spv::OpTypeArray) {
      auto length = p_module.constants.find(t[3]);
      // Nested arrays multiply: [2][3] gives 6.
      r_count *= length == p_module.constants.end() ? 1 : length->second;
      type = t[2];
    } else if (opcode == spv::OpTypeRuntimeArray) {
      // A count of 0 marks an unsized array, and it stays 0 through any further multiplication.
      r_count = 0;
      type = t[2];
    } else {
      return type;
    }
  }
}

// Ids of the image variables that some instruction reads; false when a read image cannot be
// traced to its variable (then every format must stay).
bool readImageVariables(const Module& p_module, const Origins& p_origins, std::set<uint32_t>& r_variables) {
  for (const Instruction& in : p_module.list) {
    const uint32_t* w = p_module.words + in.at;
    if ((in.opcode == spv::OpImageRead || in.opcode == spv::OpImageSparseRead ||
         in.opcode == spv::OpImageTexelPointer) &&
        in.count >= 4) {
      // Word 3 is the loaded image for the two reads and the image's pointer for a texel pointer;
      // Origins maps both to the variable.
      uint32_t variable = p_origins.variable(w[3]);
      if (!variable) return false;
      r_variables.insert(variable);
    }
  }
  return true;
}

// Gives the storage image variable p_variable (not an array) the image format p_format. When
// its image type is shared with other variables, the variable gets a type of its own (a copy
// of the image type and of its pointer type) and its loads are retyped.
bool setVariableImageFormat(std::vector<uint32_t>& r_words, uint32_t p_variable, uint32_t p_format,
                            std::string& r_error) {
  // Parsed again on every call, because an earlier call may have inserted words and taken ids.
  Module module;
  if (!readModule(r_words.data(), r_words.size(), module, r_error)) return false;
  const Module::Variable* variable = nullptr;
  for (const Module::Variable& v : module.variables)
    if (v.id == p_variable) variable = &v;
  if (!variable) return true;
  const uint32_t* pointer = module.type(variable->pointerType);
  if (!pointer || (pointer[0] & 0xFFFF) != spv::OpTypePointer) return true;
  const uint32_t imageType = pointer[3];
  const uint32_t* image = module.type(imageType);
  // Word 7 is the Sampled operand, where 2 means a storage image, and word 8 the format. Anything
  // else is left as it is and counts as success.
  if (!image || (image[0] & 0xFFFF) != spv::OpTypeImage || (image[0] >> 16) < 9 || image[7] != 2) return true;
  if (image[8] == p_format) return true;

  bool shared = false;
  for (const Module::Variable& v : module.variables) {
    if (v.id == p_variable) continue;
    const uint32_t* other = module.type(v.pointerType);
    // Another variable can reach the image type through the same pointer type or through a
    // different one; either way, changing the type in place would change that variable's format as
    // well.
    if (v.pointerType == variable->pointerType || (other && (other[0] & 0xFFFF) == spv::OpTypePointer && other[3] == imageType))
      shared = true;
  }
  if (!shared) {
    // Overwrites a single word, so nothing moves and no new id is needed.
    r_words[module.list[module.typeAt[imageType]].at + 8] = p_format;
    return true;
  }

  // The id bound is one above every id in use, so it and the next number are free: a bound of 100
  // gives ids 100 and 101 and becomes 102 below.
  const uint32_t newImage = r_words[3], newPointer = r_words[3] + 1;
  const size_t pointerIndex = module.typeAt[variable->pointerType];
  // Copied out before the insertion, which may reallocate the words image and pointer refer to.
  // When two write-only variables share a type, the first call makes a copy and the second edits
  // the original in place, leaving two equal image types; the compiler's RemoveDuplicates run
  // merges them.
  std::vector<uint32_t> types(image, image + (image[0] >> 16));
  types[1] = newImage;
  types[8] = p_format;
  types.insert(types.end(), {(4u << 16) | spv::OpTypePointer, newPointer, pointer[2], newImage});
  for (const Instruction& in : module.list) {
    uint32_t* w = r_words.data() + in.at;
    if (in.opcode == spv::OpVariable && w[2] == p_variable) w[1] = newPointer;
    // A load's result type must equal what its pointer points to, so it changes together with the
    // variable.
    if (in.opcode == spv::OpLoad && in.count >= 4 && w[3] == p_variable) w[1] = newImage;
  }
  const Instruction& after = module.list[pointerIndex];
  // Directly after the old pointer type, everything the copies refer to is already declared and
  // the variable is still to come. This is done last because it shifts the positions recorded in
  // module.list.
  r_words.insert(r_words.begin() + after.at + after.count, types.begin(), types.end());
  r_words[3] = newPointer + 1;
  return true;
}

// Dimension, arrayed flag and component type of an OpTypeImage.
void describeImage(const Module& p_module, const uint32_t* p_image, SpirvResource& r_resource) {
  r_resource.imageDim = p_image[3];
  r_resource.imageArrayed = p_image[5] != 0;
  const uint32_t* component = p_module.type(p_image[2]);
  r_resource.imageComponent = 0;
  // 1 is signed and 2 unsigned integer; 0 covers every component type that is not an integer.
  if (component && (component[0] & 0xFFFF) == spv::OpTypeInt) r_resource.imageComponent = component[3] ? 1 : 2;
}

}  // namespace

uint16_t vk::spirvStageOfExecutionModel(uint32_t p_model) {
  switch (p_model) {
    case spv::ExecutionModelVertex: return 0;
    case spv::ExecutionModelTessellationControl: return 1;
    case spv::ExecutionModelTessellationEvaluation: return 2;
    case spv::ExecutionModelGeometry: return 3;
    case spv::ExecutionModelFragment: return 4;
    case spv::ExecutionModelGLCompute: return 5;
    // One past the last stage number, for execution models that have no stage slot.
    default: return 6;
  }
}

bool vk::reflectSpirv(const uint32_t* p_words, size_t p_count, SpirvReflection& r_reflection, std::string& r_error) {
  // Cleared first, so a failed call leaves nothing from an earlier reflection behind.
  r_reflection = SpirvReflection();
  Module module;
  if (!readModule(p_words, p_count, module, r_error)) return false;
  if (module.executionModel == ~0u) {
    r_error = "the module has no entry point";
    return false;
  }
  r_reflection.executionModel = module.executionModel;

  Origins origins;
  origins.build(module);
  std::set<uint32_t> readVariables;
  readImageVariables(module, origins, readVariables);

  for (const Module::Variable& v : module.variables) {
    auto d = module.decorations.find(v.id);
    if (v.storage == spv::StorageClassOutput && module.executionModel == spv::ExecutionModelFragment &&
        d != module.decorations.end() && !d->second.builtIn && d->second.location >= 0) {
      // One past the highest location, not a count of variables: outputs at 0 and 2 give 3.
      // Built-in outputs such as depth are excluded by the condition.
      r_reflection.colorOutputCount = std::max<uint32_t>(r_reflection.colorOutputCount, uint32_t(d->second.location) + 1);
      continue;
    }
    if (v.storage == spv::StorageClassInput && module.executionModel == spv::ExecutionModelVertex &&
        d != module.decorations.end() && !d->second.builtIn && d->second.location >= 0) {
      const uint32_t* pointer = module.type(v.pointerType);
      const uint32_t span = pointer ? locationSpan(module, pointer[3]) : 1;
      // A four-column matrix at location 2 sets bits 2 to 5, mask 0x3C. The bound of 32 keeps the
      // shift within the mask.
      for (uint32_t l = uint32_t(d->second.location); l < uint32_t(d->second.location) + span && l < 32; ++l)
        r_reflection.inputLocationMask |= 1u << l;
      continue;
    }
    if (v.storage != spv::StorageClassUniformConstant && v.storage != spv::StorageClassUniform &&
        v.storage != spv::StorageClassStorageBuffer)
      continue;
    SpirvResource r;
    auto name = module.names.find(v.id);
    if (name != module.names.end()) r.name = name->second;
    if (d != module.decorations.end()) {
      // Missing set or binding decorations read as 0.
      r.set = d->second.set >= 0 ? uint32_t(d->second.set) : 0;
      r.binding = d->second.binding >= 0 ? uint32_t(d->second.binding) : 0;
    }
    uint32_t type = resourceType(module, v.pointerType, r.arraySize);
    const uint32_t* t = module.type(type);
    if (!t) continue;
    uint32_t opcode = t[0] & 0xFFFF;
    if (opcode == spv::OpTypeStruct) {
      auto td = module.decorations.find(type);
      // Block and BufferBlock decorate the struct type, whereas set and binding decorate the
      // variable, hence the second lookup.
      bool block = td != module.decorations.end() && td->second.block;
      bool bufferBlock = td != module.decorations.end() && td->second.bufferBlock;
      uint32_t memberCount = (t[0] >> 16) - 2;
      if (v.storage == spv::StorageClassUniform && block) {
        r.kind = SPIRV_RESOURCE_UNIFORM_BUFFER;
        // The block's own name ("$Global" for loose constants) names the buffer when the
        // variable has none.
        if (r.name.empty()) {
          auto typeName = module.names.find(type);
          if (typeName != module.names.end()) r.name = typeName->second;
        }
        for (uint32_t m = 0; m < memberCount; ++m) {
          auto md = module.memberDecorations.find({type, m});
          const Module::MemberDecorations* decorations = md == module.memberDecorations.end() ? nullptr : &md->second;
          SpirvConstant c;
          auto memberName = module.memberNames.find({type, m});
          if (memberName != module.memberNames.end()) c.name = memberName->second;
          c.offset = decorations && decorations->offset >= 0 ? uint32_t(decorations->offset) : 0;
          c.size = typeSize(module, t[2 + m], decorations);
          c.kind = constantKind(module, t[2 + m], decorations ? decorations->userType : std::string());
          r.members.push_back(std::move(c));
        }
        // Rounded up to whole 16-byte registers: a block whose last member ends at byte 36 reports
        // 48. The members keep their exact sizes.
        r.blockSize = (typeSize(module, type, nullptr) + 15) & ~15u;
      } else if ((v.storage == spv::StorageClassUniform && bufferBlock) ||
                 (v.storage == spv::StorageClassStorageBuffer && block)) {
        // Read-only needs NonWritable on every member; a single member without it, or a struct
        // with no members, makes this a load/store buffer.
        bool readOnly = memberCount > 0;
        for (uint32_t m = 0; m < memberCount; ++m) {
          auto md = module.memberDecorations.find({type, m});
          if (md == module.memberDecorations.end() || !md->second.nonWritable) readOnly = false;
        }
        r.kind = readOnly ? SPIRV_RESOURCE_STORAGE_BUFFER : SPIRV_RESOURCE_LOADSTORE_BUFFER;
      }
    } else if (opcode == spv::OpTypeImage && (t[0] >> 16) >= 9) {
      describeImage(module, t, r);
      bool buffer = t[3] == spv::DimBuffer;
      if (t[7] == 2) {
        r.kind = buffer ? SPIRV_RESOURCE_LOADSTORE_TYPED : SPIRV_RESOURCE_LOADSTORE_IMAGE;
        r.imageRead = readVariables.count(v.id) != 0;
        r.imageFormat = t[8];
      } else {
        r.kind = buffer ? SPIRV_RESOURCE_TYPED_BUFFER : SPIRV_RESOURCE_TEXTURE;
      }
    } else if (opcode == spv::OpTypeSampledImage) {
      r.kind = SPIRV_RESOURCE_TEXTURE;
      const uint32_t* image = module.type(t[2]);
      if (image && (image[0] & 0xFFFF) == spv::OpTypeImage && (image[0] >> 16) >= 9) describeImage(module, image, r);
    } else if (opcode == spv::OpTypeSampler) {
      r.kind = SPIRV_RESOURCE_SAMPLER;
    } else if (opcode == spv::OpTypeAccelerationStructureKHR) {
      r.kind = SPIRV_RESOURCE_ACCELERATION_STRUCTURE;
    }
    // A struct that matched neither buffer form is still listed, with its kind as initialised.
    r_reflection.resources.push_back(std::move(r));
  }
  return true;
}

bool vk::postProcessSpirv(std::vector<uint32_t>& r_words, const std::set<std::string>& p_boolMembers,
                      std::string& r_error) {
  // Storage images that are only written lose their declared format.
  bool formatsChanged = false;
  {
    Module module;
    if (!readModule(r_words.data(), r_words.size(), module, r_error)) return false;
    Origins origins;
    origins.build(module);
    std::set<uint32_t> readVariables;
    // If a read cannot be traced, no format is touched, because a read image might lose the format
    // its reads depend on.
    if (readImageVariables(module, origins, readVariables)) {
      // Ids are collected first, since each setVariableImageFormat call changes the words this
      // module points into.
      std::vector<uint32_t> writeOnly;
      for (const Module::Variable& v : module.variables) {
        if (v.storage != spv::StorageClassUniformConstant || readVariables.count(v.id)) continue;
        const uint32_t* pointer = module.type(v.pointerType);
        const uint32_t* image = pointer ? module.type(pointer[3]) : nullptr;
        // For an array of images the pointer leads to the array type, so this test fails and the
        // array keeps its declared format.
        if (image && (image[0] & 0xFFFF) == spv::OpTypeImage && (image[0] >> 16) >= 9 && image[7] == 2 &&
            image[8] != spv::ImageFormatUnknown)
          writeOnly.push_back(v.id);
      }
      for (uint32_t id : writeOnly)
        if (!setVariableImageFormat(r_words, id, spv::ImageFormatUnknown, r_error)) return false;
      formatsChanged = !writeOnly.empty();
    }
  }

  // The format changes may have inserted words, so the positions from the first parse no longer
  // hold.
  Module module;
  if (!readModule(r_words.data(), r_words.size(), module, r_error)) return false;

  // Members declared bool, by the names of the uniform blocks' members.
  std::vector<std::pair<uint32_t, uint32_t>> boolMembers;
  for (const auto& [key, name] : module.memberNames) {
    if (!p_boolMembers.count(name)) continue;
    auto d = module.decorations.find(key.first);
    if (d == module.decorations.end() || !d->second.block) continue;
    auto md = module.memberDecorations.find(key);
    // Members already marked are skipped, so processing a module twice does not add a second mark.
    if (md != module.memberDecorations.end() && md->second.userType == "bool") continue;
    boolMembers.push_back(key);
  }
  if (!formatsChanged && boolMembers.empty()) return true;

  bool hasWriteWithoutFormat = false;
  std::set<std::string> extensions;
  size_t afterCapabilities = 0, afterExtensions = 0, firstType = 0;
  for (size_t i = 0; i < module.list.size(); ++i) {
    const Instruction& in = module.list[i];
    const uint32_t* w = r_words.data() + in.at;
    if (in.opcode == spv::OpCapability) {
      afterCapabilities = i + 1;
      if (in.count >= 2 && w[1] == spv::CapabilityStorageImageWriteWithoutFormat) hasWriteWithoutFormat = true;
    } else if (in.opcode == spv::OpExtension) {
      afterExtensions = i + 1;
      extensions.insert(readString(r_words.data(), in.at + 1, in.at + in.count));
    } else if (!firstType && (isTypeOpcode(in.opcode) || in.opcode == spv::OpConstant || in.opcode == spv::OpVariable)) {
      firstType = i;
    }
  }
  // Without any extension the new ones go right behind the capabilities, the place SPIR-V's
  // section order gives them.
  afterExtensions = std::max(afterExtensions, afterCapabilities);
  if (!firstType) firstType = module.list.size();

  std::vector<uint32_t> capabilities, newExtensions, decorations;
  // Writing to an image of unknown format requires this capability.
  if (formatsChanged && !hasWriteWithoutFormat)
    capabilities = {(2u << 16) | spv::OpCapability, uint32_t(spv::CapabilityStorageImageWriteWithoutFormat)};
  if (!boolMembers.empty()) {
    // The first extension provides string decorations, the second the user type decoration that
    // carries the string.
    for (const char* name : {"SPV_GOOGLE_decorate_string", "SPV_GOOGLE_user_type"}) {
      if (extensions.count(name)) continue;
      size_t first = newExtensions.size();
      newExtensions.push_back(spv::OpExtension);
      appendString(newExtensions, name);
      // The length goes into the high half once the string is in place: "SPV_GOOGLE_user_type" has
      // 20 characters, so 6 words plus the opcode word make 7.
      newExtensions[first] |= uint32_t(newExtensions.size() - first) << 16;
    }
    for (const auto& [type, member] : boolMembers) {
      size_t first = decorations.size();
      decorations.insert(decorations.end(), {uint32_t(spv::OpMemberDecorateString), type, member,
                                             uint32_t(spv::DecorationUserTypeGOOGLE)});
      appendString(decorations, "bool");
      // Four operand words and two for "bool" give a length of 6.
      decorations[first] |= uint32_t(decorations.size() - first) << 16;
    }
  }

  // Turns an instruction index into a word position in the old words; an index past the last
  // instruction gives their end.
  auto wordAt = [&](size_t p_index) {
    return p_index < module.list.size() ? module.list[p_index].at : r_words.size();
  };
  // Assembled in a separate vector, so the old positions stay valid while the new pieces go in at
  // three places.
  std::vector<uint32_t> out;
  out.reserve(r_words.size() + capabilities.size() + newExtensions.size() + decorations.size());
  out.insert(out.end(), r_words.begin(), r_words.begin() + wordAt(afterCapabilities));
  out.insert(out.end(), capabilities.begin(), capabilities.end());
  out.insert(out.end(), r_words.begin() + wordAt(afterCapabilities), r_words.begin() + wordAt(afterExtensions));
  out.insert(out.end(), newExtensions.begin(), newExtensions.end());
  // Annotations end where the first type or global value begins.
  out.insert(out.end(), r_words.begin() + wordAt(afterExtensions), r_words.begin() + wordAt(firstType));
  out.insert(out.end(), decorations.begin(), decorations.end());
  out.insert(out.end(), r_words.begin() + wordAt(firstType), r_words.end());
  r_words.swap(out);
  return true;
}

}  // namespace cpr
