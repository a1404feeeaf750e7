#include "sdlwindow/sdlwindow.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cpr/error.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"

namespace platform {

static constexpr const char* kSource = "platform/sdlwindow/sdlwindow";

struct SdlWindow::SwapChain {
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkExtent2D extent{0, 0};
  VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
  std::vector<VkImage> images;
  std::vector<std::unique_ptr<cpr::RenderBuffer>> colors;
  cpr::RenderBuffer depth;
  std::vector<std::unique_ptr<cpr::Output>> outputs;
  std::vector<bool> used;                  // the image has been drawn into (its layout is known)
  std::vector<VkSemaphore> presentSemaphores;  // one per image: the frame's work is done
  std::vector<VkSemaphore> acquireSemaphores;  // a ring: the image is ready to be drawn into
  std::vector<uint64_t> acquireFenceValues;    // the submission that last waited on each
  uint32_t nextAcquire = 0;
  uint32_t currentAcquire = 0;
  uint32_t current = 0;
  bool stale = false;  // the window changed size: rebuild before the next acquire
};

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
  m_vsync = p_options.vsync;
  if (!createGraphicsDevice(options, m_device)) {
    close();
    return false;
  }
  m_deviceOpen = true;
  m_display = cpr::DisplayDesc();
  if (!createSwapChain()) {
    close();
    return false;
  }
  return true;
}

void SdlWindow::close() {
  if (m_deviceOpen) {
    destroySwapChain();
    destroyGraphicsDevice(m_device);
    m_deviceOpen = false;
  }
  m_swapChain.reset();
  if (m_window) {
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool SdlWindow::createSwapChain() {
  const char* kFunction = "platform::SdlWindow::createSwapChain";
  VkPhysicalDevice adapter = m_device.adapter;
  VkSurfaceKHR surface = m_device.surface;
  VkDevice device = m_device.device;
  auto failed = [&](const char* p_what, VkResult p_result) {
    cpr::reportErrorf(cpr::ERROR_SETUP_SWAPCHAIN, kSource, kFunction, __LINE__, false, "cannot create the swap chain: %s (%d)",
                      p_what, static_cast<int>(p_result));
    return false;
  };

  VkSurfaceCapabilitiesKHR capabilities{};
  VkResult result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(adapter, surface, &capabilities);
  if (result != VK_SUCCESS) return failed("surface capabilities", result);
  VkExtent2D extent = capabilities.currentExtent;
  if (extent.width == UINT32_MAX) {
    int width = 0, height = 0;
    SDL_Vulkan_GetDrawableSize(m_window, &width, &height);
    extent.width = std::clamp<uint32_t>(uint32_t(width), capabilities.minImageExtent.width,
                                        capabilities.maxImageExtent.width);
    extent.height = std::clamp<uint32_t>(uint32_t(height), capabilities.minImageExtent.height,
                                         capabilities.maxImageExtent.height);
  }
  if (extent.width == 0 || extent.height == 0) return false;  // minimised: nothing to draw into

  uint32_t count = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(adapter, surface, &count, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(count);
  vkGetPhysicalDeviceSurfaceFormatsKHR(adapter, surface, &count, formats.data());
  if (formats.empty()) return failed("the surface offers no formats", VK_ERROR_FORMAT_NOT_SUPPORTED);
  VkSurfaceFormatKHR format = formats[0];
  for (const VkSurfaceFormatKHR& candidate : formats)
    if (candidate.format == VK_FORMAT_B8G8R8A8_UNORM && candidate.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
      format = candidate;

  vkGetPhysicalDeviceSurfacePresentModesKHR(adapter, surface, &count, nullptr);
  std::vector<VkPresentModeKHR> modes(count);
  vkGetPhysicalDeviceSurfacePresentModesKHR(adapter, surface, &count, modes.data());
  auto offered = [&](VkPresentModeKHR p_mode) { return std::find(modes.begin(), modes.end(), p_mode) != modes.end(); };
  VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;  // always offered
  if (!m_vsync) {
    if (offered(VK_PRESENT_MODE_IMMEDIATE_KHR))
      mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    else if (offered(VK_PRESENT_MODE_MAILBOX_KHR))
      mode = VK_PRESENT_MODE_MAILBOX_KHR;
  }

  uint32_t imageCount = std::max(capabilities.minImageCount + 1, 2u);
  if (capabilities.maxImageCount) imageCount = std::min(imageCount, capabilities.maxImageCount);
  VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  if (!(capabilities.supportedCompositeAlpha & alpha))
    alpha = VkCompositeAlphaFlagBitsKHR(capabilities.supportedCompositeAlpha & -capabilities.supportedCompositeAlpha);

  auto chain = std::make_unique<SwapChain>();
  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = surface;
  info.minImageCount = imageCount;
  info.imageFormat = format.format;
  info.imageColorSpace = format.colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  // Drawn into, and copied from by read-backs of the display.
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                    (capabilities.supportedUsageFlags & (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT));
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = capabilities.currentTransform;
  info.compositeAlpha = alpha;
  info.presentMode = mode;
  info.clipped = VK_TRUE;
  result = vkCreateSwapchainKHR(device, &info, nullptr, &chain->swapchain);
  if (result != VK_SUCCESS) return failed("vkCreateSwapchainKHR", result);
  chain->format = format.format;
  chain->extent = extent;
  chain->mode = mode;
  vkGetSwapchainImagesKHR(device, chain->swapchain, &count, nullptr);
  chain->images.resize(count);
  vkGetSwapchainImagesKHR(device, chain->swapchain, &count, chain->images.data());
  m_swapChain = std::move(chain);
  SwapChain& sc = *m_swapChain;

  cpr::RenderBufferDesc depthDesc;
  depthDesc.width = uint16_t(extent.width);
  depthDesc.height = uint16_t(extent.height);
  depthDesc.pixelFormat = cpr::DEPTH24_STENCIL8;
  if (!sc.depth.create(depthDesc)) return false;
  VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  for (VkImage image : sc.images) {
    cpr::WrappedTextureDesc wrapped;
    wrapped.image = image;
    wrapped.vkFormat = uint32_t(sc.format);
    wrapped.width = extent.width;
    wrapped.height = extent.height;
    auto color = std::make_unique<cpr::RenderBuffer>();
    auto output = std::make_unique<cpr::Output>();
    if (!color->createFromResource(wrapped) || !output->createFromRenderBuffer(color.get(), &sc.depth)) return false;
    sc.colors.push_back(std::move(color));
    sc.outputs.push_back(std::move(output));
    sc.used.push_back(false);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    result = vkCreateSemaphore(device, &semaphoreInfo, nullptr, &semaphore);
    if (result != VK_SUCCESS) return failed("semaphore", result);
    sc.presentSemaphores.push_back(semaphore);
  }
  for (size_t i = 0; i <= sc.images.size(); ++i) {
    VkSemaphore semaphore = VK_NULL_HANDLE;
    result = vkCreateSemaphore(device, &semaphoreInfo, nullptr, &semaphore);
    if (result != VK_SUCCESS) return failed("semaphore", result);
    sc.acquireSemaphores.push_back(semaphore);
    sc.acquireFenceValues.push_back(0);
  }
  m_display.colorBuffer = sc.swapchain;
  m_display.syncInterval = m_vsync ? 1 : 0;
  m_display.presentFlags = m_vsync ? 0 : 0x200;
  m_display.lastPresentFenceValue = 0;
  return true;
}

void SdlWindow::destroySwapChain() {
  if (!m_swapChain) return;
  SwapChain& sc = *m_swapChain;
  // Nothing may draw into the images any more; the views of the outputs go with the next
  // completed submission, before the swap chain takes its images away.
  cpr::Render::setDisplay(nullptr);
  cpr::Render::setOutput(nullptr);
  sc.outputs.clear();
  sc.colors.clear();
  sc.depth.destroy();
  cpr::Render::finish(0);
  cpr::Render::finish(0);
  VkDevice device = m_device.device;
  vkDeviceWaitIdle(device);
  for (VkSemaphore semaphore : sc.presentSemaphores) vkDestroySemaphore(device, semaphore, nullptr);
  for (VkSemaphore semaphore : sc.acquireSemaphores) vkDestroySemaphore(device, semaphore, nullptr);
  if (sc.swapchain) vkDestroySwapchainKHR(device, sc.swapchain, nullptr);
  m_swapChain.reset();
  m_display.colorBuffer = nullptr;
}

bool SdlWindow::pumpEvents() {
  bool open = true;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) open = false;
    if (event.type == SDL_WINDOWEVENT) {
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && m_swapChain) m_swapChain->stale = true;
    }
  }
  return open;
}

bool SdlWindow::beginFrame() {
  if (!m_deviceOpen) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!m_swapChain || m_swapChain->stale) {
      destroySwapChain();
      if (!createSwapChain()) return false;
    }
    SwapChain& sc = *m_swapChain;
    const uint32_t slot = sc.nextAcquire;
    // The semaphore is free again once the submission that waited on it has completed.
    cpr::Render::waitForFenceValue(sc.acquireFenceValues[slot]);
    uint32_t index = 0;
    VkResult result = vkAcquireNextImageKHR(m_device.device, sc.swapchain, UINT64_MAX, sc.acquireSemaphores[slot],
                                            VK_NULL_HANDLE, &index);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
      sc.stale = true;
      continue;
    }
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
      cpr::Render::checkDeviceResult(static_cast<int32_t>(result));
      cpr::reportErrorf(cpr::ERROR_SETUP_SWAPCHAIN, kSource, "platform::SdlWindow::beginFrame", __LINE__, false,
                        "cannot acquire a swap-chain image (%d)", static_cast<int>(result));
      return false;
    }
    sc.nextAcquire = (slot + 1) % uint32_t(sc.acquireSemaphores.size());
    sc.currentAcquire = slot;
    sc.current = index;
    if (!sc.used[index]) {
      // A fresh image has undefined contents: its first barrier starts from there.
      sc.colors[index]->startFromUndefined();
      sc.used[index] = true;
    }
    m_display.imageIndex = index;
    m_display.acquireSemaphore = sc.acquireSemaphores[slot];
    m_display.presentSemaphore = sc.presentSemaphores[index];
    cpr::Render::setDisplay(sc.outputs[index].get());
    return true;
  }
  return false;
}

void SdlWindow::endFrame() {
  if (!m_swapChain) return;
  // The submission the present makes is the one that waits on the acquire semaphore.
  m_swapChain->acquireFenceValues[m_swapChain->currentAcquire] = cpr::Render::nextFenceValue();
  cpr::Render::present(m_display);
  ++m_presented;
}

uint32_t SdlWindow::presentMode() const { return m_swapChain ? uint32_t(m_swapChain->mode) : uint32_t(VK_PRESENT_MODE_FIFO_KHR); }

const char* SdlWindow::presentModeName(uint32_t p_mode) {
  switch (p_mode) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return "IMMEDIATE";
    case VK_PRESENT_MODE_MAILBOX_KHR: return "MAILBOX";
    case VK_PRESENT_MODE_FIFO_KHR: return "FIFO";
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "FIFO_RELAXED";
    default: return "OTHER";
  }
}

cpr::Output* SdlWindow::display() { return m_swapChain ? m_swapChain->outputs[m_swapChain->current].get() : nullptr; }

}  // namespace platform
