// Records every by-name parameter setting the GPU library is given while it lives: by name, the
// setting's kind, its object and its floats or ints (as floats).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cpr/render.h"

namespace cprtest {

class ParameterRecorder : public cpr::ParameterObserver {
 public:
  struct Entry {
    cpr::ParameterSetting::Kind kind = cpr::ParameterSetting::FLOAT;
    std::vector<float> values;
    const void* object = nullptr;
  };

  ParameterRecorder() { cpr::Render::setParameterObserver(this); }
  ~ParameterRecorder() override { cpr::Render::setParameterObserver(nullptr); }
  ParameterRecorder(const ParameterRecorder&) = delete;
  ParameterRecorder& operator=(const ParameterRecorder&) = delete;

  void parameterSet(const cpr::ParameterSetting& p_setting) override {
    Entry& entry = entries[p_setting.name];
    entry.kind = p_setting.kind;
    entry.object = p_setting.object;
    entry.values.clear();
    if (!p_setting.floats && !p_setting.ints) return;
    const uint32_t width = p_setting.kind == cpr::ParameterSetting::VEC2_ARRAY ? 2 : 1;
    for (uint32_t i = 0; i < width * p_setting.count; ++i)
      entry.values.push_back(p_setting.floats ? p_setting.floats[i] : float(p_setting.ints[i]));
  }

  std::map<std::string, Entry> entries;
};

}  // namespace cprtest
