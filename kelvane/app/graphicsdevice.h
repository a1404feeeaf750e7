// The graphics device of the process, made once at start-up before the first frame: the GPU
// library's callbacks are installed, the upscaling runtime is started, the Vulkan device is
// created (adapter: the first NVIDIA or AMD device that is not a software one, else the first)
// with the window system's surface extensions when frames will present, and the GPU library is
// started on it. Frames then make their swap chains on this device.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {
struct VulkanDevice;
}

namespace orvo {

struct GraphicsDeviceOptions {
  std::vector<const char*> instanceExtensions;  // empty: nothing will present (headless)
  bool validation = false;                      // the Khronos validation layer
};

// True when the device, its queue and the GPU library are ready (at once when they already
// are); false when the device cannot be created (the reason went to the GPU library's error
// channel).
bool createGraphicsDevice(const GraphicsDeviceOptions& p_options);
bool isGraphicsDeviceCreated();
// Shuts the GPU library down and destroys the device (tools; the program never does).
void destroyGraphicsDevice();
// The device (valid after a successful creation).
const platform::VulkanDevice& graphicsDevice();
// The adapter's PCI vendor id (0 before creation).
uint32_t graphicsVendorId();

}  // namespace orvo
