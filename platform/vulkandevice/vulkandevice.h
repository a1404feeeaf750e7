// Creates the Vulkan device the GPU library runs on and hands it to cpr::Render::init.
//
// Instance: Vulkan 1.3, plus the window system's surface extensions when a surface is asked
// for, plus the Khronos validation layer with synchronization validation when asked (every
// warning or error it sends is counted and printed to standard error; the loader's own notices
// are printed, never counted).
// Adapter: among the devices that offer Vulkan 1.3, the features the GPU library needs and a
// queue family with graphics and compute (and presentation to the surface, when given), the
// first that is not a software device and whose name holds "NVIDIA" or "AMD"; else the first.
// Device: one queue; the features cpr needs, plus every optional feature that cpr reports
// through its device description and the device has.
//
// Failures are reported through cpr's error channel; nothing is left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <vulkan/vulkan.h>

#include "cpr/devicedesc.h"

namespace platform {

struct VulkanDeviceOptions {
  bool validation = false;  // Khronos validation layer with synchronization checks
  std::vector<const char*> instanceExtensions;  // surface extensions of the window system
  // Makes the window's surface on the new instance; the device must be able to present to it.
  std::function<VkSurfaceKHR(VkInstance)> createSurface;
  // Windows made later will present: the device must offer swap chains (implied by a surface).
  bool presentation = false;
  // False: a failure goes unreported, for a caller that makes the device again the usual way
  // when this one fails (a device begun on another thread, whose reports would come from there).
  bool reportFailures = true;
};

struct VulkanDevice {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice adapter = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queueFamily = 0;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;

  cpr::DeviceDesc deviceDesc() const;
};

// Creates instance, device and queue (and surface). False, with everything released, on
// failure.
bool createVulkanDevice(const VulkanDeviceOptions& p_options, VulkanDevice& r_device);
// Creates the device and initialises the GPU library on it.
bool createGraphicsDevice(const VulkanDeviceOptions& p_options, VulkanDevice& r_device);
// Initialises the GPU library on a device createVulkanDevice made; on failure the device is
// destroyed.
bool initGraphicsLibrary(VulkanDevice& r_device);
// Destroys device, surface and instance of a device the GPU library was not initialised on.
void destroyVulkanDevice(VulkanDevice& r_device);
// Shuts the GPU library down (when initialised) and destroys device, surface and instance.
void destroyGraphicsDevice(VulkanDevice& r_device);

// Validation-layer messages (warnings and errors) seen since start-up or the last reset.
uint32_t validationMessageCount();
void resetValidationMessageCount();
// The vendor is taken by name, as the adapter rule says; exposed for tests.
bool isPreferredAdapterName(const char* p_name);

}  // namespace platform
