// What the application hands to cpr: the Vulkan device it created (DeviceDesc inside
// RenderDesc, given to Render::init), each window's swap chain when it presents
// (DisplayDesc), and swap-chain images to wrap as render targets (WrappedTextureDesc).
//
// cpr never creates a device, instance or window itself and never destroys what it is
// given here: the application keeps all of it alive until after Render::shutdown.
#pragma once

#include <cstdint>

// Vulkan handles, declared the way <vulkan/vulkan.h> declares them on 64-bit targets, so that
// this header stays light.
typedef struct VkInstance_T* VkInstance;
typedef struct VkPhysicalDevice_T* VkPhysicalDevice;
typedef struct VkDevice_T* VkDevice;
typedef struct VkQueue_T* VkQueue;
typedef struct VkSwapchainKHR_T* VkSwapchainKHR;
typedef struct VkSemaphore_T* VkSemaphore;
typedef struct VkImage_T* VkImage;

namespace cpr {

// The device the application created. All borrowed.
struct DeviceDesc {
  VkInstance instance = nullptr;
  VkPhysicalDevice adapter = nullptr;
  VkDevice device = nullptr;
  VkQueue queue = nullptr;    // one queue that does graphics, compute and transfer
  uint32_t queueFamily = 0;   // the family the queue belongs to

  // Missing objects give "no vulkan instance specified", "no vulkan adapter specified",
  // "no vulkan device specified" or "no vulkan command queue specified", checked in that
  // order and reported when p_report is set.
  bool valid(bool p_report) const;
};

// The record given to Render::init; only the device part is filled by the application.
struct RenderDesc {
  DeviceDesc device;

  bool valid(bool p_report) const { return device.valid(p_report); }
};

// One per window, kept by the window for its lifetime. Before each present the window
// acquires an image and fills the swap chain, the image index and the two semaphores.
struct DisplayDesc {
  // Called just before the swap chain is presented.
  class PrePresentHook {
   public:
    virtual ~PrePresentHook() = default;
    virtual void onPrePresent() = 0;
  };

  VkSwapchainKHR colorBuffer = nullptr;     // the window's swap chain
  uint32_t imageIndex = 0;                  // the acquired image to present
  VkSemaphore acquireSemaphore = nullptr;   // signalled by the acquire; the present's submission waits on it
                                            // (none after Render::waitForAcquiredImage)
  VkSemaphore presentSemaphore = nullptr;   // signalled by the submission; the present waits on it
  uint32_t syncInterval = 0;                // 1 with vertical sync, 0 without (chooses the present mode)
  uint32_t presentFlags = 0;                // 0x200: tearing allowed (immediate present mode)
  uint64_t lastPresentFenceValue = 0;       // kept by the commit: at most one present in flight
  PrePresentHook* prePresent = nullptr;     // optional, not owned

  // "no vulkan color buffer specified" when the swap chain is missing.
  bool valid(bool p_report) const;
};

// A swap-chain image to wrap as a render target. Vulkan images do not describe themselves,
// so the window passes the format and size it created the swap chain with.
struct WrappedTextureDesc {
  bool sRGB = false;
  VkImage image = nullptr;
  uint32_t vkFormat = 0;  // VkFormat of the swap chain
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace cpr
