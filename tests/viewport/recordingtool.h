// A viewport tool that journals its calls ("NAME.call[:arg]") and otherwise behaves as the base.
#pragma once

#include <string>
#include <vector>

#include "scene/vptool.h"

namespace vptest {

// Appends an entry to a caller-owned journal for the calls it records, so several tools sharing
// one vector leave a single, ordered trace. Activation, resuming and settings binding are noted
// first and then passed to the base; mouse, key and layout calls are noted and go no further. Type
// code, name and cursor queries leave no entry.
class RecordingTool : public orvo::VPTool {
 public:
  RecordingTool(std::vector<std::string>& r_journal, std::string p_name, uint32_t p_code, bool* r_destroyed = nullptr)
      : m_journal(r_journal), m_name(std::move(p_name)), m_code(p_code), m_destroyed(r_destroyed) {}
  ~RecordingTool() override {
    // Lets a test see when the last reference went, without touching the freed tool; the flag is
    // optional.
    if (m_destroyed) *m_destroyed = true;
  }
  uint32_t getTypeCode() const override { return m_code; }
  const char* getName() const override { return m_name.c_str(); }
  void bindTypeSettings() override {
    note("bindTypeSettings");
    VPTool::bindTypeSettings();
  }
  void setActive(bool p_on) override {
    note(p_on ? "setActive:1" : "setActive:0");
    VPTool::setActive(p_on);
  }
  void setResumed(bool p_on) override {
    note(p_on ? "setResumed:1" : "setResumed:0");
    VPTool::setResumed(p_on);
  }
  bool mouseDown(const orvo::ToolInput&) override {
    note("mouseDown");
    return acceptPress;
  }
  void mouseUp(const orvo::ToolInput&) override { note("mouseUp"); }
  void mouseDrag(const orvo::ToolInput&) override { note("mouseDrag"); }
  void mouseMove(const orvo::ToolInput&) override { note("mouseMove"); }
  bool keyDown(const orvo::Input&) override {
    note("keyDown");
    return true;
  }
  int32_t getCursor(orvo::Viewport*, float, float) override { return 2; }
  void placeToolSettings(orvo::AutoWindow&) override { note("placeToolSettings"); }
  void placeToolbarOptions(orvo::AutoWindow&) override { note("placeToolbarOptions"); }

  // Returned by mouseDown; public, so a test can switch it between presses.
  bool acceptPress = false;

 private:
  void note(const char* p_call) { m_journal.push_back(m_name + "." + p_call); }
  // Held by reference, so the vector must outlive the tool.
  std::vector<std::string>& m_journal;
  std::string m_name;
  uint32_t m_code;
  bool* m_destroyed;
};

}  // namespace vptest
