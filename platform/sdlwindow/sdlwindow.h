// A window the GPU library draws into and presents: an SDL2 window with a Vulkan surface, the
// device made on it (the window owns the device while it is open), and a swap chain
// (vulkandevice/swapchain.h) whose images are the library's display outputs, one per image,
// each with the window's shared depth/stencil buffer. The program's own frames are the SDL
// desktop's (platform/sdldesktop); this window serves tools and the start-up benchmark's floor.
//
// A frame: beginFrame acquires an image and makes its output the display (and so the current
// output while the display is current); the caller draws; endFrame presents through
// cpr::Render::present, which submits the frame and queues the image for presentation.
//
// Present modes: with vertical sync FIFO; without it immediate where the surface offers it,
// else mailbox, else FIFO. A swap chain that no longer fits the window is rebuilt at the next
// acquire.
//
// Does not: handle input beyond the close request, or more than one window.
#pragma once

#include <cstdint>
#include <memory>

#include "vulkandevice/vulkandevice.h"

struct SDL_Window;

namespace cpr {
class Output;
}

namespace platform {

class SwapChain;

struct SdlWindowOptions {
  const char* title = "Kelvane";
  uint32_t width = 384;
  uint32_t height = 384;
  bool vsync = true;
  bool validation = false;  // the device runs under the Khronos validation layer
};

class SdlWindow {
 public:
  SdlWindow();
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Opens the window, creates the device on its surface (initialising the GPU library) and the
  // swap chain. False, with the reason reported (standard error for SDL, the library's error
  // channel for Vulkan), when any of it fails; nothing is left open then.
  bool open(const SdlWindowOptions& p_options);
  // Waits for the device, releases the swap chain, shuts the library down, closes the window.
  void close();
  bool isOpen() const { return m_window != nullptr; }

  // Handles pending window events; false once the window was asked to close.
  bool pumpEvents();
  // Acquires the next image and makes its output the display. False when no image can be had.
  bool beginFrame();
  // Presents the frame drawn since beginFrame.
  void endFrame();

  // The present mode in use (VkPresentModeKHR) and its name ("FIFO", "IMMEDIATE", ...).
  uint32_t presentMode() const;
  static const char* presentModeName(uint32_t p_mode);
  uint64_t framesPresented() const { return m_presented; }
  cpr::Output* display();

 private:
  SDL_Window* m_window = nullptr;
  VulkanDevice m_device;
  bool m_deviceOpen = false;
  std::unique_ptr<SwapChain> m_swapChain;
  uint64_t m_presented = 0;
};

}  // namespace platform
