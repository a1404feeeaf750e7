/*
 * Reports each overridden call to the sink before passing it on to VPTool, except for the two
 * placing calls, which end with the report.
 */
#include "kvtool_recordingtool.h"

namespace kvtool {

void RecordingTool::bindTypeSettings() {
  note("bindTypeSettings");
  VPTool::bindTypeSettings();
}

void RecordingTool::placeToolSettings(orvo::AutoWindow&) { note("placeToolSettings"); }

void RecordingTool::placeToolbarOptions(orvo::AutoWindow&) { note("placeToolbarOptions"); }

void RecordingTool::setActive(bool p_on) {
  note(p_on ? "setActive:1" : "setActive:0");
  VPTool::setActive(p_on);
}

void RecordingTool::setResumed(bool p_on) {
  note(p_on ? "setResumed:1" : "setResumed:0");
  VPTool::setResumed(p_on);
}

bool parseToolCode(const std::string& p_text, uint32_t& r_code) {
  if (p_text.size() != 4) return false;
  // The first character lands in the top byte: "MOVE" gives 0x4D4F5645. The uint8_t casts keep
  // characters above 127 from spreading their sign bit.
  r_code = uint32_t(uint8_t(p_text[0])) << 24 | uint32_t(uint8_t(p_text[1])) << 16 | uint32_t(uint8_t(p_text[2])) << 8 |
           uint32_t(uint8_t(p_text[3]));
  return true;
}

}  // namespace kvtool
