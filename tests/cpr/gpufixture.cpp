/*
 * Creates the program's Vulkan device before the first test and destroys it after the last,
 * checking for validation messages again at shutdown. In between, each test zeroes the message
 * count and installs its callback. Teardown finishes the GPU work first, as messages arriving
 * later would miss the check.
 */
#include "gpufixture.h"

namespace cprtest {

namespace {

platform::VulkanDevice g_device;

class GpuEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::VulkanDeviceOptions options;
    options.validation = true;
    ASSERT_TRUE(platform::createGraphicsDevice(options, g_device)) << "no Vulkan device with validation";
  }
  void TearDown() override {
    platform::destroyGraphicsDevice(g_device);
    EXPECT_EQ(platform::validationMessageCount(), 0u) << "validation messages at shutdown";
  }
};

// GoogleTest takes ownership of the environment and deletes it; initialising this constant
// registers it before main runs.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

}  // namespace

platform::VulkanDevice& sharedDevice() { return g_device; }

void GpuTest::SetUp() {
  ASSERT_TRUE(cpr::Render::isInitialized());
  platform::resetValidationMessageCount();
  cpr::setCallback(&callback);
}

void GpuTest::TearDown() {
  // Everything recorded by the test reaches the GPU before the layer is asked.
  cpr::Render::finish(0);
  cpr::setCallback(nullptr);
  EXPECT_EQ(platform::validationMessageCount(), 0u) << "the validation layer reported messages (see stderr)";
}

}  // namespace cprtest
