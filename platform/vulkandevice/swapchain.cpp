/*
 * Builds, cycles and tears down the images a window shows, keeping everything tied to one Vulkan
 * swap chain in a Chain record that is replaced as a whole. Acquiring takes a semaphore from a
 * ring, obtains an image index and fills the display record with both; presenting hands that
 * record to the library and notes which submission frees the semaphore. Changes in size or
 * vertical sync mostly just mark the chain stale, and the next acquire rebuilds it from the stored
 * options. A failed creation leaves no chain behind, so the accessors answer with neutral values
 * and a later acquire tries again. The device must still be alive when the chain is destroyed.
 */
#include "vulkandevice/swapchain.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cpr/error.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "vulkandevice/vulkandevice.h"

namespace platform {

static constexpr const char* kSource = "platform/vulkandevice/swapchain";

// The semaphores and the swap chain are raw handles that this struct does not free, so destroy()
// must release them before the record is reset.
struct SwapChain::Chain {
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkExtent2D extent{0, 0};
  VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
  std::vector<VkImage> images;
  std::vector<std::unique_ptr<cpr::RenderBuffer>> colors;
  cpr::RenderBuffer depth;
  std::vector<std::unique_ptr<cpr::Output>> outputs;
  std::vector<bool> used;                      // the image has been drawn into (its layout is known)
  std::vector<VkSemaphore> presentSemaphores;  // one per image: the frame's work is done
  // Separate from the present semaphores because vkAcquireNextImageKHR needs its semaphore before
  // the image index is known; these are therefore picked by turn and not by image.
  std::vector<VkSemaphore> acquireSemaphores;  // a ring: the image is ready to be drawn into
  std::vector<uint64_t> acquireFenceValues;    // the submission that last waited on each
  // nextAcquire is the ring slot the next acquire will use, currentAcquire the slot of the image
  // now held, and current that image's index.
  uint32_t nextAcquire = 0;
  uint32_t currentAcquire = 0;
  uint32_t current = 0;
  // Set between a successful acquire and its present; present() does nothing without it.
  bool acquired = false;
  bool stale = false;
};

SwapChain::SwapChain(const VulkanDevice& p_device, VkSurfaceKHR p_surface, std::function<VkExtent2D()> p_drawableSize)
    : m_device(p_device), m_surface(p_surface), m_drawableSize(std::move(p_drawableSize)) {}

SwapChain::~SwapChain() { destroy(); }

// Also called with m_options itself, by acquire() and fitToWindow(); that works because destroy()
// leaves the options alone.
bool SwapChain::create(const SwapChainOptions& p_options) {
  const char* kFunction = "platform::SwapChain::create";
  // The old chain goes first: a surface accepts only one live swap chain, and the new one is
  // created without naming an old one to replace.
  destroy();
  m_options = p_options;
  m_lastResult = VK_SUCCESS;
  VkPhysicalDevice adapter = m_device.adapter;
  VkDevice device = m_device.device;
  // Records the result, reports it and removes whatever was built so far. It resets m_chain, so
  // the reference sc is dead afterwards and callers must return at once.
  auto failed = [&](const char* p_what, VkResult p_result) {
    m_lastResult = p_result;
    cpr::reportErrorf(cpr::ERROR_SETUP_SWAPCHAIN, kSource, kFunction, __LINE__, false, "cannot create the swap chain: %s (%d)",
                      p_what, static_cast<int>(p_result));
    destroy();
    return false;
  };

  VkBool32 presentable = VK_FALSE;
  vkGetPhysicalDeviceSurfaceSupportKHR(adapter, m_device.queueFamily, m_surface, &presentable);
  // The query fills in a yes or no and no error code, so one is supplied here for lastResult(). A
  // query that fails leaves presentable false and ends here too.
  if (!presentable) return failed("the device cannot present to the window", VK_ERROR_SURFACE_LOST_KHR);
  VkSurfaceCapabilitiesKHR capabilities{};
  VkResult result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(adapter, m_surface, &capabilities);
  if (result != VK_SUCCESS) return failed("surface capabilities", result);
  VkExtent2D extent = capabilities.currentExtent;
  // A width of UINT32_MAX is how Vulkan says that the swap chain decides the size. The window's
  // pixel size is then clamped to the surface's limits: 5000 x 300 with a maximum of 4096 x 4096
  // becomes 4096 x 300. Without a size callback the minimum is taken.
  if (extent.width == UINT32_MAX) {
    const VkExtent2D drawable = m_drawableSize ? m_drawableSize() : VkExtent2D{0, 0};
    extent.width = std::clamp(drawable.width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width);
    extent.height = std::clamp(drawable.height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height);
  }
  // Returns without failed(), so nothing is reported and lastResult() stays VK_SUCCESS. The old
  // chain is already gone, and the next acquire tries again.
  if (extent.width == 0 || extent.height == 0) return false;  // minimised: nothing to draw into

  uint32_t count = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(adapter, m_surface, &count, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(count);
  vkGetPhysicalDeviceSurfaceFormatsKHR(adapter, m_surface, &count, formats.data());
  if (formats.empty()) return failed("the surface offers no formats", VK_ERROR_FORMAT_NOT_SUPPORTED);
  // Writes r_found only on a match, so a failed search leaves the caller's earlier choice in
  // place.
  auto offeredFormat = [&](VkFormat p_format, VkSurfaceFormatKHR& r_found) {
    for (const VkSurfaceFormatKHR& candidate : formats)
      if (candidate.format == p_format && candidate.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
        r_found = candidate;
        return true;
      }
    return false;
  };
  // The first format is the fallback. The sRGB format is looked for only when preferred; if it is
  // not wanted or not found, the UNORM search runs, and if that fails too, formats[0] stands.
  VkSurfaceFormatKHR format = formats[0];
  if (!(p_options.preferSrgb && offeredFormat(VK_FORMAT_B8G8R8A8_SRGB, format)))
    offeredFormat(VK_FORMAT_B8G8R8A8_UNORM, format);

  vkGetPhysicalDeviceSurfacePresentModesKHR(adapter, m_surface, &count, nullptr);
  std::vector<VkPresentModeKHR> modes(count);
  vkGetPhysicalDeviceSurfacePresentModesKHR(adapter, m_surface, &count, modes.data());
  auto offered = [&](VkPresentModeKHR p_mode) { return std::find(modes.begin(), modes.end(), p_mode) != modes.end(); };
  VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;  // always offered
  if (!p_options.vsync) {
    if (offered(VK_PRESENT_MODE_IMMEDIATE_KHR))
      mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    else if (offered(VK_PRESENT_MODE_MAILBOX_KHR))
      mode = VK_PRESENT_MODE_MAILBOX_KHR;
  }

  // With a surface minimum of 2, a request of 0 gives 3 images and a request of 1 gives 2.
  uint32_t imageCount = p_options.imageCount ? std::max(p_options.imageCount, capabilities.minImageCount)
                                             : std::max(capabilities.minImageCount + 1, 2u);
  // A maximum of 0 means that the surface sets no upper limit, so clamping to it would ask for no
  // images at all.
  if (capabilities.maxImageCount) imageCount = std::min(imageCount, capabilities.maxImageCount);
  VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // Without opaque support, x & -x keeps the lowest set bit and so picks one mode the surface does
  // offer: 0b1100 gives 0b0100.
  if (!(capabilities.supportedCompositeAlpha & alpha))
    alpha = VkCompositeAlphaFlagBitsKHR(capabilities.supportedCompositeAlpha & -capabilities.supportedCompositeAlpha);

  m_chain = std::make_unique<Chain>();
  Chain& sc = *m_chain;
  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = m_surface;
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
  result = vkCreateSwapchainKHR(device, &info, nullptr, &sc.swapchain);
  if (result != VK_SUCCESS) return failed("vkCreateSwapchainKHR", result);
  sc.format = format.format;
  sc.extent = extent;
  sc.mode = mode;
  // The driver may create more images than the minimum asked for, so the count is read back and
  // everything per image is sized by it.
  vkGetSwapchainImagesKHR(device, sc.swapchain, &count, nullptr);
  sc.images.resize(count);
  vkGetSwapchainImagesKHR(device, sc.swapchain, &count, sc.images.data());

  if (p_options.depth) {
    cpr::RenderBufferDesc depthDesc;
    depthDesc.width = uint16_t(extent.width);
    depthDesc.height = uint16_t(extent.height);
    depthDesc.pixelFormat = cpr::DEPTH24_STENCIL8;
    // Like the outputs below, a failed depth buffer gives no Vulkan result here, so the code
    // passed on is chosen by this function.
    if (!sc.depth.create(depthDesc)) return failed("the depth buffer", VK_ERROR_OUT_OF_DEVICE_MEMORY);
  }
  VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  for (VkImage image : sc.images) {
    cpr::WrappedTextureDesc wrapped;
    // The wrapper is told about sRGB encoding only for the one sRGB format selected above by
    // preference.
    wrapped.sRGB = sc.format == VK_FORMAT_B8G8R8A8_SRGB;
    wrapped.image = image;
    wrapped.vkFormat = uint32_t(sc.format);
    wrapped.width = extent.width;
    wrapped.height = extent.height;
    auto color = std::make_unique<cpr::RenderBuffer>();
    auto output = std::make_unique<cpr::Output>();
    // The output is given the buffer's address, which stays the same when the unique_ptr moves
    // into sc.colors. All outputs share the one depth buffer.
    if (!color->createFromResource(wrapped) || !output->createFromRenderBuffer(color.get(), p_options.depth ? &sc.depth : nullptr))
      return failed("the image outputs", VK_ERROR_INITIALIZATION_FAILED);
    sc.colors.push_back(std::move(color));
    sc.outputs.push_back(std::move(output));
    sc.used.push_back(false);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    result = vkCreateSemaphore(device, &semaphoreInfo, nullptr, &semaphore);
    if (result != VK_SUCCESS) return failed("semaphore", result);
    sc.presentSemaphores.push_back(semaphore);
  }
  // Runs one past the image count on purpose: 3 images get 4 acquire semaphores, so a spare exists
  // even when every image has one tied up. The fence value 0 stands for a slot no present has used
  // yet.
  for (size_t i = 0; i <= sc.images.size(); ++i) {
    VkSemaphore semaphore = VK_NULL_HANDLE;
    result = vkCreateSemaphore(device, &semaphoreInfo, nullptr, &semaphore);
    if (result != VK_SUCCESS) return failed("semaphore", result);
    sc.acquireSemaphores.push_back(semaphore);
    sc.acquireFenceValues.push_back(0);
  }
  // Reset before setVsync, which fills in the sync interval and the present flags; the other order
  // would wipe them. As m_options already holds the same vsync value, that call does not mark the
  // new chain stale.
  m_display = cpr::DisplayDesc();
  m_display.colorBuffer = sc.swapchain;
  setVsync(p_options.vsync);
  return true;
}

// Does nothing without a chain, so repeated calls are harmless. Outputs are dropped before the
// colour and depth buffers they were built from, and the semaphores and swap chain go only after
// the wait.
void SwapChain::destroy() {
  if (!m_chain) return;
  Chain& sc = *m_chain;
  // Nothing may draw into the images any more; the views of the outputs go with the next
  // completed submission, before the swap chain takes its images away.
  for (const auto& output : sc.outputs)
    if (cpr::Render::getDisplay() == output.get()) cpr::Render::setDisplay(nullptr);
  cpr::Render::setOutput(nullptr);
  sc.outputs.clear();
  sc.colors.clear();
  sc.depth.destroy();
  VkDevice device = m_device.device;
  // Work in flight can use the images only once one was acquired; a chain that never gave one
  // (a window resized before its first frame) goes without waiting for the device.
  if (std::find(sc.used.begin(), sc.used.end(), true) != sc.used.end()) {
    cpr::Render::finish(0);
    cpr::Render::finish(0);
    vkDeviceWaitIdle(device);
  }
  for (VkSemaphore semaphore : sc.presentSemaphores) vkDestroySemaphore(device, semaphore, nullptr);
  for (VkSemaphore semaphore : sc.acquireSemaphores) vkDestroySemaphore(device, semaphore, nullptr);
  if (sc.swapchain) vkDestroySwapchainKHR(device, sc.swapchain, nullptr);
  m_chain.reset();
  // Keeps the display record from naming a swap chain that no longer exists.
  m_display.colorBuffer = nullptr;
}

bool SwapChain::acquire() {
  // Two attempts: the first may find the chain out of date, the second rebuilds it and tries once
  // more. If that is out of date as well, the result is false and the chain stays stale for the
  // next call.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A missing chain, after a failed creation or a minimised window, is handled like a stale one.
    if (!m_chain || m_chain->stale) {
      if (!create(m_options)) return false;
    }
    Chain& sc = *m_chain;
    const uint32_t slot = sc.nextAcquire;
    // The semaphore is free again once the submission that waited on it has completed.
    cpr::Render::waitForFenceValue(sc.acquireFenceValues[slot]);
    uint32_t index = 0;
    const VkResult result =
        vkAcquireNextImageKHR(m_device.device, sc.swapchain, UINT64_MAX, sc.acquireSemaphores[slot], VK_NULL_HANDLE, &index);
    // No image was acquired and the semaphore was not signalled, so the slot is not advanced.
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
      sc.stale = true;
      continue;
    }
    // A suboptimal result still delivers an image and signals the semaphore, so the frame goes
    // ahead with it.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
      cpr::Render::checkDeviceResult(static_cast<int32_t>(result));
      cpr::reportErrorf(cpr::ERROR_SETUP_SWAPCHAIN, kSource, "platform::SwapChain::acquire", __LINE__, false,
                        "cannot acquire a swap-chain image (%d)", static_cast<int>(result));
      return false;
    }
    // Advanced only after success. With 4 semaphores the slots run 0, 1, 2, 3 and then 0 again.
    sc.nextAcquire = (slot + 1) % uint32_t(sc.acquireSemaphores.size());
    sc.currentAcquire = slot;
    sc.current = index;
    sc.acquired = true;
    if (!sc.used[index]) {
      // A fresh image has undefined contents: its first barrier starts from there.
      sc.colors[index]->startFromUndefined();
      sc.used[index] = true;
    }
    m_display.imageIndex = index;
    m_display.acquireSemaphore = sc.acquireSemaphores[slot];
    // Chosen by image index, whereas the acquire semaphore is chosen by ring slot; the two numbers
    // need not match.
    m_display.presentSemaphore = sc.presentSemaphores[index];
    cpr::Render::setDisplay(sc.outputs[index].get());
    // Whichever submission comes first (a read-back or an early flush while the frame is
    // drawn, else the present's) waits for the image.
    cpr::Render::waitForAcquiredImage(m_display);
    return true;
  }
  return false;
}

void SwapChain::present() {
  if (!m_chain || !m_chain->acquired) return;
  Chain& sc = *m_chain;
  // The acquire semaphore is free again once the present's submission has completed: it, or
  // one submitted before it, waited on the semaphore.
  sc.acquireFenceValues[sc.currentAcquire] = cpr::Render::nextFenceValue();
  cpr::Render::present(m_display);
  sc.acquired = false;
}

// An image already acquired can still be presented, since only the next acquire looks at the flag.
void SwapChain::markStale() {
  if (m_chain) m_chain->stale = true;
}

// The surface's own size wins over the callback's when it has one. A stale chain is rebuilt even
// if the size matches, for instance after a vsync change.
bool SwapChain::fitToWindow() {
  if (!m_chain) return create(m_options);
  VkSurfaceCapabilitiesKHR capabilities{};
  VkExtent2D size = m_drawableSize ? m_drawableSize() : VkExtent2D{0, 0};
  if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_device.adapter, m_surface, &capabilities) == VK_SUCCESS &&
      capabilities.currentExtent.width != UINT32_MAX)
    size = capabilities.currentExtent;
  if (size.width == m_chain->extent.width && size.height == m_chain->extent.height && !m_chain->stale) return true;
  return create(m_options);
}

// Before a chain exists this only stores the choice, which the first creation through acquire() or
// fitToWindow() then uses.
void SwapChain::setVsync(bool p_vsync) {
  if (m_chain && p_vsync != m_options.vsync) {
    // The present mode belongs to the chain: the next acquire builds one with the new mode.
    m_options.vsync = p_vsync;
    m_chain->stale = true;
  }
  m_options.vsync = p_vsync;
  m_display.syncInterval = p_vsync ? 1 : 0;
  m_display.presentFlags = p_vsync ? 0 : 0x200;
}

// Before the first acquire this is the output of image 0, because current starts at 0.
cpr::Output* SwapChain::display() { return m_chain ? m_chain->outputs[m_chain->current].get() : nullptr; }
VkFormat SwapChain::format() const { return m_chain ? m_chain->format : VK_FORMAT_UNDEFINED; }
VkExtent2D SwapChain::extent() const { return m_chain ? m_chain->extent : VkExtent2D{0, 0}; }
// Without a chain this answers FIFO, so the value alone does not show that a chain exists;
// isCreated() does.
VkPresentModeKHR SwapChain::presentMode() const { return m_chain ? m_chain->mode : VK_PRESENT_MODE_FIFO_KHR; }
uint32_t SwapChain::imageCount() const { return m_chain ? uint32_t(m_chain->images.size()) : 0; }

// The result is either a string literal or r_buffer itself, so the buffer must live as long as the
// returned pointer is used. A format with the value 38 gives "VK_FORMAT_38"; the longest possible
// number still fits in 32 characters.
const char* SwapChain::formatName(VkFormat p_format, char (&r_buffer)[32]) {
  switch (p_format) {
    case VK_FORMAT_B8G8R8A8_SRGB: return "VK_FORMAT_B8G8R8A8_SRGB";
    case VK_FORMAT_B8G8R8A8_UNORM: return "VK_FORMAT_B8G8R8A8_UNORM";
    case VK_FORMAT_R8G8B8A8_SRGB: return "VK_FORMAT_R8G8B8A8_SRGB";
    case VK_FORMAT_R8G8B8A8_UNORM: return "VK_FORMAT_R8G8B8A8_UNORM";
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32: return "VK_FORMAT_A2B10G10R10_UNORM_PACK32";
    case VK_FORMAT_A2R10G10B10_UNORM_PACK32: return "VK_FORMAT_A2R10G10B10_UNORM_PACK32";
    case VK_FORMAT_R16G16B16A16_SFLOAT: return "VK_FORMAT_R16G16B16A16_SFLOAT";
    default:
      std::snprintf(r_buffer, sizeof(r_buffer), "VK_FORMAT_%d", static_cast<int>(p_format));
      return r_buffer;
  }
}

const char* SwapChain::presentModeName(VkPresentModeKHR p_mode) {
  switch (p_mode) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return "IMMEDIATE";
    case VK_PRESENT_MODE_MAILBOX_KHR: return "MAILBOX";
    case VK_PRESENT_MODE_FIFO_KHR: return "FIFO";
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "FIFO_RELAXED";
    default: return "OTHER";
  }
}

}  // namespace platform
