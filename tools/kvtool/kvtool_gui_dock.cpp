// kvtool gui dock LAYOUT.json [--scale S] [--window NAME:MINW:MINH[:PREFW:PREFH[:FLAGS]]]... [OP]...
// Builds a dock the way layout builders do from a frame record of the workspace format (main
// frame kind: "width", "height", "columns" -> "rows" -> "stacks" with "windows" [{"id",
// "visible"}], "active", "auto", "collapsed", "expandW", "expandH", "collapsedH",
// "collapsedV", "visible"): a WindowDock at scale S over (0, 0)-(width, height), addColumn per
// column, rows and stacks placed at their rectangles, plain windows (64 x 64 minimum unless
// --window says otherwise; FLAGS: m clears movable, d dockable, f fixed, c hideOnClose, p sets
// pinned), rebuildRowDividers, each row's buildSeparators, rebuildSeparators. The dock's resize
// requests are recorded and answered as the GUI root answers them (a resize to the current
// size plus the request, relayout on, edge flags 0).
// Operations: resize:W:H[:EDGES], rowdivider:C:I:DY, stacksep:C:R:I:DX, scale:S,
// minwidth:EDGES (prints minWidth=W); colsep:I:DX (column separator I dragged by DX),
// collapse:C, expand:C, close:C, hidecol:C (column C's collapse, expand, close and hide
// callbacks), show:NAME, hide:NAME (the dock's showWindow / hideWindow), rowcollapse:C:R,
// rowexpand:C:R (the row's collapse and expand requests), handle:I:0|1 (separator I's handle
// entered or left; a pass of animation follows), hover:X:Y:FILE and drop:X:Y:FILE (another
// frame's dock built from FILE dragged over this one at root point X, Y; prints hover= or
// drop=true|false, and that dock afterwards as dragged=JSON before the layout). Indices are
// list order. Output: layout=JSON, then capture=JSON.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "gui/fontsheets.h"
#include "gui/windowdock.h"
#include "kvtool_gpusession.h"
#include "kvtool_gui.h"
#include "kvtool_gui_docklayout.h"
#include "kvtool_guitarget.h"

namespace {

using orvo::SmartReference;

// Nine significant digits are enough for a float to read back as the same value, so two layouts
// that differ in the last bit also print differently. Whole numbers stay short: 64.0f prints as
// 64, while 0.1f prints as 0.100000001.
std::string num(float p_value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.9g", p_value);
  return buffer;
}

std::string rectJson(const orvo::GUIQuad& p_q) {
  return "[" + num(p_q.left()) + ", " + num(p_q.bottom()) + ", " + num(p_q.width()) + ", " + num(p_q.height()) + "]";
}

std::string boolJson(bool p_value) { return p_value ? "true" : "false"; }

// The whole object collapses to null when nothing is shown, so a stale rectangle or validity left
// in the fields never reaches the output. The dock, its columns and its rows all print their
// highlights through here.
std::string highlightJson(bool p_shown, bool p_valid, const orvo::GUIQuad& p_q) {
  if (!p_shown) return "null";
  return "{\"x\": " + num(p_q.left()) + ", \"y\": " + num(p_q.bottom()) + ", \"w\": " + num(p_q.width()) +
         ", \"h\": " + num(p_q.height()) + ", \"valid\": " + boolJson(p_valid) + "}";
}

// The default comes back only because value starts with it and getFloat is expected to leave it
// alone for a key it can't read.
float getNumber(const orvo::JSONNode& p_node, const char* p_key, float p_default = 0.0f) {
  float value = p_default;
  p_node.getFloat(p_key, value);
  return value;
}

bool getFlag(const orvo::JSONNode& p_node, const char* p_key, bool p_default) {
  bool value = p_default;
  p_node.getBool(p_key, value);
  return value;
}

// Records hold a corner and a size, but setRect takes two corners: x 10 with width 200 becomes 10
// and 210. Missing keys count as 0, so a record without a rectangle gives an empty quad at the
// origin.
orvo::GUIQuad rectOf(const orvo::JSONNode& p_node) {
  orvo::GUIQuad q;
  const float x = getNumber(p_node, "x"), y = getNumber(p_node, "y");
  q.setRect(x, y, x + getNumber(p_node, "width"), y + getNumber(p_node, "height"));
  return q;
}

// Appends to r_values and stops at the first part that is not a number, leaving the earlier ones
// in place, so callers pass an empty vector. Having no parts from p_from on is a success with
// nothing added, which is why callers check the count themselves.
bool parseFloats(const std::vector<std::string>& p_parts, size_t p_from, std::vector<float>& r_values) {
  for (size_t i = p_from; i < p_parts.size(); ++i) {
    float v = 0.0f;
    if (!kvtool::parseGuiFloat(p_parts[i], v)) return false;
    r_values.push_back(v);
  }
  return true;
}

// Runs a column, row, separator or window operation; false when p_op is none of them.
bool runColumnOp(orvo::WindowDock& r_dock, const std::string& p_op, std::string& r_problem) {
  // The result says whether the operation was recognised, not whether it worked. A bad index still
  // returns true with r_problem filled, and runOp hands that text on; false makes runOp try its
  // own operations.
  const std::vector<std::string> p = kvtool::splitAt(p_op, ':');
  // Handled ahead of the number parsing because the argument is a window name. A name with a colon
  // in it splits into more than two parts and does not match here.
  if (p.size() == 2 && (p[0] == "show" || p[0] == "hide")) {
    // Whether the dock held the window is not printed: the layout shows what happened.
    if (p[0] == "show") {
      r_dock.showWindow(p[1]);
    } else {
      r_dock.hideWindow(p[1]);
    }
    return true;
  }
  static const char* const kColumnOps[] = {"collapse", "expand", "close", "hidecol", "rowcollapse", "rowexpand", "colsep", "handle"};
  // Must come before the number checks: hover and drop carry a file name that would fail them.
  if (std::find(std::begin(kColumnOps), std::end(kColumnOps), p[0]) == std::end(kColumnOps)) return false;
  std::vector<float> v;
  // v[0] is the index for all the operations below and must not be negative, since converting a
  // negative float to an unsigned type is undefined. The values after it may be negative, as a
  // drag to the left is. A fraction is cut off, so 1.7 means index 1.
  if (!parseFloats(p, 1, v) || v.empty() || v[0] < 0.0f) {
    r_problem = "'" + p_op + "': numbers expected";
    return true;
  }
  const size_t index = static_cast<size_t>(v[0]);
  if (p[0] == "colsep" || p[0] == "handle") {
    if (v.size() != 2) {
      r_problem = "'" + p_op + "': " + p[0] + ":I:" + (p[0] == "colsep" ? "DX" : "0|1") + " expected";
    } else if (index >= r_dock.getSeparators().size()) {
      r_problem = "'" + p_op + "': no such separator";
    } else {
      orvo::DockSeparator* separator = r_dock.getSeparators()[index].get();
      if (p[0] == "colsep") {
        // The drag goes through the separator's own callback instead of moving its quad, so
        // whatever the callback does to the columns happens here too.
        separator->onDrag(separator, v[1]);
      } else if (!separator->getHandle()) {
        r_problem = "'" + p_op + "': the separator has no handle";
      } else {
        separator->getHandle()->setHovered(v[1] != 0.0f);
        // Runs over the whole dock, not just the handle, so that changes the hover causes
        // elsewhere in the tree are in the printed layout.
        orvo::Control::animateTree(&r_dock);
      }
    }
    return true;
  }
  orvo::WindowColumn* c = r_dock.columnAtIndex(static_cast<uint32_t>(index));
  if (!c) {
    r_problem = "'" + p_op + "': no such column";
    return true;
  }
  if (p[0] == "rowcollapse" || p[0] == "rowexpand") {
    // The row index counts within its column: rowcollapse:1:0 is the first row of the second
    // column. The size test comes first, so v[1] is read only when it exists.
    if (v.size() != 2 || v[1] < 0.0f || static_cast<size_t>(v[1]) >= c->getRows().size()) {
      r_problem = "'" + p_op + "': no such row";
    } else {
      orvo::WindowRow* row = c->getRows()[static_cast<size_t>(v[1])].get();
      if (p[0] == "rowcollapse") {
        row->onCollapseRequest();
      } else {
        row->onExpandRequest();
      }
    }
    return true;
  }
  if (v.size() != 1) {
    r_problem = "'" + p_op + "': " + p[0] + ":C expected";
    return true;
  }
  // Holds a reference for the length of the callback. Closing can make the dock let go of the
  // column, which could otherwise be destroyed while its own callback is still running.
  SmartReference<orvo::WindowColumn> keep(c);
  if (p[0] == "collapse") {
    c->onCollapse();
  } else if (p[0] == "expand") {
    c->onExpand();
  } else if (p[0] == "close") {
    c->onClose();
  } else {
    c->onHide();
  }
  return true;
}

// A dragged frame's dock for hover:X:Y:FILE and drop:X:Y:FILE, built from its record; the
// last one built is printed as "dragged=" before the layout.
struct DraggedDock {
  // Filled by runGuiDock with the same spec lookup as the main dock's builder, so --window options
  // also shape the windows of a dragged frame.
  std::function<orvo::SmartReference<orvo::Window>(const std::string&)> makeWindow;
  // The --scale value; a later scale operation changes the main dock only, not this.
  float scale = 1.0f;
  // Null until a hover or drop has run to its end, which is how runGuiDock knows whether there is
  // a dragged dock to print.
  SmartReference<orvo::WindowDock> dock;
};

// Each call loads the file and builds a new dock, so a hover followed by a drop of the same file
// works on two separate docks, the second untouched by the hover. Returns an error message, or an
// empty string when the operation ran, even if the dock refused the drop.
std::string runDropOp(orvo::WindowDock& r_dock, const std::vector<std::string>& p_parts, DraggedDock& r_dragged) {
  std::string file;
  // The operation was split at every colon, so a path containing colons has to be joined again:
  // the parts "C" and "/a.json" become "C:/a.json".
  for (size_t i = 3; i < p_parts.size(); ++i) file += (i > 3 ? ":" : "") + p_parts[i];
  float x = 0.0f, y = 0.0f;
  // The count is tested first, so the coordinates are read only when they are there.
  if (p_parts.size() < 4 || !kvtool::parseGuiFloat(p_parts[1], x) || !kvtool::parseGuiFloat(p_parts[2], y))
    return "'" + p_parts[0] + "' takes X:Y:FILE.json";
  orvo::JSONNode record = orvo::loadJSONFile(file.c_str());
  if (!record.isValid()) return "'" + file + "' is not a readable JSON layout";
  SmartReference<orvo::WindowDock> dragged(new orvo::WindowDock(r_dragged.scale));
  orvo::GUIQuad q;
  q.setRect(0, 0, getNumber(record, "width"), getNumber(record, "height"));
  dragged->setQuad(q);
  kvtool::DockBuilder builder(r_dragged.scale, r_dragged.makeWindow);
  if (!builder.build(*dragged, record)) return "'" + file + "' has no \"columns\" list";
  // Removes what an earlier hover left, so any highlight in the final layout belongs to the latest
  // hover or drop.
  r_dock.clearDropHighlights();
  // Rounds down on both sides of zero: -0.5 becomes -1, outside the dock's left edge, where a
  // plain cast would give 0, inside it.
  const int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
  const bool hover = p_parts[0] == "hover";
  const bool result = hover ? r_dock.hoverDrop(ix, iy, dragged.get()) : r_dock.dropAt(ix, iy, dragged.get());
  std::printf("%s=%s\n", p_parts[0].c_str(), result ? "true" : "false");
  // Stored after the call, replacing the dock of any earlier hover or drop. It is printed once all
  // operations are done, so it shows what the drop left in it.
  r_dragged.dock = dragged;
  return "";
}

// Runs one operation; an error message or empty.
std::string runOp(orvo::WindowDock& r_dock, const std::string& p_op, DraggedDock& r_dragged) {
  std::string problem;
  if (runColumnOp(r_dock, p_op, problem)) return problem;
  const std::vector<std::string> p = kvtool::splitAt(p_op, ':');
  // Has to come before parseFloats, which would reject the file name.
  if (p[0] == "hover" || p[0] == "drop") return runDropOp(r_dock, p, r_dragged);
  std::vector<float> v;
  if (!parseFloats(p, 1, v)) return "'" + p_op + "': numbers expected";
  auto column = [&r_dock](float p_index) { return r_dock.columnAtIndex(static_cast<uint32_t>(p_index)); };
  if (p[0] == "resize" && (v.size() == 2 || v.size() == 3)) {
    orvo::GUIQuad q;
    q.setRect(0, 0, v[0], v[1]);
    // Without the third value the edge flags are 0, the same as in the answer to the dock's own
    // resize requests.
    r_dock.resize(q, true, v.size() == 3 ? static_cast<int32_t>(v[2]) : 0);
  } else if (p[0] == "rowdivider" && v.size() == 3) {
    orvo::WindowColumn* c = column(v[0]);
    // The range is checked on the float, so a negative index never reaches the cast. With two
    // dividers 0 and 1 are valid, and 1.5 is taken as 1.
    if (!c || v[1] < 0 || v[1] >= static_cast<float>(c->getRowDividers().size())) return "'" + p_op + "': no such divider";
    c->onRowDividerDrag(c->getRowDividers()[static_cast<size_t>(v[1])].get(), v[2]);
  } else if (p[0] == "stacksep" && v.size() == 4) {
    orvo::WindowColumn* c = column(v[0]);
    if (!c || v[1] < 0 || v[1] >= static_cast<float>(c->getRows().size())) return "'" + p_op + "': no such row";
    orvo::WindowRow* row = c->getRows()[static_cast<size_t>(v[1])].get();
    // Separators are counted within the row found above, not across the column or the dock.
    if (v[2] < 0 || v[2] >= static_cast<float>(row->getSeparators().size())) return "'" + p_op + "': no such separator";
    row->onSeparatorDragged(row->getSeparators()[static_cast<size_t>(v[2])].get(), v[3]);
  } else if (p[0] == "scale" && v.size() == 1 && v[0] > 0.0f) {
    r_dock.setScale(v[0]);
  } else if (p[0] == "minwidth" && v.size() == 1) {
    // Printed at once, so it appears ahead of the layout and reflects the dock at this point in
    // the list of operations. It stays in the output even if a later operation fails.
    std::printf("minWidth=%s\n", num(r_dock.getMinWidth(static_cast<int32_t>(v[0]))).c_str());
  } else {
    // A known name also ends here when its values don't fit its branch: resize:100 has one number
    // too few, and scale:0 fails the test for a scale above 0.
    return "unknown operation '" + p_op + "'";
  }
  return "";
}

}  // namespace

namespace kvtool {

DockBuilder::DockBuilder(float p_scale, WindowFactory p_makeWindow)
    : m_scale(p_scale), m_makeWindow(std::move(p_makeWindow)) {}

// A name without a spec keeps whatever the Window constructor set. A spec overwrites all four
// sizes, so one given without PREFW:PREFH sets both preferred sizes to 0.
SmartReference<orvo::Window> DockBuilder::specWindow(const std::string& p_name,
                                                     const std::map<std::string, DockWindowSpec>& p_specs) {
  SmartReference<orvo::Window> window(new orvo::Window(p_name.c_str()));
  window->setName(p_name);
  auto spec = p_specs.find(p_name);
  if (spec != p_specs.end()) {
    window->setMinWidth(spec->second.minW);
    window->setMinHeight(spec->second.minH);
    window->setPreferredWidth(spec->second.prefW);
    window->setPreferredHeight(spec->second.prefH);
    // Letters may come in any order and may repeat; a letter that is not listed is ignored.
    for (char f : spec->second.flags) {
      if (f == 'm') window->movable = false;
      if (f == 'd') window->dockable = false;
      if (f == 'f') window->fixed = false;
      if (f == 'p') window->pinned = true;
      if (f == 'c') window->hideOnClose = false;
    }
  }
  return window;
}

// The order matters: the tab can be selected only once its window is in the stack, and hiding the
// windows first lets the active one be shown again afterwards.
SmartReference<orvo::WindowStack> DockBuilder::makeStack(const orvo::JSONNode& p_record) {
  SmartReference<orvo::WindowStack> stack(new orvo::WindowStack);
  stack->setAuto(getFlag(p_record, "auto", false));
  orvo::JSONNode windows = p_record.get("windows");
  // Names are gathered here and hidden after the loop, so hideWindow runs on the full stack and
  // not on one still being filled.
  std::vector<std::string> hiddenNames;
  for (int i = 0; i < windows.childCount(); ++i) {
    orvo::JSONNode entry = windows.child(i);
    std::string id;
    // "name" is the fallback for entries without an "id" string. An entry with neither is skipped,
    // since a window can't be looked up or selected without a name.
    if (!entry.getString("id", id)) entry.getString("name", id);
    if (id.empty()) continue;
    stack->addWindow(m_makeWindow(id));
    if (!getFlag(entry, "visible", true)) hiddenNames.push_back(id);
  }
  for (const std::string& name : hiddenNames) stack->hideWindow(name);
  std::string active;
  // A record may name an active window that has no tab in this stack. Then nothing is selected,
  // and visibility stays as addWindow and hideWindow left it.
  if (p_record.getString("active", active) && stack->tabBar->hasTab(active, true)) {
    stack->tabBar->selectTabByName(active);
    // Exactly the windows called active end up unhidden, so an active window listed with "visible"
    // false is shown after all.
    for (const SmartReference<orvo::Window>& w : stack->getWindows()) w->setHidden(w->getName() != active);
  }
  stack->setQuad(rectOf(p_record));
  stack->setCollapsedFlags(getFlag(p_record, "collapsedH", false), getFlag(p_record, "collapsedV", false));
  stack->setExpandH(getNumber(p_record, "expandH"));
  if (!getFlag(p_record, "visible", true)) stack->setHidden(true);
  return stack;
}

// The list is checked before r_dock is touched, so a false result leaves the dock unchanged. An
// empty list is valid and gives a dock without columns. The dock should have its quad already;
// both callers set it first.
bool DockBuilder::build(orvo::WindowDock& r_dock, const orvo::JSONNode& p_frame) {
  orvo::JSONNode columns = p_frame.get("columns");
  if (!columns.isArray()) return false;
  // Collapsing waits until every column is in place, because the side depends on the auto column,
  // which may come later in the list. The bare pointers rely on the dock holding each column after
  // the loop's own reference is gone.
  std::vector<std::pair<orvo::WindowColumn*, const orvo::JSONNode>> collapsedColumns;
  for (int c = 0; c < columns.childCount(); ++c) {
    orvo::JSONNode record = columns.child(c);
    SmartReference<orvo::WindowColumn> column(new orvo::WindowColumn(m_scale));
    r_dock.addColumn(column, getNumber(record, "x"), getNumber(record, "width"));
    orvo::JSONNode rows = record.get("rows");
    for (int r = 0; r < rows.childCount(); ++r) {
      orvo::JSONNode rowRecord = rows.child(r);
      SmartReference<orvo::WindowRow> row(new orvo::WindowRow(m_scale));
      row->setQuad(rectOf(rowRecord));
      orvo::JSONNode stacks = rowRecord.get("stacks");
      for (int s = 0; s < stacks.childCount(); ++s) row->addStack(makeStack(stacks.child(s)));
      if (getFlag(rowRecord, "collapsed", false)) row->collapseStacks();
      // Comes after collapseStacks so that the recorded height is the one that stays, whatever
      // collapsing stored.
      row->setExpandH(getNumber(rowRecord, "expandH"));
      if (!getFlag(rowRecord, "visible", true)) row->setHidden(true);
      column->addRow(row);
    }
    // Needs all rows of the column, so it follows the row loop; the same goes for the separators,
    // which need each row's stacks.
    column->rebuildRowDividers();
    for (const SmartReference<orvo::WindowRow>& row : column->getRows()) row->buildSeparators();
    if (!getFlag(record, "visible", true)) column->setHidden(true);
    if (getFlag(record, "collapsed", false)) collapsedColumns.push_back({column.get(), record});
  }
  r_dock.rebuildSeparators();
  orvo::WindowColumn* autoColumn = r_dock.autoColumn();
  for (auto& [column, record] : collapsedColumns) {
    const float x = column->getQuad().left();
    // True for a column at the left edge or left of the auto column. With the auto column at 200,
    // a column at 0 passes true and one at 900 false; with no auto column only the edge test
    // counts, so 50 gives false. Positions are read afresh on each pass, which takes in any shift
    // from an earlier collapse.
    column->collapse(x <= 3.0f || (autoColumn && x < autoColumn->getQuad().left()));
    // Written after collapse so that the record's width wins; a record without "expandW" sets it
    // to 0.
    column->setExpandWidth(getNumber(record, "expandW"));
  }
  return true;
}

// Mixes two sources: the window names come from the captured record, while "shown" is the first
// live window that is not hidden, or null when all are hidden.
static std::string stackJson(const orvo::WindowStack& p_stack) {
  orvo::StackLayout record;
  p_stack.captureLayout(record);
  std::string windows = "[";
  for (size_t i = 0; i < record.windows.size(); ++i) windows += (i ? ", " : "") + kvtool::guiJsonString(record.windows[i].name);
  windows += "]";
  std::string shown = "null";
  for (const SmartReference<orvo::Window>& w : p_stack.getWindows())
    if (!w->isHidden()) {
      shown = kvtool::guiJsonString(w->getName());
      break;
    }
  const orvo::GUIQuad& q = p_stack.getQuad();
  return "{\"x\": " + num(q.left()) + ", \"y\": " + num(q.bottom()) + ", \"w\": " + num(q.width()) + ", \"h\": " +
         num(q.height()) + ", \"visible\": " + boolJson(!p_stack.isHidden()) + ", \"compact\": " +
         boolJson(p_stack.isCompact()) + ", \"collapsed\": " + boolJson(p_stack.isCollapsed()) + ", \"auto\": " +
         boolJson(p_stack.isAuto()) + ", \"tabbar\": " + boolJson(!p_stack.tabBar->isHidden()) + ", \"undock\": " +
         boolJson(!p_stack.undockButton->isHidden()) + ", \"hover\": " +
         (p_stack.isDropHover() ? "{\"valid\": " + boolJson(p_stack.isDropValid()) + "}" : std::string("null")) +
         ", \"windows\": " + windows + ", \"shown\": " + shown + "}";
}

// Each request is a width change, a height change and the grow-left flag stored as 1 or 0, which
// is turned back into a boolean here. The minimum sizes are asked for with edge flags 0; the
// minwidth operation is the way to get other edges.
std::string dockLayoutJson(orvo::WindowDock& r_dock, const std::vector<std::array<float, 3>>& p_requests) {
  std::string out = "{\"width\": " + num(r_dock.getQuad().width()) + ", \"height\": " + num(r_dock.getQuad().height()) +
                    ", \"minWidth\": " + num(r_dock.getMinWidth(0)) + ", \"minHeight\": " + num(r_dock.getMinHeight(0)) +
                    ", \"separators\": [";
  for (size_t i = 0; i < r_dock.getSeparators().size(); ++i)
    out += (i ? ", " : "") + rectJson(r_dock.getSeparators()[i]->getQuad());
  out += "], \"resizeRequests\": [";
  for (size_t i = 0; i < p_requests.size(); ++i)
    out += (i ? ", " : "") + std::string("[") + num(p_requests[i][0]) + ", " + num(p_requests[i][1]) + ", " +
           boolJson(p_requests[i][2] != 0.0f) + "]";
  out += "], \"highlight\": " + highlightJson(r_dock.dropHighlightShown, r_dock.dropHighlightValid, r_dock.dropHighlight);
  out += ", \"columns\": [";
  for (size_t c = 0; c < r_dock.getColumns().size(); ++c) {
    orvo::WindowColumn& column = *r_dock.getColumns()[c];
    const orvo::GUIQuad& q = column.getQuad();
    // Has three outcomes: null for no button, otherwise the side as a JSON string, whose quotes
    // are part of the literals.
    std::string collapseButton = "null";
    if (column.isCollapseButtonShown()) collapseButton = column.isCollapseButtonAtRight() ? "\"right\"" : "\"left\"";
    // The std::string is needed because two character pointers can't be added; the separator has
    // to be joined to a string object.
    out += (c ? ", " : "") + std::string("{\"x\": ") + num(q.left()) + ", \"y\": " + num(q.bottom()) + ", \"w\": " +
           num(q.width()) + ", \"h\": " + num(q.height()) + ", \"visible\": " + boolJson(!column.isHidden()) +
           ", \"collapsed\": " + boolJson(column.isCollapsed()) + ", \"collapseButton\": " + collapseButton +
           ", \"expandButton\": " + boolJson(!column.expandButton->isHidden()) + ", \"highlight\": " +
           highlightJson(column.dropHighlightShown, column.dropHighlightValid, column.dropHighlight) + ", \"dividers\": [";
    for (size_t i = 0; i < column.getRowDividers().size(); ++i)
      out += (i ? ", " : "") + rectJson(column.getRowDividers()[i]->getQuad());
    out += "], \"rows\": [";
    for (size_t r = 0; r < column.getRows().size(); ++r) {
      orvo::WindowRow& row = *column.getRows()[r];
      const orvo::GUIQuad& rq = row.getQuad();
      out += (r ? ", " : "") + std::string("{\"x\": ") + num(rq.left()) + ", \"y\": " + num(rq.bottom()) + ", \"w\": " +
             num(rq.width()) + ", \"h\": " + num(rq.height()) + ", \"visible\": " + boolJson(!row.isHidden()) +
             ", \"collapsed\": " + boolJson(row.isCollapsed()) + ", \"highlight\": " +
             highlightJson(row.dropHover, row.dropValid, row.dropQuad) + ", \"separators\": [";
      for (size_t i = 0; i < row.getSeparators().size(); ++i)
        out += (i ? ", " : "") + rectJson(row.getSeparators()[i]->getQuad());
      out += "], \"stacks\": [";
      for (size_t s = 0; s < row.getStacks().size(); ++s) out += (s ? ", " : "") + stackJson(*row.getStacks()[s]);
      out += "]}";
    }
    out += "]}";
  }
  return out + "]}";
}

// Uses the same key names that DockBuilder reads, so the printed array can stand as the "columns"
// list of a layout file. The frame's width and height are not in it.
std::string dockCaptureJson(const orvo::WindowDock& p_dock) {
  std::vector<orvo::ColumnLayout> columns;
  p_dock.captureLayout(columns);
  // The captured positions and sizes are integers, so fractions visible in the layout output do
  // not appear here.
  auto common = [](int32_t x, int32_t y, int32_t w, int32_t h, bool visible) {
    return "\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + ", \"width\": " + std::to_string(w) +
           ", \"height\": " + std::to_string(h) + ", \"visible\": " + boolJson(visible);
  };
  std::string out = "[";
  for (size_t c = 0; c < columns.size(); ++c) {
    const orvo::ColumnLayout& col = columns[c];
    out += (c ? ", {" : "{") + common(col.x, col.y, col.width, col.height, col.visible) + ", \"collapsed\": " +
           boolJson(col.collapsed) + ", \"expandW\": " + std::to_string(col.expandW) + ", \"rows\": [";
    for (size_t r = 0; r < col.rows.size(); ++r) {
      const orvo::RowLayout& row = col.rows[r];
      out += (r ? ", {" : "{") + common(row.x, row.y, row.width, row.height, row.visible) + ", \"collapsed\": " +
             boolJson(row.collapsed) + ", \"expandH\": " + std::to_string(row.expandH) + ", \"stacks\": [";
      for (size_t s = 0; s < row.stacks.size(); ++s) {
        const orvo::StackLayout& st = row.stacks[s];
        out += (s ? ", {" : "{") + common(st.x, st.y, st.width, st.height, st.visible) + ", \"collapsedH\": " +
               boolJson(st.collapsedH) + ", \"collapsedV\": " + boolJson(st.collapsedV) + ", \"expandH\": " +
               std::to_string(st.expandH) + ", \"auto\": " + boolJson(st.isAuto) + ", \"active\": " +
               kvtool::guiJsonString(st.active) + ", \"windows\": [";
        for (size_t w = 0; w < st.windows.size(); ++w)
          out += (w ? ", " : "") + std::string("{\"id\": ") + kvtool::guiJsonString(st.windows[w].name) +
                 ", \"visible\": " + boolJson(st.windows[w].visible) + "}";
        out += "]}";
      }
      out += "]}";
    }
    out += "]}";
  }
  return out + "]";
}


// Arguments and the layout file are checked before the GPU session opens, so a typing mistake
// fails without needing a device. The results are then built as strings inside a block and printed
// only after the session has closed without errors.
int runGuiDock(const Args& p_args) {
  if (p_args.size() < 2) return fail("gui: usage: kvtool gui dock LAYOUT.json [--scale S] [--window NAME:MINW:MINH[:PREFW:PREFH[:FLAGS]]]... [OP]...");
  float scale = 1.0f;
  std::map<std::string, DockWindowSpec> specs;
  std::vector<std::string> ops;
  for (size_t i = 2; i < p_args.size(); ++i) {
    // An option in last place has no value and fails this test; it lands in ops and is later
    // reported as an unknown operation.
    if (p_args[i] == "--scale" && i + 1 < p_args.size()) {
      // Written as a negated comparison so that a NaN is refused as well.
      if (!parseGuiFloat(p_args[++i], scale) || !(scale > 0.0f)) return fail("gui: dock: --scale takes a number above 0");
    } else if (p_args[i] == "--window" && i + 1 < p_args.size()) {
      const std::vector<std::string> parts = kvtool::splitAt(p_args[++i], ':');
      DockWindowSpec spec;
      std::vector<float> v;
      // Covers the name and at most four numbers, keeping the flags away from the number parser.
      // A:100:50:200:80:mp has six parts: v becomes 100, 50, 200, 80 and "mp" goes to flags. Four
      // parts are refused, as a preferred width needs its height.
      const size_t numbers = std::min<size_t>(parts.size(), 5);
      if (parts.size() < 3 || parts.size() == 4 || parts.size() > 6 ||
          !parseFloats(std::vector<std::string>(parts.begin(), parts.begin() + static_cast<long>(numbers)), 1, v))
        return fail("gui: dock: --window NAME:MINW:MINH[:PREFW:PREFH[:FLAGS]]");
      spec.minW = v[0];
      spec.minH = v[1];
      if (v.size() >= 4) {
        spec.prefW = v[2];
        spec.prefH = v[3];
      }
      if (parts.size() == 6) spec.flags = parts[5];
      // A second --window for the same name replaces the first one whole, flags and preferred
      // sizes included.
      specs[parts[0]] = spec;
    } else if (p_args[i] != "--validate") {
      // Anything else is kept as an operation unchecked; mistakes in it surface when runOp gets to
      // it.
      ops.push_back(p_args[i]);
    }
  }
  orvo::JSONNode frame = orvo::loadJSONFile(p_args[1].c_str());
  if (!frame.isValid()) return fail("gui: dock: '" + p_args[1] + "' is not a readable JSON layout");

  GpuSession session(p_args);
  if (!session.isOpen()) return fail("gui: dock: no usable Vulkan device");
  // These outlive the block below. Every dock is released at the block's end, before the font
  // sheets and the session go, and only the text remains.
  std::string problem, layout, capture, draggedLayout;
  {
    SmartReference<orvo::WindowDock> dock(new orvo::WindowDock(scale));
    orvo::GUIQuad q;
    q.setRect(0, 0, getNumber(frame, "width"), getNumber(frame, "height"));
    dock->setQuad(q);
    std::vector<std::array<float, 3>> requests;
    // The handler captures a bare pointer because a counted reference stored inside the dock would
    // keep the dock alive through itself.
    orvo::WindowDock* raw = dock.get();
    // Records the request first, then grants it in full: an 800 x 600 dock asking for (50, 0)
    // becomes 850 x 600. This can run during building and during any operation, so the list covers
    // both.
    dock->onResizeRequest.set([raw, &requests](float p_dx, float p_dy, bool p_growLeft) {
      requests.push_back({p_dx, p_dy, p_growLeft ? 1.0f : 0.0f});
      orvo::GUIQuad r;
      r.setRect(0, 0, raw->getQuad().width() + p_dx, raw->getQuad().height() + p_dy);
      raw->resize(r, true, 0);
    });
    DockBuilder builder(scale, [&specs](const std::string& p_name) { return DockBuilder::specWindow(p_name, specs); });
    if (!builder.build(*dock, frame)) problem = "the layout has no \"columns\" list";
    DraggedDock dragged;
    dragged.scale = scale;
    dragged.makeWindow = [&specs](const std::string& p_name) { return DockBuilder::specWindow(p_name, specs); };
    // Stops at the first problem, including one from the build, and the later operations are not
    // run.
    for (size_t i = 0; problem.empty() && i < ops.size(); ++i) problem = runOp(*dock, ops[i], dragged);
    if (problem.empty() && dragged.dock) {
      // The dragged dock is given no resize handler, so its request list is always printed empty.
      const std::vector<std::array<float, 3>> none;
      draggedLayout = dockLayoutJson(*dragged.dock, none);
    }
    if (problem.empty()) {
      layout = dockLayoutJson(*dock, requests);
      capture = dockCaptureJson(*dock);
    }
    // The handler refers to requests, which is declared after the dock and so destroyed before it.
    // Without the reset, a request made while the dock is torn down would write to a dead vector.
    dock->onResizeRequest.reset();
  }
  // The comma fixes the order: cached font sheets are released first, while the session is still
  // open, and only the result of close is tested. A device error is reported in preference to a
  // problem from the operations.
  if (!(orvo::clearFontSheetCache(), session.close())) return fail("gui: dock: the GPU device reported errors");
  if (!problem.empty()) return fail("gui: dock: " + problem);
  // Reached only on success, though lines printed by minwidth, hover and drop are already out by
  // then.
  if (!draggedLayout.empty()) std::printf("dragged=%s\n", draggedLayout.c_str());
  std::printf("layout=%s\ncapture=%s\n", layout.c_str(), capture.c_str());
  return 0;
}

}  // namespace kvtool
