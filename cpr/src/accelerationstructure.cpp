/*
 * Checks descriptions of ray tracing acceleration structures and keeps the state of one: its
 * address, sizes, build fence and global index. An address of 0 marks the empty structure, and
 * valid, isBuilt and wait all rest on that. create and copyFrom first drop what the object held
 * and then report failure, except for a copy onto itself, so nothing here gives a structure an
 * address of its own. Moves hand the whole state over and leave the source empty.
 */
#include "cpr/accelerationstructure.h"

#include <utility>

#include "cpr/error.h"
#include "cpr/render.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/accelerationstructure";

// The first failure sets message and skips the tests after it, so at most one error is reported.
// The order matters: the count and the pointer are proved before elements is cast and read.
bool AccelerationStructureDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::AccelerationStructureDesc::valid";
  const PlatformInfo& info = Render::getPlatformInfo();
  const char* message = nullptr;
  if (!info.rayTracingSupport) {
    message = "acceleration structures are not supported on this device";
  } else if (type >= 2) {
    message = "invalid acceleration structure type";
  } else if (elementCount == 0) {
    message = "invalid acceleration structure element count (must be nonzero)";
  } else if (!elements) {
    message = type == ACCELERATION_STRUCTURE_BOTTOM_LEVEL ? "invalid acceleration structure geometry vertex data"
                                                           : "invalid acceleration structure instance data";
  } else if (type == ACCELERATION_STRUCTURE_BOTTOM_LEVEL) {
    // elements is untyped, so type alone decides which record the array is read as.
    const auto* geometries = static_cast<const AccelerationStructureGeometry*>(elements);
    for (uint32_t i = 0; i < elementCount && !message; ++i) {
      const AccelerationStructureGeometry& g = geometries[i];
      // Vertex formats 1 to 13 are the AttribFormat values. Indices are optional: indexCount and
      // indexFormat are looked at only when an index buffer is given.
      if (!g.vertexBuffer || g.vertexCount == 0 || g.vertexFormat < 1 || g.vertexFormat > 13)
        message = "invalid acceleration structure geometry vertex data";
      else if (g.indexBuffer && (g.indexCount == 0 || g.indexFormat < 1 || g.indexFormat > 2))
        message = "invalid acceleration structure geometry index data";
    }
  } else {
    // type is below 2 and not bottom level here, so the records are instances; each must name a
    // bottom-level structure.
    const auto* instances = static_cast<const AccelerationStructureInstance*>(elements);
    for (uint32_t i = 0; i < elementCount && !message; ++i)
      if (!instances[i].bottomLevel) message = "invalid acceleration structure instance data";
  }
  // Tested last, so a fault in the elements is reported ahead of a misplaced global flag.
  if (!message && global) {
    if (!info.globalBindingSupport)
      message = "global resource binding is not supported on this device";
    else if (type == ACCELERATION_STRUCTURE_BOTTOM_LEVEL)
      message = "only top level acceleration structures can be global";
  }
  if (message && p_report) CPR_ERROR(ERROR_ACCELERATION_INVALID_DESC, kFunction, message);
  return message == nullptr;
}

AccelerationStructure::~AccelerationStructure() { destroy(); }

AccelerationStructure::AccelerationStructure(AccelerationStructure&& p_other) noexcept { *this = std::move(p_other); }

AccelerationStructure& AccelerationStructure::operator=(AccelerationStructure&& p_other) noexcept {
  // Without this test destroy() would wipe the very state about to be moved.
  if (this == &p_other) return *this;
  destroy();
  // p_other is about to become empty, so it is unbound before its fields are taken.
  Render::unbind(&p_other);
  m_desc = std::exchange(p_other.m_desc, AccelerationStructureDesc());
  m_address = std::exchange(p_other.m_address, 0);
  m_size = std::exchange(p_other.m_size, 0);
  m_compactedSize = std::exchange(p_other.m_compactedSize, 0);
  m_buildFence = std::exchange(p_other.m_buildFence, 0);
  m_globalIndex = std::exchange(p_other.m_globalIndex, -1);
  m_compacted = std::exchange(p_other.m_compacted, false);
  return *this;
}

void AccelerationStructure::destroy() {
  Render::unbind(this);
  m_desc = AccelerationStructureDesc();
  m_address = 0;
  m_size = 0;
  m_compactedSize = 0;
  m_buildFence = 0;
  m_globalIndex = -1;
  m_compacted = false;
}

bool AccelerationStructure::create(const AccelerationStructureDesc& p_desc) {
  // The old state goes before the description is checked, so a refused description still leaves
  // the structure empty.
  destroy();
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_ACCELERATION_INVALID_DESC, "cpr::AccelerationStructure::create",
              "invalid acceleration structure descriptor");
    return false;
  }
  // A description only passes its check on a device that reports ray tracing, and no device
  // this back end drives does (Vulkan ray tracing is not enabled by it).
  CPR_ERROR(ERROR_ACCELERATION_INVALID_DESC, "cpr::AccelerationStructure::create",
            "acceleration structures are not supported on this device");
  return false;
}

bool AccelerationStructure::copyFrom(const AccelerationStructure& p_source, bool p_compact) {
  const char* kFunction = "cpr::AccelerationStructure::copyFrom";
  // Must come before destroy(): copying a structure onto itself keeps it and only answers,
  // silently, whether it is valid.
  if (&p_source == this) return valid(false);
  destroy();
  if (p_compact && p_source.m_compacted) {
    reportError(ERROR_ACCELERATION_ALREADY_COMPACTED, "acceleration structure has already been compacted", kSource,
                kFunction, __LINE__, true);
  }
  // The source holds no GPU memory on this back end (see create), so there is nothing to copy.
  CPR_ERROR(ERROR_ACCELERATION_COPY_FAILED, kFunction, "acceleration structure copy failed");
  return false;
}

bool AccelerationStructure::valid(bool p_report) const {
  if (m_address == 0 && p_report)
    CPR_ERROR(ERROR_ACCELERATION_INVALID, "cpr::AccelerationStructure::valid", "invalid acceleration structure");
  return m_address != 0;
}

uint64_t AccelerationStructure::getCompactedSize() { return m_compactedSize; }

// The address test is needed because an empty structure has fence 0, which would pass the
// comparison. With fence 7, the answer is false while 6 is the completed value and true from 7 on.
bool AccelerationStructure::isBuilt() const { return m_address != 0 && m_buildFence <= Render::completedFenceValue(); }

// Returns a fence value that has been reached. With build fence 9 and completed value 5 it
// finishes 9 and returns 9; with completed value 12 it returns 12 at once. An empty structure
// reports an error and does not wait.
uint64_t AccelerationStructure::wait() {
  if (!valid(true)) return Render::completedFenceValue();
  if (m_buildFence > Render::completedFenceValue()) {
    Render::finish(m_buildFence);
    return m_buildFence;
  }
  return Render::completedFenceValue();
}

}  // namespace cpr
