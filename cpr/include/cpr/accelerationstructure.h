// cpr::AccelerationStructure: a ray-tracing acceleration structure, bottom level over
// triangle geometry taken from buffers or top level over instances of bottom-level
// structures; built on the GPU with the next submission, optionally compacted by a copy, and
// optionally global (a permanent index that bindless shaders use).
//
// On this platform structures exist only where the device reports ray tracing in the
// platform record. The software driver reports none, so every description fails its check
// with "acceleration structures are not supported on this device" and callers fall back to
// the compute tracer; the device record says so before anything is created.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace cpr {

class Buffer;
class AccelerationStructure;

enum AccelerationStructureType : uint8_t {
  ACCELERATION_STRUCTURE_TOP_LEVEL = 0,
  ACCELERATION_STRUCTURE_BOTTOM_LEVEL = 1,
};

// Build flags, passed through to the device.
enum AccelerationStructureBuildFlags : uint32_t {
  ACCELERATION_STRUCTURE_ALLOW_UPDATE = 0x1,
  ACCELERATION_STRUCTURE_ALLOW_COMPACTION = 0x2,
  ACCELERATION_STRUCTURE_PREFER_FAST_TRACE = 0x4,
  ACCELERATION_STRUCTURE_PREFER_FAST_BUILD = 0x8,
  ACCELERATION_STRUCTURE_MINIMIZE_MEMORY = 0x10,
};

// One instance of a top-level structure: 64 bytes.
struct AccelerationStructureInstance {
  float transform[3][4];         // three rows of four
  uint32_t instanceId : 24;
  uint32_t instanceMask : 8;
  uint32_t hitGroupIndex : 24;   // contribution to the hit-group index
  uint32_t instanceFlags : 8;
  const AccelerationStructure* bottomLevel;
};
static_assert(sizeof(AccelerationStructureInstance) == 64, "instance records are 64 bytes");

// One triangle geometry of a bottom-level structure.
struct AccelerationStructureGeometry {
  uint8_t vertexFormat = 3;       // vertex formats 1-13 of vertex layouts (3: three floats)
  uint32_t vertexCount = 0;
  uint32_t vertexStride = 0;      // bytes
  uint8_t indexFormat = 0;        // 0 none, 1 16-bit, 2 32-bit
  uint32_t indexCount = 0;
  uint32_t firstIndex = 0;        // first index used in the index buffer
  const Buffer* vertexBuffer = nullptr;
  const Buffer* indexBuffer = nullptr;  // null for non-indexed geometry
  uint32_t geometryFlags = 0;     // 0x1 opaque, 0x2 no duplicate any-hit
};

struct AccelerationStructureDesc {
  uint8_t type = ACCELERATION_STRUCTURE_TOP_LEVEL;
  uint32_t buildFlags = 0;
  uint32_t elementCount = 0;      // instances (top level) or geometries (bottom level)
  bool global = false;
  // elementCount AccelerationStructureInstance (top level) or AccelerationStructureGeometry
  // (bottom level) records; read during creation only.
  const void* elements = nullptr;

  bool valid(bool p_report) const;
};

class AccelerationStructure {
 public:
  AccelerationStructure() = default;
  ~AccelerationStructure();
  AccelerationStructure(AccelerationStructure&& p_other) noexcept;
  AccelerationStructure& operator=(AccelerationStructure&& p_other) noexcept;
  AccelerationStructure(const AccelerationStructure&) = delete;
  AccelerationStructure& operator=(const AccelerationStructure&) = delete;

  bool create(const AccelerationStructureDesc& p_desc);
  // Replaces this structure by a copy of p_source, compacted when asked.
  bool copyFrom(const AccelerationStructure& p_source, bool p_compact);
  void destroy();

  // True when the structure holds GPU memory; otherwise reports "invalid acceleration
  // structure" when asked.
  bool valid(bool p_report) const;
  uint64_t getSize() const { return m_size; }
  uint64_t getCompactedSize();
  bool isCompactable() const {
    return m_compacted || (m_desc.buildFlags & ACCELERATION_STRUCTURE_ALLOW_COMPACTION) != 0;
  }
  int32_t getGlobalIndex() const { return m_globalIndex; }
  bool isBuilt() const;
  uint64_t wait();
  const AccelerationStructureDesc& getDesc() const { return m_desc; }

 private:
  AccelerationStructureDesc m_desc;
  // The GPU part: the structure's memory (none on devices without ray tracing), its size,
  // the compacted size once read, the fence value of the build and the global index.
  uint64_t m_address = 0;
  uint64_t m_size = 0;
  uint64_t m_compactedSize = 0;
  uint64_t m_buildFence = 0;
  int32_t m_globalIndex = -1;
  bool m_compacted = false;
};

}  // namespace cpr
