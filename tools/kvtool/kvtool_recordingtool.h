// The recording viewport tool of the test verbs (vp tool, gui run's TEST tool): it hands the name
// of every toolbar and activation call it gets to a sink ("setActive:1", "bindTypeSettings" ...),
// then does what the base tool does. Verbs that log more calls derive from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scene/vptool.h"

namespace kvtool {

class RecordingTool : public orvo::VPTool {
 public:
  using Sink = std::function<void(const char* p_call)>;
  RecordingTool(std::string p_name, uint32_t p_code, Sink p_sink)
      : name(std::move(p_name)), m_code(p_code), m_sink(std::move(p_sink)) {}
  uint32_t getTypeCode() const override { return m_code; }
  const char* getName() const override { return name.c_str(); }
  void bindTypeSettings() override;
  void placeToolSettings(orvo::AutoWindow&) override;
  void placeToolbarOptions(orvo::AutoWindow&) override;
  void setActive(bool p_on) override;
  void setResumed(bool p_on) override;

  std::string name;

 protected:
  void note(const char* p_call) {
    if (m_sink) m_sink(p_call);
  }

 private:
  uint32_t m_code;
  Sink m_sink;
};

// A four-letter tool code as the test verbs take it ("MOVE"); false for any other length.
bool parseToolCode(const std::string& p_text, uint32_t& r_code);

}  // namespace kvtool
