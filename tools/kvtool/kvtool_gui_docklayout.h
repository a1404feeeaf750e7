// Docks built from workspace frame records and printed as JSON, shared by kvtool gui dock and
// the script runner: the builder lays columns, rows and stacks out as layout builders do, with
// the windows its factory gives for each window id; the printers give the "layout=" and
// "capture=" forms.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "gui/windowdock.h"

namespace kvtool {

struct DockWindowSpec {
  float minW = 64, minH = 64, prefW = 0, prefH = 0;
  std::string flags;  // m clears movable, d dockable, f fixed, c hideOnClose; p sets pinned
};

class DockBuilder {
 public:
  using WindowFactory = std::function<orvo::SmartReference<orvo::Window>(const std::string&)>;

  DockBuilder(float p_scale, WindowFactory p_makeWindow);
  // A plain window sized and flagged by its spec (64 x 64 minimum without one).
  static orvo::SmartReference<orvo::Window> specWindow(const std::string& p_name,
                                                       const std::map<std::string, DockWindowSpec>& p_specs);
  orvo::SmartReference<orvo::WindowStack> makeStack(const orvo::JSONNode& p_record);
  // False when the record has no "columns" list.
  bool build(orvo::WindowDock& r_dock, const orvo::JSONNode& p_frame);

 private:
  float m_scale;
  WindowFactory m_makeWindow;
};

std::string dockLayoutJson(orvo::WindowDock& r_dock, const std::vector<std::array<float, 3>>& p_requests);
std::string dockCaptureJson(const orvo::WindowDock& p_dock);

}  // namespace kvtool
