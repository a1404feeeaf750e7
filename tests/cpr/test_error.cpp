// The error channel and the device descriptions.
#include <gtest/gtest.h>

#include <string>

#include "cpr/devicedesc.h"
#include "cpr/error.h"
#include "gpufixture.h"
#include "cpr/platforminfo.h"

using cprtest::CaptureCallback;

// Four reports are sent, but the first comes before the callback is installed and the last after
// it is removed, so two must arrive.
TEST(ErrorChannel, ReportsReachTheInstalledCallbackWithEveryField) {
  cpr::reportError(cpr::ERROR_QUERY_INVALID_TYPE, "ignored", "cpr/src/x", "cpr::X::y", 1);  // built-in: no effect
  CaptureCallback callback;
  cpr::setCallback(&callback);
  cpr::reportError(cpr::ERROR_QUERY_INVALID_TYPE, "invalid query type", "cpr/src/query", "cpr::Query::create", 42);
  // The arguments are formatted before delivery: 0xABCD printed with %X becomes the text 0xABCD in
  // the message.
  cpr::reportErrorf(cpr::ERROR_COMMIT_CLOSE_FAILED, "cpr/src/vulkan/vulkan", "cpr::vulkan_commit", 7, false,
                    "unknown error closing command list (0x%X)", 0xABCDu);
  cpr::setCallback(nullptr);
  cpr::reportError(cpr::ERROR_QUERY_INVALID_TYPE, "after reset", "f", "g", 1);
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].id, cpr::ERROR_QUERY_INVALID_TYPE);
  EXPECT_EQ(callback.reports[0].message, "invalid query type");
  EXPECT_EQ(callback.reports[0].file, "cpr/src/query");
  EXPECT_EQ(callback.reports[0].function, "cpr::Query::create");
  EXPECT_EQ(callback.reports[1].message, "unknown error closing command list (0xABCD)");
}

// The callback goes out of scope while it is still installed. A report sent afterwards must go to
// the built-in one.
TEST(ErrorChannel, DestroyingTheCurrentCallbackRestoresTheBuiltInOne) {
  {
    CaptureCallback temporary;
    cpr::setCallback(&temporary);
    EXPECT_EQ(&cpr::currentCallback(), &temporary);
  }
  EXPECT_NE(&cpr::currentCallback(), nullptr);
  cpr::reportError(cpr::ERROR_NONE, "goes nowhere", "f", "g", 1);  // must not touch the dead object
}

TEST(ErrorChannel, FormattedReportsAreDeliveredWholeUpToTheBuffer) {
  CaptureCallback callback;
  cpr::setCallback(&callback);
  // This is the longest message delivered whole. The 70000 characters of the other are cut to the
  // same 65535, losing the last 4465.
  std::string exact(65535, 'a');
  std::string longer(70000, 'b');
  cpr::reportErrorf(cpr::ERROR_NONE, "f", "g", 1, false, "%s", exact.c_str());
  cpr::reportErrorf(cpr::ERROR_NONE, "f", "g", 1, false, "%s", longer.c_str());
  cpr::setCallback(nullptr);
  ASSERT_EQ(callback.reports.size(), 2u);
  EXPECT_EQ(callback.reports[0].message, exact);
  EXPECT_EQ(callback.reports[1].message.size(), 65535u);
}

TEST(DeviceDesc, MissingObjectsAreReportedInOrder) {
  // Makes non-null handles out of small numbers. They work as long as the check compares them with
  // null and does not use them.
  auto fake = [](uintptr_t p_value) { return reinterpret_cast<void*>(p_value); };
  struct Case {
    int missing;  // 0 instance, 1 adapter, 2 device, 3 queue, 4 none
    cpr::ErrorId id;
    const char* message;
  } cases[] = {
      {0, cpr::ERROR_DEVICE_NO_INSTANCE, "no vulkan instance specified"},
      {1, cpr::ERROR_DEVICE_NO_ADAPTER, "no vulkan adapter specified"},
      {2, cpr::ERROR_DEVICE_NO_DEVICE, "no vulkan device specified"},
      {3, cpr::ERROR_DEVICE_NO_QUEUE, "no vulkan command queue specified"},
  };
  for (const Case& c : cases) {
    cpr::DeviceDesc desc;
    // Fills in the objects that come before the missing one. Case 2 sets instance and adapter, so
    // the device is the first gap; everything after it is empty too, which shows that the check
    // stops at the first.
    if (c.missing > 0) desc.instance = static_cast<VkInstance>(fake(1));
    if (c.missing > 1) desc.adapter = static_cast<VkPhysicalDevice>(fake(2));
    if (c.missing > 2) desc.device = static_cast<VkDevice>(fake(3));
    CaptureCallback callback;
    cpr::setCallback(&callback);
    EXPECT_FALSE(desc.valid(false));
    EXPECT_TRUE(callback.reports.empty()) << "no report unless asked";
    EXPECT_FALSE(desc.valid(true));
    // Uninstalled before the assertion, which may return early, and before the callback is
    // destroyed at the end of the pass.
    cpr::setCallback(nullptr);
    ASSERT_EQ(callback.reports.size(), 1u);
    EXPECT_EQ(callback.reports[0].id, c.id);
    EXPECT_EQ(callback.reports[0].message, c.message);
    EXPECT_EQ(callback.reports[0].function, "cpr::DeviceDesc::valid");
  }
  cpr::DisplayDesc display;
  CaptureCallback callback;
  cpr::setCallback(&callback);
  EXPECT_FALSE(display.valid(true));
  cpr::setCallback(nullptr);
  // Comparing the whole list also proves that nothing else was reported.
  EXPECT_EQ(callback.ids(), std::vector<cpr::ErrorId>{cpr::ERROR_DISPLAY_NO_COLOR_BUFFER});
}

// Looks at a freshly constructed record, not the library's live one, so these values do not depend
// on the device the tests run on.
TEST(PlatformInfo, DefaultsBeforeInitialisation) {
  cpr::PlatformInfo info;
  EXPECT_STREQ(info.adapterName, "Unknown");
  EXPECT_STREQ(info.compilerVersion, "0");
  EXPECT_EQ(info.maxTextureSize, 4096u);
  EXPECT_EQ(info.maxAnisotropy, 2u);
  EXPECT_EQ(info.maxColorAttachments, 1u);
  EXPECT_EQ(info.timestampFrequency, 1000000u);
  EXPECT_TRUE(info.flipVertical);
  EXPECT_FALSE(info.formats[cpr::BGRA8].sampled);
}
