// The upscaling runtime's start-up, status lines, memory callbacks and the activation rule of
// the options' upscaler settings, through the built-in runtime (never initialises) and a
// runtime the tests install.
#include <gtest/gtest.h>

#include "fakeupscalerruntime.h"
#include "gpufixture.h"
#include "logcapture.h"
#include "render/scenerenderoptions.h"
#include "render/upscalerruntime.h"
#include "testutil/runtool.h"

namespace {

using kvtest::FakeUpscalerRuntime;
using kvtest::LogCapture;

// No fake runtime is constructed here, so the calls reach the built-in one, whose start-up reports
// failure. The three queries and the settings must then all answer no without any runtime state
// being set up first.
TEST(UpscalerRuntime, BuiltInRuntimeLeavesDLSSOffWithTheWarning) {
  EXPECT_FALSE(orvo::initStreamline());
  EXPECT_FALSE(orvo::isStreamlineInitialized());
  EXPECT_FALSE(orvo::isDLSSSupported());
  LogCapture log;
  // The vendor is NVIDIA's, the one that would otherwise get the supported line, yet the failure
  // to initialise decides and is the only warning.
  orvo::logStreamlineStatusFor(0x10DE);
  EXPECT_EQ(log.lines(orvo::LOG_WARNING),
            std::vector<std::string>{"Streamline SDK failed to initialize; DLSS will be disabled"});
  orvo::UpscalerSettings settings;
  // Mode 1 asks for upscaling outright; it still yields to a runtime that did not start.
  settings.mode = 1;
  EXPECT_FALSE(settings.isActive());
}

// The test never calls initStreamline: constructing the fake already leaves the runtime
// initialised, and the fake keeps what start-up handed over for the checks below.
TEST(UpscalerRuntime, StartUpAsksForDLSSAloneWithTheMemoryCallbacks) {
  FakeUpscalerRuntime runtime;
  EXPECT_TRUE(orvo::isStreamlineInitialized());
  EXPECT_EQ(runtime.calls.front(), "init");
  EXPECT_EQ(runtime.preferences.settings[0], 0u);
  EXPECT_EQ(runtime.preferences.settings[1], 2u);
  EXPECT_EQ(runtime.preferences.featureCount, 1u);
  EXPECT_EQ(runtime.initFeature, streamline::kFeatureDLSS);
  EXPECT_EQ(runtime.applicationId, 0u);
  // The two callbacks are checked as a pair, because streamlineRelease has to take back exactly
  // what streamlineAllocate made.
  EXPECT_EQ(runtime.preferences.allocate, &orvo::streamlineAllocate);
  EXPECT_EQ(runtime.preferences.release, &orvo::streamlineRelease);
}

TEST(UpscalerRuntime, StatusLinesNameTheVendor) {
  struct Case {
    bool initializes, supports;
    uint32_t vendor;
    std::vector<std::string> lines;
  };
  // In the last row the fake would offer DLSS but does not initialise, so neither the support line
  // nor the vendor name appears. 0x1414 has no name in the table of vendors and is written as
  // Unknown.
  const Case cases[] = {
      {true, true, 0x10DE, {"Streamline SDK initialized", "DLSS is supported on this NVIDIA GPU"}},
      {true, false, 0x1002,
       {"Streamline SDK initialized", "DLSS is not supported on this AMD GPU and will be disabled"}},
      {true, false, 0x1414,
       {"Streamline SDK initialized", "DLSS is not supported on this Unknown GPU and will be disabled"}},
      {false, true, 0x10DE, {"Streamline SDK failed to initialize; DLSS will be disabled"}},
  };
  for (const Case& c : cases) {
    FakeUpscalerRuntime runtime(c.initializes, c.supports);
    // The capture begins after the fake has started, so the exact comparison holds just the lines
    // logStreamlineStatusFor writes.
    LogCapture log;
    orvo::logStreamlineStatusFor(c.vendor);
    EXPECT_EQ(log.lines(), c.lines) << "vendor " << c.vendor;
  }
  // The same ids in decimal: 4098 is 0x1002, 4318 is 0x10DE and 32902 is 0x8086. An id that is not
  // known gives the text Unknown, not a null pointer.
  EXPECT_STREQ(orvo::gpuVendorName(4098), "AMD");
  EXPECT_STREQ(orvo::gpuVendorName(4318), "NVIDIA");
  EXPECT_STREQ(orvo::gpuVendorName(32902), "Intel");
  EXPECT_STREQ(orvo::gpuVendorName(0), "Unknown");
}

// Each failing row spoils one condition of an otherwise active setting, so a condition dropped
// from isActive shows up as one wrong row.
TEST(UpscalerRuntime, ActiveOnlyWhenAskedAndTheRuntimeOffersDLSS) {
  struct Case {
    int32_t mode;
    float sinceChangeMs;
    int32_t kind;
    int32_t preset;
    bool initializes, supports;
    bool active;
  };
  // In mode 2 the time since the view changed decides: 500 ms is still active and 600 ms is not.
  // The rows do not pin the limit any closer than that.
  const Case cases[] = {
      {1, 1e6f, 1, 3, true, true, true},     // on: the timer does not matter
      {0, 0.0f, 1, 3, true, true, false},    // off
      {2, 400.0f, 1, 3, true, true, true},   // automatic, the view changed 400 ms ago
      {2, 500.0f, 1, 3, true, true, true},
      {2, 600.0f, 1, 3, true, true, false},  // ... 600 ms ago
      {3, 0.0f, 1, 3, true, true, false},    // unknown mode
      {1, 0.0f, 2, 3, true, true, false},    // not DLSS
      {1, 0.0f, 1, 0, true, true, false},    // no preset
      {1, 0.0f, 1, 3, false, true, false},   // runtime not initialised
      {1, 0.0f, 1, 3, true, false, false},   // DLSS not offered on this GPU
  };
  for (const Case& c : cases) {
    FakeUpscalerRuntime runtime(c.initializes, c.supports);
    // viewChangeTimer returns a reference to a value shared by the whole process, which isActive
    // reads in mode 2, so it is set before the settings are asked.
    orvo::viewChangeTimer() = c.sinceChangeMs;
    orvo::UpscalerSettings settings;
    settings.mode = c.mode;
    settings.kind = c.kind;
    settings.preset = c.preset;
    EXPECT_EQ(settings.isActive(), c.active)
        << "mode " << c.mode << " after " << c.sinceChangeMs << " ms, kind " << c.kind << ", preset " << c.preset
        << ", initialised " << c.initializes << ", supported " << c.supports;
  }
  // The timer outlives the test. Zeroing it here keeps later tests independent of whichever row
  // happens to stand last in the table.
  orvo::viewChangeTimer() = 0.0f;
}

// Adds nothing to GpuTest but a suite name of its own; the device comes from the shared fixture.
class UpscalerMemory : public cprtest::GpuTest {};

TEST_F(UpscalerMemory, CallbacksMakeAndReleaseBuffersAndImagesOnTheGivenDevice) {
  const platform::VulkanDevice& vk = cprtest::sharedDevice();
  // The callbacks are called directly, with no runtime started, so the adapter and device they
  // work on must come from this argument.
  streamline::Device device{vk.adapter, vk.device};

  streamline::ResourceAllocationDesc buffer;
  buffer.type = streamline::RESOURCE_BUFFER;
  buffer.buffer = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  buffer.buffer.size = 65536;
  buffer.buffer.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  buffer.heap = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  buffer.state = streamline::STATE_COMMON;

  streamline::ResourceAllocationDesc image;
  image.type = streamline::RESOURCE_TEXTURE;
  image.image = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  image.image.imageType = VK_IMAGE_TYPE_2D;
  image.image.format = VK_FORMAT_R16G16B16A16_SFLOAT;
  image.image.extent = {64, 32, 1};
  image.image.mipLevels = 1;
  image.image.arrayLayers = 1;
  image.image.samples = VK_SAMPLE_COUNT_1_BIT;
  image.image.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  image.state = streamline::STATE_SHADER_RESOURCE;

  for (const streamline::ResourceAllocationDesc* desc : {&buffer, &image}) {
    streamline::Resource made = orvo::streamlineAllocate(desc, &device);
    ASSERT_NE(made.native, nullptr);
    EXPECT_EQ(made.type, desc->type);
    EXPECT_EQ(made.state, desc->state);
    // The native pointer leads to a NativeAllocation record, not to a bare Vulkan handle, so it is
    // cast before its members can be read. The record is read before the release, after which the
    // pointer is gone.
    const auto* allocation = static_cast<const streamline::NativeAllocation*>(made.native);
    EXPECT_NE(allocation->memory, VK_NULL_HANDLE);
    // Works in both directions: the buffer request must fill the buffer handle, and the image
    // request must leave it null.
    EXPECT_EQ(allocation->buffer != VK_NULL_HANDLE, desc == &buffer);
    orvo::streamlineRelease(&made, &device);
    // Release clears the caller's pointer, so the same Resource cannot lead to a freed allocation
    // afterwards.
    EXPECT_EQ(made.native, nullptr);
  }

  // Without a device nothing is made and the failure is logged; releasing nothing is fine.
  LogCapture log;
  streamline::Resource none = orvo::streamlineAllocate(&buffer, nullptr);
  EXPECT_EQ(none.native, nullptr);
  EXPECT_EQ(log.lines(orvo::LOG_ERROR), std::vector<std::string>{"Failed to create resource in SL allocation callback"});
  // Two different empty cases: a Resource whose native pointer is null, then no Resource at all.
  orvo::streamlineRelease(&none, &device);
  orvo::streamlineRelease(nullptr, &device);
}

TEST(KvtoolRenderUpscaler, ReportsTheRuntimeAndTheVendor) {
  // The vendor is passed in, so the outcome does not depend on the graphics card of the machine
  // running the test. A runtime that does not start is a reported state, not an error, hence exit
  // code 0.
  kvtest::ToolResult named = kvtest::runKvtool({"render", "upscaler", "--vendor", "0x1414"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.lastLine(), "streamline=0 dlss=0 vendor=Unknown");
  EXPECT_NE(named.err.find("Streamline SDK failed to initialize; DLSS will be disabled"), std::string::npos)
      << named.err;
  EXPECT_EQ(named.out.find("Streamline SDK"), std::string::npos) << "log lines belong on standard error";

  // Ids are accepted in decimal as well as in hexadecimal; 4318 equals 0x10DE.
  EXPECT_EQ(kvtest::runKvtool({"render", "upscaler", "--vendor", "4318"}).lastLine(),
            "streamline=0 dlss=0 vendor=NVIDIA");
  kvtest::ToolResult bad = kvtest::runKvtool({"render", "upscaler", "--vendor", "nvidia"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("bad vendor id"), std::string::npos) << bad.err;
}

}  // namespace
