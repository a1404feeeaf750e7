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

// Begins making the Vulkan device on a thread of its own, so that the window system and the
// rest of start-up go on meanwhile. createGraphicsDevice waits for it and takes it when it asks
// for the same instance extensions and validation; otherwise, or when it could not be made, that
// one is released and createGraphicsDevice makes the device as it would have without it. The
// thread reports nothing: a failure there is met, and reported, by createGraphicsDevice.
void startCreatingGraphicsDevice(const GraphicsDeviceOptions& p_options);
// Waits for and releases a device startCreatingGraphicsDevice began, when start-up ends before
// createGraphicsDevice could take it.
void abandonStartedGraphicsDevice();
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
