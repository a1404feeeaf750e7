// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Fuzz target of the dock layouts: the input is a frame record of the workspace format, read as
// the program reads a saved layout (from a file of this process's own) and built into a dock
// of plain windows, whose layout is then computed and captured again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/json.h"
#include "fuzzdevice.h"
#include "fuzzsupport.h"
#include "gui/windowdock.h"
#include "kvtool_gui_docklayout.h"

// The kvtool helpers that the dock verb, compiled in with the layout builder, calls; the
// target never runs the verb.
namespace kvtool {
int fail(const std::string&) { return 1; }
bool parseDouble(const std::string&, double&) { return false; }
}  // namespace kvtool

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvfuzz::quietLog();
  kvfuzz::openDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  static const kvfuzz::InputFile input("dock.json");
  if (!input.write(p_data, p_size)) return 0;
  orvo::JSONNode frame = orvo::loadJSONFile(input.path());
  input.remove();
  if (!frame.isValid()) return 0;
  orvo::SmartReference<orvo::WindowDock> dock(new orvo::WindowDock(1.0f));
  orvo::GUIQuad quad;
  quad.setRect(0, 0, 1200, 800);
  dock->setQuad(quad);
  kvtool::DockBuilder builder(1.0f, [](const std::string& p_name) { return kvtool::DockBuilder::specWindow(p_name, {}); });
  if (builder.build(*dock, frame)) {
    kvtool::dockLayoutJson(*dock, {});
    kvtool::dockCaptureJson(*dock);
  }
  return 0;
}
