#include "sdlwindow/sdlwindow.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <cstdio>
#include <vector>

#include "vulkandevice/swapchain.h"

namespace platform {

namespace {

void reportSdl(const char* p_what) { std::fprintf(stderr, "sdlwindow: %s: %s\n", p_what, SDL_GetError()); }

}  // namespace

SdlWindow::SdlWindow() = default;

SdlWindow::~SdlWindow() { close(); }

bool SdlWindow::open(const SdlWindowOptions& p_options) {
  close();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reportSdl("cannot start the video subsystem");
    return false;
  }
  m_window = SDL_CreateWindow(p_options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              static_cast<int>(p_options.width), static_cast<int>(p_options.height),
                              SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!m_window) {
    reportSdl("cannot create the window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  unsigned int count = 0;
  std::vector<const char*> extensions;
  if (SDL_Vulkan_GetInstanceExtensions(m_window, &count, nullptr)) {
    extensions.resize(count);
    SDL_Vulkan_GetInstanceExtensions(m_window, &count, extensions.data());
  }
  VulkanDeviceOptions options;
  options.validation = p_options.validation;
  options.instanceExtensions = extensions;
  SDL_Window* window = m_window;
  options.createSurface = [window](VkInstance p_instance) {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(window, p_instance, &surface)) {
      reportSdl("cannot create the Vulkan surface");
      return static_cast<VkSurfaceKHR>(VK_NULL_HANDLE);
    }
    return surface;
  };
  if (!createGraphicsDevice(options, m_device)) {
    close();
    return false;
  }
  m_deviceOpen = true;
  m_swapChain = std::make_unique<SwapChain>(m_device, m_device.surface, [window]() {
    int width = 0, height = 0;
    SDL_Vulkan_GetDrawableSize(window, &width, &height);
    return VkExtent2D{uint32_t(width), uint32_t(height)};
  });
  SwapChainOptions chain;
  chain.vsync = p_options.vsync;
  if (!m_swapChain->create(chain)) {
    close();
    return false;
  }
  return true;
}

void SdlWindow::close() {
  // The swap chain waits for the device before it goes; the device goes after it.
  m_swapChain.reset();
  if (m_deviceOpen) {
    destroyGraphicsDevice(m_device);
    m_deviceOpen = false;
  }
  if (m_window) {
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool SdlWindow::pumpEvents() {
  bool open = true;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) open = false;
    if (event.type == SDL_WINDOWEVENT) {
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && m_swapChain) m_swapChain->markStale();
    }
  }
  return open;
}

bool SdlWindow::beginFrame() { return m_deviceOpen && m_swapChain && m_swapChain->acquire(); }

void SdlWindow::endFrame() {
  if (!m_swapChain) return;
  m_swapChain->present();
  ++m_presented;
}

uint32_t SdlWindow::presentMode() const {
  return m_swapChain ? uint32_t(m_swapChain->presentMode()) : uint32_t(VK_PRESENT_MODE_FIFO_KHR);
}

const char* SdlWindow::presentModeName(uint32_t p_mode) { return SwapChain::presentModeName(VkPresentModeKHR(p_mode)); }

cpr::Output* SdlWindow::display() { return m_swapChain ? m_swapChain->display() : nullptr; }

}  // namespace platform
