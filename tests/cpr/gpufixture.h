// One Vulkan device for the whole test program, created under the Khronos validation layer
// with synchronization checks; every GPU test fails when the layer reports anything.
// Reports of the library are captured so that tests can assert their ids and texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpr/error.h"
#include "cpr/render.h"
#include "vulkandevice/vulkandevice.h"

namespace cprtest {

struct Report {
  cpr::ErrorId id;
  std::string message;
  std::string function;
  std::string file;
};

class CaptureCallback : public cpr::Callback {
 public:
  void error(const cpr::ErrorReport& p_report) override {
    reports.push_back({p_report.id, p_report.message, p_report.function, p_report.file});
  }
  void onResourceReleased(cpr::ResourceHandle p_resource) override { released.push_back(p_resource); }
  void onOutOfMemory() override { ++outOfMemory; }
  void onFatalError() override { ++fatal; }

  std::vector<cpr::ErrorId> ids() const {
    std::vector<cpr::ErrorId> result;
    for (const Report& report : reports) result.push_back(report.id);
    return result;
  }

  std::vector<Report> reports;
  std::vector<cpr::ResourceHandle> released;
  int outOfMemory = 0;
  int fatal = 0;
};

// The device shared by all tests of the program.
platform::VulkanDevice& sharedDevice();

// Base of every GPU test: captures reports and checks the validation layer stayed silent.
class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CaptureCallback callback;
};

}  // namespace cprtest
