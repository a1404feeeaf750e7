// cpr::Shader: a linked pipeline program, up to one compiled stage (ShaderCode) of each kind,
// with the parameter table: every constant, texture, sampler and buffer the stages declare,
// found by name when the application sets a parameter.
//
// Linking attaches the stages to the back end (vkshader.h), which reflects them, builds the
// pipeline layout and declares each parameter through addParameter. With retainParameters
// set, a re-link keeps the entries (and so their numbers) and only resets their bindings.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>


namespace cpr {

class VulkanShader;

class ShaderCode;

// Parameter kinds.
enum ShaderParameterKind : int16_t {
  SHADER_PARAMETER_FLOAT = 1,
  SHADER_PARAMETER_INTEGER = 2,
  SHADER_PARAMETER_BOOLEAN = 3,
  SHADER_PARAMETER_TEXTURE = 4,
  SHADER_PARAMETER_BUFFER = 5,
};

// What the back end fills in for one parameter.
struct ShaderParameterBinding {
  int16_t kind = 0;
  int16_t size = 0;            // bytes of a constant's value; 0 for resources
  uint8_t* value = nullptr;    // constants: the value's place in its stage's constant shadow
  uint16_t samplerSlot = 0;    // resources: 1-based slots in `stage`, 0 = none
  uint16_t resourceSlot = 0;
  uint16_t stage = 0;          // resources: the stage registered last
  // Every stage that declares the name (bit per stage), and each one's slots (1-based, 0 =
  // none), so that a resource declared by several stages can be bound in all of them.
  uint8_t stageMask = 0;
  uint16_t stageSamplerSlots[6] = {};
  uint16_t stageResourceSlots[6] = {};
};

struct ShaderParameter {
  char* name = nullptr;  // owned by the table
  ShaderParameterBinding binding;
};

class Shader {
 public:
  static constexpr uint32_t kMaxCodes = 64;
  static constexpr uint16_t kMaxParameters = 65520;
  static constexpr uint16_t kNotFound = 0xFFFF;

  Shader();
  ~Shader();
  Shader(Shader&& p_other) noexcept;
  Shader& operator=(Shader&& p_other) noexcept;
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // Links p_count code objects of an array (fewer than 64).
  bool create(const ShaderCode* p_codes, uint32_t p_count);
  // Links the pointers of a list, up to its first null or p_count.
  bool create(const ShaderCode* const* p_codes, uint32_t p_count);
  // Compiles and links a vertex and a pixel stage from HLSL text; either may be null.
  bool createFromSource(const char* p_vertex, const char* p_pixel);
  // The same for the five graphics stages, in stage order; each may be null.
  bool createFromStageSources(const char* p_vertex, const char* p_hull, const char* p_domain,
                              const char* p_geometry, const char* p_pixel);
  // Compiles and links one compute stage.
  bool createCompute(const char* p_compute);
  void destroy();
  void setName(const char*) {}

  bool valid(bool p_report) const;
  void setRetainParameters(bool p_retain) { m_retainParameters = p_retain; }

  // The entry number of p_name, or kNotFound.
  uint16_t findParameter(const char* p_name);
  ShaderParameter& getParameter(uint16_t p_index) { return m_entries[p_index]; }
  const ShaderParameter& getParameter(uint16_t p_index) const { return m_entries[p_index]; }
  uint16_t getParameterCount() const { return m_count; }
  // The binding of the entry named p_name (updating its kind and size), or of a new entry;
  // null when the table is full.
  ShaderParameterBinding* addParameter(const char* p_name, int16_t p_kind, int16_t p_size);

  VulkanShader& backEnd() { return *m_shader; }
  const VulkanShader& backEnd() const { return *m_shader; }

 private:
  void resetTable();
  void freeTable();
  void buildSortedIndex();

  // The parameter table.
  uint16_t* m_sorted = nullptr;  // entry numbers in ascending name order; null until built
  ShaderParameter* m_entries = nullptr;
  uint16_t m_count = 0;
  uint16_t m_capacity = 0;

  std::unique_ptr<VulkanShader> m_shader;  // the back end's half, never null
  uint8_t m_retainParameters = 0;
  uint8_t m_created = 0;
};

}  // namespace cpr
