/*
 * Groups global buffers and textures so that they can be made available to shaders together.
 * create checks the description and takes a counted reference to each allocation; bind then marks,
 * pins and transitions them, and unbind drops the pins. The bound flag keeps pins and unpins
 * paired, and therefore destroy and move assignment go through unbind before any reference is let
 * go.
 */
#include "cpr/globalbindingset.h"

#include <memory>
#include <utility>
#include <vector>

#include "cpr/accelerationstructure.h"
#include "cpr/buffer.h"
#include "cpr/error.h"
#include "cpr/texture.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkbuffer.h"
#include "vulkan/vktexture.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/globalbindingset";

bool GlobalBindingSetDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::GlobalBindingSetDesc::valid";
  // The index is passed even for messages without a %d; printf-style formatting ignores surplus
  // arguments.
  auto fail = [&](const char* p_format, uint32_t p_index) {
    if (p_report) CPR_ERRORF(ERROR_GLOBAL_BINDING_INVALID_DESC, kFunction, p_format, int(p_index));
    return false;
  };
  // The emptiness test hangs on the else branch, so a description is empty only when all three
  // counts are zero.
  if (accelerationStructureCount > 0) {
    if (!accelerationStructures) return fail("acceleration structure count is > 0 but no binding array was provided", 0);
    for (uint32_t i = 0; i < accelerationStructureCount; ++i) {
      const AccelerationStructure* structure = accelerationStructures[i];
      if (!structure || !structure->valid(false)) return fail("acceleration structure at binding slot #%d is invalid", i);
      // Only top-level structures need the global flag; a bottom-level one passes without it.
      if (structure->getDesc().type == ACCELERATION_STRUCTURE_TOP_LEVEL && !structure->getDesc().global)
        return fail("top level acceleration structure at binding slot #%d is not global", i);
    }
  } else if (bufferCount == 0 && textureCount == 0) {
    return fail("global binding set is empty", 0);
  }
  if (bufferCount > 0) {
    if (!buffers) return fail("buffer count is > 0 but no binding array was provided", 0);
    for (uint32_t i = 0; i < bufferCount; ++i) {
      if (!buffers[i] || !buffers[i]->valid(false)) return fail("buffer at binding slot #%d is invalid", i);
      if (!buffers[i]->getDesc().global) return fail("buffer at binding slot #%d is not global", i);
    }
  }
  if (textureCount > 0) {
    if (!textures) return fail("texture count is > 0 but no binding array was provided", 0);
    for (uint32_t i = 0; i < textureCount; ++i) {
      if (!textures[i] || !textures[i]->valid()) return fail("texture at binding slot #%d is invalid", i);
      if (!textures[i]->getDesc().global) return fail("texture at binding slot #%d is not global", i);
    }
  }
  return true;
}

// The counted references a set holds.
struct GlobalBindingSetRefs {
  std::vector<AllocationRef> structures;  // acceleration-structure memory, each block once
  std::vector<AllocationRef> resources;   // buffers, then textures
};

// The reference lists are allocated here and stay allocated for the object's life, so the other
// methods use m_refs without a null test.
GlobalBindingSet::GlobalBindingSet() : m_refs(std::make_unique<GlobalBindingSetRefs>()) {}

GlobalBindingSet::~GlobalBindingSet() { destroy(); }

// Delegating to the default constructor gives this object its lists before the assignment moves
// into them.
GlobalBindingSet::GlobalBindingSet(GlobalBindingSet&& p_other) noexcept : GlobalBindingSet() { *this = std::move(p_other); }

// Validity means that at least one reference is held; being bound plays no part.
bool GlobalBindingSet::valid() const { return !m_refs->structures.empty() || !m_refs->resources.empty(); }

GlobalBindingSet& GlobalBindingSet::operator=(GlobalBindingSet&& p_other) noexcept {
  // Without this test, a self-move would destroy the very references it is about to take.
  if (this == &p_other) return *this;
  destroy();
  m_refs->structures = std::move(p_other.m_refs->structures);
  m_refs->resources = std::move(p_other.m_refs->resources);
  // Pins belong to the allocations, so the duty to unpin moves along with the references. Clearing
  // the source's flag stops it from unpinning them a second time.
  m_bound = std::exchange(p_other.m_bound, false);
  p_other.m_refs->structures.clear();
  p_other.m_refs->resources.clear();
  return *this;
}

// unbind walks the lists to find what to unpin, so it has to run before they are cleared.
void GlobalBindingSet::destroy() {
  unbind();
  m_refs->structures.clear();
  m_refs->resources.clear();
}

bool GlobalBindingSet::create(const GlobalBindingSetDesc& p_desc) {
  // The old contents go first, so a failed create leaves an empty, unbound set and not the
  // previous one.
  destroy();
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_GLOBAL_BINDING_INVALID_DESC, "cpr::GlobalBindingSet::create", "invalid GlobalBindingSetDesc");
    return false;
  }
  // Acceleration structures hold no GPU memory on this back end (see accelerationstructure.h),
  // so a valid description lists none that could be referenced here.
  for (uint32_t i = 0; i < p_desc.bufferCount; ++i) m_refs->resources.push_back(p_desc.buffers[i]->gpu().allocation());
  for (uint32_t i = 0; i < p_desc.textureCount; ++i) m_refs->resources.push_back(p_desc.textures[i]->gpu().allocation());
  return true;
}

void GlobalBindingSet::bind() {
  if (m_bound) {
    reportError(ERROR_GLOBAL_BINDING_ALREADY_BOUND, "global binding set is already bound", kSource,
                "cpr::VulkanGlobalBindingSet::onBind", __LINE__, true);
    return;
  }
  for (AllocationRef& structure : m_refs->structures) {
    vk::markUsed(structure.get());
    vk::pinResource(structure.get());
  }
  VkCommandBuffer commands = vk::commandBuffer();
  for (AllocationRef& resource : m_refs->resources) {
    // Null references are skipped here and in unbind alike, which keeps the pin counts balanced.
    if (!resource) continue;
    vk::markUsed(resource.get());
    vk::pinResource(resource.get());
    // The barrier goes into the command buffer that is current now, so work recorded later sees
    // the resource in a shader-readable state.
    vk::transitionResource(commands, resource.get(), RESOURCE_STATE_ALL_SHADER_RESOURCE);
  }
  m_bound = true;
}

void GlobalBindingSet::unbind() {
  // Makes a repeated unbind harmless, and lets destroy call it on a set that was never bound.
  if (!m_bound) return;
  for (AllocationRef& structure : m_refs->structures) vk::unpinResource(structure.get());
  for (AllocationRef& resource : m_refs->resources)
    if (resource) vk::unpinResource(resource.get());
  m_bound = false;
}

}  // namespace cpr
