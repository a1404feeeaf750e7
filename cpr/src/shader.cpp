/*
 * Builds a shader from compiled stage codes and owns the table of its parameters. The source-based
 * creators compile their stages and end in the create that takes a pointer list, which empties the
 * object, attaches the codes, finalizes and then reflects the parameters. addParameter fills the
 * table, and findParameter searches it by name through a sorted index that is built on first use
 * and thrown away when a new name arrives.
 */
#include "cpr/shader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "cpr/error.h"
#include "cpr/render.h"
#include "cpr/shadercode.h"
#include "vulkan/vkshader.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/shader";

namespace {

// Sorting and searching both go through this function; the binary search relies on the two using
// the same order.
int compareNames(const char* p_a, const char* p_b) {
  return std::strcmp(p_a, p_b);  // strcmp compares as unsigned characters
}

}  // namespace

Shader::~Shader() {
  destroy();
  // destroy may keep the table when m_retainParameters is set, so it is freed explicitly here, as
  // in the move assignment.
  freeTable();
}

Shader::Shader() : m_shader(std::make_unique<VulkanShader>()) {}

Shader::Shader(Shader&& p_other) noexcept : Shader() { *this = std::move(p_other); }

Shader& Shader::operator=(Shader&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  freeTable();
  Render::unbind(&p_other);
  // The table changes owner whole; nulling the source's pointers and counts keeps its destructor
  // from freeing the same memory.
  m_sorted = std::exchange(p_other.m_sorted, nullptr);
  m_entries = std::exchange(p_other.m_entries, nullptr);
  m_count = std::exchange(p_other.m_count, 0);
  m_capacity = std::exchange(p_other.m_capacity, 0);
  *m_shader = std::move(*p_other.m_shader);
  m_retainParameters = std::exchange(p_other.m_retainParameters, 0);
  m_created = std::exchange(p_other.m_created, 0);
  return *this;
}

void Shader::destroy() {
  Render::unbind(this);
  m_shader->onDestroy();
  m_created = 0;
  resetTable();
}

void Shader::freeTable() {
  // Names come from strdup and both arrays from malloc, hence free rather than delete.
  for (uint16_t i = 0; i < m_count; ++i) std::free(m_entries[i].name);
  std::free(m_entries);
  std::free(m_sorted);
  m_entries = nullptr;
  m_sorted = nullptr;
  m_count = 0;
  m_capacity = 0;
}

void Shader::resetTable() {
  // With retention on, names and positions stay and only the bindings are cleared, so an index
  // obtained from findParameter still means the same name after the shader is created again.
  if (m_retainParameters) {
    for (uint16_t i = 0; i < m_count; ++i) m_entries[i].binding = ShaderParameterBinding();
  } else {
    freeTable();
  }
}

bool Shader::create(const ShaderCode* p_codes, uint32_t p_count) {
  if (p_count >= kMaxCodes) {
    // Emptied first, as every create does.
    destroy();
    CPR_ERRORF(ERROR_SHADER_TOO_MANY_CODES, "cpr::Shader::create", "too many ShaderCode objects, maximum is %i",
               int(kMaxCodes));
    return false;
  }
  const ShaderCode* list[kMaxCodes + 1] = {};
  for (uint32_t i = 0; i < p_count; ++i) list[i] = &p_codes[i];
  return create(list, p_count);
}

// Reads the list up to p_count or the first null entry, whichever comes first. Failures after
// onCreate destroy the partial shader, and m_created is set last, so valid stays false until every
// step has succeeded.
bool Shader::create(const ShaderCode* const* p_codes, uint32_t p_count) {
  const char* kFunction = "cpr::Shader::create";
  destroy();
  if (!m_shader->onCreate()) {
    CPR_ERROR(ERROR_SHADER_CREATE_FAILED, kFunction, "cannot create shader");
    return false;
  }
  uint32_t attached = 0;
  for (uint32_t i = 0; p_codes && i < p_count && p_codes[i]; ++i) {
    if (!m_shader->attachCode(*p_codes[i])) {
      CPR_ERROR(ERROR_SHADER_ATTACH_FAILED, kFunction, "cannot attach code object");
      destroy();
      return false;
    }
    ++attached;
  }
  if (attached == 0) {
    CPR_ERROR(ERROR_SHADER_NOTHING_ATTACHED, kFunction, "no code objects successfully attached, aborting creation");
    destroy();
    return false;
  }
  if (!m_shader->finalize() || !m_shader->reflectParameters(*this)) {
    CPR_ERROR(ERROR_SHADER_FINALIZE_FAILED, kFunction, "cannot finalize shader, aborting creation");
    destroy();
    return false;
  }
  m_created = 1;
  return true;
}

bool Shader::createFromSource(const char* p_vertex, const char* p_pixel) {
  return createFromStageSources(p_vertex, nullptr, nullptr, nullptr, p_pixel);
}

bool Shader::createFromStageSources(const char* p_vertex, const char* p_hull, const char* p_domain,
                                    const char* p_geometry, const char* p_pixel) {
  const char* sources[5] = {p_vertex, p_hull, p_domain, p_geometry, p_pixel};
  ShaderCode codes[5];
  const ShaderCode* list[6] = {};
  uint32_t count = 0;
  // The position in sources is also the stage number given to the compiler. Missing stages are
  // skipped and the list is packed: vertex and pixel alone use stages 0 and 4 but fill list[0] and
  // list[1].
  for (uint16_t stage = 0; stage < 5; ++stage) {
    if (!sources[stage]) continue;
    if (!codes[stage].create(sources[stage], stage)) {
      destroy();
      return false;
    }
    list[count++] = &codes[stage];
  }
  return create(list, count);
}

bool Shader::createCompute(const char* p_compute) {
  ShaderCode code;
  if (!p_compute || !code.create(p_compute, SHADER_TYPE_COMPUTE)) {
    destroy();
    return false;
  }
  const ShaderCode* list[2] = {&code, nullptr};
  return create(list, 1);
}

bool Shader::valid(bool p_report) const {
  if (!m_created && p_report)
    CPR_ERROR(ERROR_SHADER_NOT_CREATED, "cpr::Shader::valid", "shader has not been created successfully");
  return m_created != 0;
}

// Adding a known name updates its kind and size in place and keeps its position. The returned
// pointer points into the table, so a later call that grows the table invalidates it. Null means
// that the table is full or could not be enlarged.
ShaderParameterBinding* Shader::addParameter(const char* p_name, int16_t p_kind, int16_t p_size) {
  const char* name = p_name ? p_name : "";
  for (uint16_t i = 0; i < m_count; ++i) {
    if (std::strcmp(m_entries[i].name, name) == 0) {
      m_entries[i].binding.kind = p_kind;
      m_entries[i].binding.size = p_size;
      return &m_entries[i].binding;
    }
  }
  // The index covers only the entries present when it was built, so a new name makes it stale;
  // findParameter rebuilds it.
  std::free(m_sorted);
  m_sorted = nullptr;
  if (m_count == m_capacity) {
    if (m_capacity >= kMaxParameters) {
      CPR_ERRORF(ERROR_SHADER_PARAMETER_TABLE_FULL, "cpr::Shader::addParameter",
                 "too many shader parameters, maximum is %u", unsigned(kMaxParameters));
      return nullptr;
    }
    // Grows in steps of 16: the 17th name moves the table to a block of 32. Only the old block is
    // freed, because the copied entries go on using the same name strings.
    uint16_t capacity = uint16_t(m_capacity + 16);
    auto* entries = static_cast<ShaderParameter*>(std::malloc(sizeof(ShaderParameter) * capacity));
    if (!entries) return nullptr;
    for (uint16_t i = 0; i < m_count; ++i) new (&entries[i]) ShaderParameter(m_entries[i]);
    std::free(m_entries);
    m_entries = entries;
    m_capacity = capacity;
  }
  ShaderParameter* entry = new (&m_entries[m_count]) ShaderParameter();
  entry->name = strdup(name);
  entry->binding.kind = p_kind;
  entry->binding.size = p_size;
  ++m_count;
  return &entry->binding;
}

// Sorts positions, not entries, so that parameter indices stay stable. At least one element is
// requested, as malloc(0) may return null and look like a failure.
void Shader::buildSortedIndex() {
  m_sorted = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * (m_count ? m_count : 1)));
  if (!m_sorted) return;
  for (uint16_t i = 0; i < m_count; ++i) m_sorted[i] = i;
  // Comb sort: the gap shrinks by 3/4 each pass (not below 1); passes go on until a pass with
  // gap 1 that followed a gap of 1 swaps nothing.
  uint32_t gap = m_count;
  bool swapped = true;
  uint32_t previousGap = 0;
  while (true) {
    // With 10 names the gaps run 7, 5, 3, 2, 1, 1; the first pass at gap 1 cannot end the loop
    // because the gap before it was 2.
    previousGap = gap;
    gap = gap * 3 / 4;
    if (gap < 1) gap = 1;
    swapped = false;
    for (uint32_t i = 0; i + gap < m_count; ++i) {
      if (compareNames(m_entries[m_sorted[i]].name, m_entries[m_sorted[i + gap]].name) > 0) {
        std::swap(m_sorted[i], m_sorted[i + gap]);
        swapped = true;
      }
    }
    if (gap == 1 && previousGap == 1 && !swapped) break;
  }
}

// Returns the position in m_entries, not in the sorted index. With color, alpha, beta added in
// that order, m_sorted is {1, 2, 0}; looking up color tries beta, moves low to 2 and returns 0.
uint16_t Shader::findParameter(const char* p_name) {
  if (m_count == 0 || !p_name) return kNotFound;
  if (!m_sorted) buildSortedIndex();
  // If the index could not be allocated, the name counts as not found, and the next call tries to
  // build it again.
  if (!m_sorted) return kNotFound;
  int32_t low = 0, high = int32_t(m_count) - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    int order = compareNames(m_entries[m_sorted[middle]].name, p_name);
    if (order == 0) return m_sorted[middle];
    if (order < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return kNotFound;
}

}  // namespace cpr
