// The graphics device begun on a worker at start-up: createGraphicsDevice takes it only when it
// was begun with the instance extensions asked for, and otherwise makes one with those; a begun
// device nobody takes is released. Run on the software Vulkan driver, without a display (an
// instance can enable the X surface extensions without one).
#include <gtest/gtest.h>

#include <vulkan/vulkan.h>

#include <vector>

#include "app/graphicsdevice.h"
#include "vulkandevice/vulkandevice.h"

namespace orvo {
namespace {

const std::vector<const char*> kNone;
const std::vector<const char*> kXlib = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
const std::vector<const char*> kXlibReordered = {"VK_KHR_xlib_surface", "VK_KHR_surface"};

GraphicsDeviceOptions optionsWith(const std::vector<const char*>& p_extensions) {
  GraphicsDeviceOptions options;
  options.instanceExtensions = p_extensions;
  return options;
}

// The instance can make Xlib surfaces only when the extension was enabled on it.
bool instanceHasXlibSurface() {
  return vkGetInstanceProcAddr(graphicsDevice().instance, "vkCreateXlibSurfaceKHR") != nullptr;
}

TEST(GraphicsDevice, BegunDeviceIsTakenOnlyForTheExtensionsAsked) {
  struct Case {
    const char* name;
    const std::vector<const char*>* begun;  // nullptr: nothing begun
    const std::vector<const char*>* asked;
  };
  const Case cases[] = {
      {"begun for the display, asked for it", &kXlib, &kXlib},
      {"begun for the display, asked in another order", &kXlib, &kXlibReordered},
      {"begun headless, asked for the display", &kNone, &kXlib},
      {"begun for the display, asked headless", &kXlib, &kNone},
      {"nothing begun, asked for the display", nullptr, &kXlib},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.begun) startCreatingGraphicsDevice(optionsWith(*c.begun));
    ASSERT_TRUE(createGraphicsDevice(optionsWith(*c.asked)));
    EXPECT_TRUE(isGraphicsDeviceCreated());
    EXPECT_NE(graphicsDevice().device, VK_NULL_HANDLE);
    EXPECT_EQ(instanceHasXlibSurface(), !c.asked->empty());
    destroyGraphicsDevice();
  }
}

TEST(GraphicsDevice, BegunDeviceNobodyTakesIsReleased) {
  startCreatingGraphicsDevice(optionsWith(kXlib));
  abandonStartedGraphicsDevice();
  // Nothing of it is left to be taken: the device asked for next is made for what it asks.
  ASSERT_TRUE(createGraphicsDevice(optionsWith(kNone)));
  EXPECT_NE(graphicsDevice().device, VK_NULL_HANDLE);
  destroyGraphicsDevice();
  // Abandoning with nothing begun does nothing.
  abandonStartedGraphicsDevice();
}

}  // namespace
}  // namespace orvo
