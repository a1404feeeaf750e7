// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/upscalerruntime.h"

#include "core/log.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// Written only by initStreamline; the other functions just read it, so until that call they answer
// as if the runtime had failed.
bool g_streamlineInitialized = false;

// The memory type with all the required properties among those the object allows.
bool findMemoryType(VkPhysicalDevice p_adapter, uint32_t p_allowed, VkMemoryPropertyFlags p_required,
                    uint32_t& r_type) {
  VkPhysicalDeviceMemoryProperties properties{};
  vkGetPhysicalDeviceMemoryProperties(p_adapter, &properties);
  // Bit i of p_allowed stands for memory type i, and the first match wins. With p_allowed 6
  // (binary 110), type 0 is skipped and types 1 and 2 are tested in turn. A type may have more
  // properties than those required.
  for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
    if ((p_allowed & (1u << i)) && (properties.memoryTypes[i].propertyFlags & p_required) == p_required) {
      r_type = i;
      return true;
    }
  }
  return false;
}

void destroyAllocation(VkDevice p_device, streamline::NativeAllocation* p_allocation) {
  // Null handles are skipped, so this also cleans up an allocation that stopped halfway. The
  // buffer or image goes before the memory it is bound to.
  if (p_allocation->buffer) vkDestroyBuffer(p_device, p_allocation->buffer, nullptr);
  if (p_allocation->image) vkDestroyImage(p_device, p_allocation->image, nullptr);
  if (p_allocation->memory) vkFreeMemory(p_device, p_allocation->memory, nullptr);
  delete p_allocation;
}

// Creates the object, gives it memory of its own and binds it; false leaves nothing behind.
bool createAllocation(const streamline::ResourceAllocationDesc& p_desc, const streamline::Device& p_device,
                      streamline::NativeAllocation& r_allocation) {
  // When a later step fails, the handles made so far stay in r_allocation; streamlineAllocate then
  // passes the record to destroyAllocation, which destroys them.
  VkMemoryRequirements requirements{};
  if (p_desc.type == streamline::RESOURCE_BUFFER) {
    if (vkCreateBuffer(p_device.device, &p_desc.buffer, nullptr, &r_allocation.buffer) != VK_SUCCESS) return false;
    vkGetBufferMemoryRequirements(p_device.device, r_allocation.buffer, &requirements);
  } else {
    if (vkCreateImage(p_device.device, &p_desc.image, nullptr, &r_allocation.image) != VK_SUCCESS) return false;
    vkGetImageMemoryRequirements(p_device.device, r_allocation.image, &requirements);
  }
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = requirements.size;
  // The description's heap value is used as the required property flags;
  // requirements.memoryTypeBits limits the search to types this object can be bound to.
  if (!findMemoryType(p_device.adapter, requirements.memoryTypeBits, p_desc.heap, info.memoryTypeIndex)) return false;
  if (vkAllocateMemory(p_device.device, &info, nullptr, &r_allocation.memory) != VK_SUCCESS) return false;
  // Whichever handle was created tells the kind of object. The offset is 0 because the memory
  // block serves this object alone.
  const VkResult bound =
      r_allocation.buffer ? vkBindBufferMemory(p_device.device, r_allocation.buffer, r_allocation.memory, 0)
                          : vkBindImageMemory(p_device.device, r_allocation.image, r_allocation.memory, 0);
  return bound == VK_SUCCESS;
}

}  // namespace

streamline::Resource streamlineAllocate(const streamline::ResourceAllocationDesc* p_desc, void* p_device) {
  streamline::Resource result;
  if (!p_desc) return result;
  // Filled in before anything can fail, so a failed result still carries the requested type and
  // state.
  result.type = p_desc->type;
  result.state = p_desc->state;
  const streamline::Device* device = static_cast<const streamline::Device*>(p_device);
  auto* allocation = new streamline::NativeAllocation;
  // The device tests come first, so createAllocation is not entered without a device.
  if (!device || !device->device || !createAllocation(*p_desc, *device, *allocation)) {
    logError("Failed to create resource in SL allocation callback");
    if (device && device->device) {
      destroyAllocation(device->device, allocation);
    } else {
      // Without a device no Vulkan object was made, so only the record itself is freed.
      delete allocation;
    }
    return result;
  }
  // Ownership of the record passes to the resource; streamlineRelease casts the pointer back and
  // frees it.
  result.native = allocation;
  return result;
}

void streamlineRelease(streamline::Resource* p_resource, void* p_device) {
  if (!p_resource || !p_resource->native) return;
  const streamline::Device* device = static_cast<const streamline::Device*>(p_device);
  auto* allocation = static_cast<streamline::NativeAllocation*>(p_resource->native);
  if (device && device->device) {
    destroyAllocation(device->device, allocation);
  } else {
    delete allocation;
  }
  // Cleared so that a second release of the same resource returns at the first test.
  p_resource->native = nullptr;
}

bool initStreamline() {
  // Static because the preferences keep only a pointer to the array, which thus stays valid after
  // this function returns.
  static const streamline::Feature kFeatures[1] = {streamline::kFeatureDLSS};
  streamline::Preferences preferences;
  preferences.settings[1] = 2;
  preferences.allocate = &streamlineAllocate;
  preferences.release = &streamlineRelease;
  preferences.features = kFeatures;
  preferences.featureCount = 1;
  g_streamlineInitialized = streamline::slInit(preferences, 0);
  return g_streamlineInitialized;
}

bool isStreamlineInitialized() { return g_streamlineInitialized; }

bool isDLSSSupported() {
  // The flag is tested first, so the runtime is not queried unless its initialisation succeeded.
  return g_streamlineInitialized && streamline::slIsFeatureSupported(streamline::kFeatureDLSS, nullptr);
}

const char* gpuVendorName(uint32_t p_pciVendorId) {
  switch (p_pciVendorId) {
    case 0x1002:
      return "AMD";
    case 0x10DE:
      return "NVIDIA";
    case 0x8086:
      return "Intel";
    default:
      return "Unknown";
  }
}

void logStreamlineStatusFor(uint32_t p_pciVendorId) {
  // Call after initStreamline: before it the flag is still false and the failure warning is
  // logged.
  if (!g_streamlineInitialized) {
    logWarning("Streamline SDK failed to initialize; DLSS will be disabled");
    return;
  }
  logInfo("Streamline SDK initialized");
  if (isDLSSSupported()) {
    logInfo("DLSS is supported on this %s GPU", gpuVendorName(p_pciVendorId));
  } else {
    logInfo("DLSS is not supported on this %s GPU and will be disabled", gpuVendorName(p_pciVendorId));
  }
}

void logStreamlineStatus() {
  // Without an initialised renderer the id is 0, which gpuVendorName reports as "Unknown".
  const uint32_t vendor = cpr::Render::isInitialized() ? cpr::Render::getPlatformInfo().vendorId : 0;
  logStreamlineStatusFor(vendor);
}

}  // namespace orvo
