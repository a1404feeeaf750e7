// Shared by the material tests: a GPU test that starts and ends with an empty resource cache
// and event queue, materials made from text, and a recorder of the parameters a binding sets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "gpufixture.h"
#include "material/materialresource.h"
#include "cpr/render.h"
#include "resourcetestutil.h"

namespace mattest {

class MaterialTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::releaseAllResources();
    orvo::discardEvents();
  }
  void TearDown() override {
    orvo::discardEvents();
    cpr::Render::setShader(nullptr);
    orvo::releaseAllResources();
    EXPECT_TRUE(callback.reports.empty()) << (callback.reports.empty() ? "" : callback.reports[0].message);
    GpuTest::TearDown();
  }

  static orvo::SmartReference<orvo::MaterialResource> material(const std::string& p_text, bool* r_read = nullptr) {
    auto result = orvo::makeReference<orvo::MaterialResource>();
    const bool read = result->fromString(p_text.c_str());
    if (r_read) *r_read = read;
    return result;
  }
};

// Every by-name parameter setting, in order, with its values (floats and ints alike as floats).
class ParameterRecorder : public cpr::ParameterObserver {
 public:
  ParameterRecorder() { cpr::Render::setParameterObserver(this); }
  ~ParameterRecorder() override { cpr::Render::setParameterObserver(nullptr); }

  void parameterSet(const cpr::ParameterSetting& p_setting) override {
    static const uint32_t kWidths[] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 16, 16, 16, 0, 0, 0};
    Entry entry;
    entry.kind = p_setting.kind;
    entry.object = p_setting.object;
    for (uint32_t i = 0; i < kWidths[p_setting.kind] * p_setting.count; ++i)
      entry.values.push_back(p_setting.floats ? p_setting.floats[i] : float(p_setting.ints[i]));
    order.push_back(p_setting.name);
    entries[p_setting.name] = entry;
  }

  struct Entry {
    cpr::ParameterSetting::Kind kind = cpr::ParameterSetting::FLOAT;
    std::vector<float> values;
    const void* object = nullptr;
  };
  bool has(const std::string& p_name) const { return entries.count(p_name) != 0; }
  const std::vector<float>& values(const std::string& p_name) const { return entries.at(p_name).values; }

  std::vector<std::string> order;
  std::map<std::string, Entry> entries;
};

}  // namespace mattest
