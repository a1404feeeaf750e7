// A window's swap chain for the GPU library: the Vulkan swap chain on the window's surface, its
// images wrapped as the library's display outputs (one per image, optionally with a shared
// depth/stencil buffer), and the acquire and present semaphores the library's present waits
// on and signals.
//
// Call flow of one frame:
//   1. acquire: rebuilds the chain first when it is stale (the window changed size, or the last
//      acquire answered VK_ERROR_OUT_OF_DATE_KHR), takes the next image and makes its output
//      the display (cpr::Render::setDisplay);
//   2. the caller draws into the display;
//   3. present: cpr::Render::present submits the frame and queues the image.
//
// Format: B8G8R8A8 with the sRGB colour space, the sRGB-encoding format when asked for and
// offered, else the UNORM one, else the surface's first format. Present mode: FIFO with
// vertical sync; without it immediate where offered, else mailbox, else FIFO. Image count: as
// asked (at least the surface's minimum), else one more than the minimum.
//
// Does not: own the surface or the device, or survive the device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <vulkan/vulkan.h>

#include "cpr/devicedesc.h"

namespace cpr {
class Output;
}

namespace platform {

struct VulkanDevice;

struct SwapChainOptions {
  bool preferSrgb = false;  // B8G8R8A8_SRGB before B8G8R8A8_UNORM
  uint32_t imageCount = 0;  // 0: one more than the surface's minimum
  bool depth = true;        // a shared DEPTH24_STENCIL8 buffer on every output
  bool vsync = true;
};

class SwapChain {
 public:
  // p_drawableSize answers the window's size in pixels when the surface leaves it open.
  SwapChain(const VulkanDevice& p_device, VkSurfaceKHR p_surface, std::function<VkExtent2D()> p_drawableSize);
  ~SwapChain();
  SwapChain(const SwapChain&) = delete;
  SwapChain& operator=(const SwapChain&) = delete;

  // Builds the chain. False, with the reason reported through the library's error channel,
  // when it cannot be built; an empty window (zero width or height) is not a failure but gives
  // false too (nothing to draw into).
  bool create(const SwapChainOptions& p_options);
  // Waits until the GPU no longer uses the images, then releases everything.
  void destroy();
  bool isCreated() const { return m_chain != nullptr; }

  // The next frame's image becomes the display; false when no image can be had.
  bool acquire();
  void present();
  // The chain is rebuilt at the next acquire.
  void markStale();
  // Rebuilds the chain when its size differs from the window's; false when the rebuild failed.
  bool fitToWindow();
  void setVsync(bool p_vsync);

  cpr::Output* display();
  VkFormat format() const;
  VkExtent2D extent() const;
  VkPresentModeKHR presentMode() const;
  uint32_t imageCount() const;
  // The result of the last failed creation (VK_SUCCESS when it did not fail).
  VkResult lastResult() const { return m_lastResult; }

  // "VK_FORMAT_B8G8R8A8_SRGB" and the like for the formats a surface offers; "VK_FORMAT_<n>"
  // for others.
  static const char* formatName(VkFormat p_format, char (&r_buffer)[32]);
  static const char* presentModeName(VkPresentModeKHR p_mode);

 private:
  struct Chain;

  const VulkanDevice& m_device;
  VkSurfaceKHR m_surface;
  std::function<VkExtent2D()> m_drawableSize;
  SwapChainOptions m_options;
  std::unique_ptr<Chain> m_chain;
  cpr::DisplayDesc m_display;
  VkResult m_lastResult = VK_SUCCESS;
};

}  // namespace platform
