// kvtool gui run: the outline tree control over a tree of the script.
//   add outline NAME SPEC   an outline over the tree SPEC: LABEL[#COUNT][!FLAGS][(CHILD,...)];
//                           flags s selected, c collapsed, h not visible, l locked, f fixed,
//                           k keepParent, n noDropInto, d dimmed. Events move:ITEM:PARENT:INDEX,
//                           rename:ITEM:TEXT
//   moverow NAME I [label|row|expander|visibility|lock] [top|bottom]
//                           the pointer to displayed row I's zone, a quarter row below its top
//                           edge or above its bottom edge (default its middle); one pass
//   print outline NAME      outline={"rows": [{"label", "depth", "count", "selected",
//                           "collapsed", "visible", "locked"}...], "rowCount", "tree": SPEC}
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui/control.h"
#include "gui/outline.h"
#include "gui/popupdock.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::Outline;
using orvo::SmartReference;
using orvo::UIFrame;

// One tree entry of the script. A parent owns its children through unique_ptr, while parent is a
// plain back pointer and null at the root. Each node has its own heap allocation, so its address
// stays the same when children vectors grow or moveItem hands it to another parent; the selection
// and the item handles rely on that.
struct Node {
  std::string label;
  int count = 0;
  bool collapsed = false, visible = true, locked = false, fixed = false, keepParent = false, noDropInto = false,
       dimmed = false;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
};

// SPEC parsing: labels run up to one of "#!(),".
bool parseNode(const std::string& p_text, size_t& r_at, Node& r_node, std::vector<Node*>& r_selected,
               std::string& r_error) {
  // Recursive descent with r_at as the one cursor shared by all levels: each call reads a label,
  // then count, flags and children in that order, and leaves r_at just behind its node.
  // "Lamp#3!sc(Bulb)" gives a selected, collapsed Lamp with count 3 and one child.
  const size_t start = r_at;
  while (r_at < p_text.size() && std::string("#!(),").find(p_text[r_at]) == std::string::npos) ++r_at;
  r_node.label = p_text.substr(start, r_at - start);
  // Also refuses empty parentheses: in "A()" the child starts at the ')' and fails with "empty
  // label at 2".
  if (r_node.label.empty()) {
    r_error = "empty label at " + std::to_string(start);
    return false;
  }
  if (r_at < p_text.size() && p_text[r_at] == '#') {
    const size_t digits = ++r_at;
    while (r_at < p_text.size() && (isdigit(static_cast<unsigned char>(p_text[r_at])) || p_text[r_at] == '-')) ++r_at;
    // The range is that of int16_t, because fill() narrows the count to that type for the item
    // record.
    if (!runInt(p_text.substr(digits, r_at - digits), r_node.count) || r_node.count < -32768 || r_node.count > 32767) {
      r_error = "bad count of '" + r_node.label + "'";
      return false;
    }
  }
  if (r_at < p_text.size() && p_text[r_at] == '!') {
    for (++r_at; r_at < p_text.size() && isalpha(static_cast<unsigned char>(p_text[r_at])); ++r_at) {
      switch (p_text[r_at]) {
        // Selection isn't kept in the node: the pointer goes into the outline's list, in the order
        // the nodes are written in SPEC.
        case 's': r_selected.push_back(&r_node); break;
        case 'c': r_node.collapsed = true; break;
        case 'h': r_node.visible = false; break;
        case 'l': r_node.locked = true; break;
        case 'f': r_node.fixed = true; break;
        case 'k': r_node.keepParent = true; break;
        case 'n': r_node.noDropInto = true; break;
        case 'd': r_node.dimmed = true; break;
        default:
          r_error = "unknown flag '";
          r_error.push_back(p_text[r_at]);
          r_error.push_back('\'');
          return false;
      }
    }
  }
  if (r_at < p_text.size() && p_text[r_at] == '(') {
    ++r_at;
    for (;;) {
      auto child = std::make_unique<Node>();
      child->parent = &r_node;
      // The child is parsed before it joins children. Moving the unique_ptr afterwards leaves the
      // Node where it is, so pointers to it taken during the parse, by its own children or the
      // selection list, still hold.
      if (!parseNode(p_text, r_at, *child, r_selected, r_error)) return false;
      r_node.children.push_back(std::move(child));
      if (r_at < p_text.size() && p_text[r_at] == ',') {
        ++r_at;
        continue;
      }
      if (r_at < p_text.size() && p_text[r_at] == ')') {
        ++r_at;
        break;
      }
      // Also reached when a child ends in something out of order: in "A(B!s#2)" the count comes
      // after the flags, so B stops at '#', which is neither ',' nor ')'.
      r_error = "missing ')' after '" + r_node.label + "'";
      return false;
    }
  }
  return true;
}

// The outline's data side: the base class asks for items and reports edits through the overrides,
// which all work on the Node tree. An item's handle is the Node pointer itself, so no lookup is
// needed to get from a row back to its node.
class ScriptOutline : public Outline {
 public:
  ScriptOutline(RunState& r_state, std::string p_name) : m_state(r_state), m_name(std::move(p_name)) {
    quad.setRect(0.0f, 0.0f, 200.0f, 0.0f);
  }

  // Expects a fresh outline, since parsing appends to m_selection rather than replacing it. The
  // whole text must be used up by a single root: "A,B" parses A and then fails with "unexpected
  // ',B'".
  std::string load(const std::string& p_spec) {
    m_root = std::make_unique<Node>();
    size_t at = 0;
    std::string error;
    if (!parseNode(p_spec, at, *m_root, m_selection, error)) return error;
    if (at != p_spec.size()) return "unexpected '" + p_spec.substr(at) + "'";
    return "";
  }

  // Writes the subtree back in SPEC form, with flags in a fixed order and defaults left out:
  // "A#0!cs" comes back as "A!sc". Selection is looked up in m_selection, so the order of
  // selecting doesn't show.
  std::string spec(const Node& p_node) const {
    std::string out = p_node.label;
    if (p_node.count != 0) {
      out.push_back('#');
      out.append(std::to_string(p_node.count));
    }
    std::string flags;
    if (isSelected(&p_node)) flags += 's';
    if (p_node.collapsed) flags += 'c';
    if (!p_node.visible) flags += 'h';
    if (p_node.locked) flags += 'l';
    if (p_node.fixed) flags += 'f';
    if (p_node.keepParent) flags += 'k';
    if (p_node.noDropInto) flags += 'n';
    if (p_node.dimmed) flags += 'd';
    if (!flags.empty()) {
      out.push_back('!');
      out.append(flags);
    }
    if (!p_node.children.empty()) {
      out += "(";
      for (size_t i = 0; i < p_node.children.size(); ++i) {
        if (i) out.push_back(',');
        out.append(spec(*p_node.children[i]));
      }
      out += ")";
    }
    return out;
  }
  const Node* root() const { return m_root.get(); }

  bool getRoot(Item& r_out) override { return fill(m_root.get(), r_out); }
  bool getChild(const Item& p_parent, unsigned p_index, Item& r_out) override {
    const Node* node = nodeOf(p_parent);
    // Past the last child the answer is false and r_out stays untouched, which lets a caller walk
    // children by counting up until it fails.
    if (!node || p_index >= node->children.size()) return false;
    return fill(node->children[p_index].get(), r_out);
  }
  bool getParent(const Item& p_item, Item& r_out) override {
    const Node* node = nodeOf(p_item);
    if (!node || !node->parent) return false;
    return fill(node->parent, r_out);
  }
  bool moveItem(const Item& p_newParent, const Item& p_item, int p_index) override {
    Node* target = nodeOf(p_newParent);
    Node* node = nodeOf(p_item);
    // The root is refused as well: no children vector owns it, so there is nothing to take it out
    // of.
    if (!target || !node || !node->parent) return false;
    // Walks from the target up to the root, the target included. Moving a node into itself or its
    // own descendant would cut the branch off the tree and close it into a ring.
    for (const Node* up = target; up; up = up->parent)
      if (up == node) return false;
    auto& from = node->parent->children;
    auto it = std::find_if(from.begin(), from.end(), [node](const auto& p_c) { return p_c.get() == node; });
    std::unique_ptr<Node> owned = std::move(*it);
    from.erase(it);
    auto& to = target->children;
    // The index counts after the removal, which matters within one parent: moving A of A,B,C to
    // index 2 first leaves B,C, then inserts at the end, giving B,C,A. A negative index appends,
    // and one too large is cut to the end.
    const size_t at = p_index < 0 ? to.size() : std::min(static_cast<size_t>(p_index), to.size());
    node->parent = target;
    to.insert(to.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
    // Logs the index as it was passed in, so an append shows the negative number and not the
    // resulting position.
    m_state.logEvent(m_name, "move:" + node->label + ":" + target->label + ":" + std::to_string(p_index));
    return true;
  }
  bool getSelected(Item& r_out, unsigned p_index) override {
    return p_index < m_selection.size() && fill(m_selection[p_index], r_out);
  }
  unsigned getSelectedCount() override { return static_cast<unsigned>(m_selection.size()); }
  // Without p_additive the node becomes the whole selection. With it, an unselected node is added,
  // and one already selected is removed if p_toggle is set and otherwise left as it is, so the
  // list never holds a node twice.
  void select(const Item& p_item, bool p_additive, bool p_toggle) override {
    Node* node = nodeOf(p_item);
    if (!node) return;
    if (!p_additive) {
      m_selection.assign(1, node);
      return;
    }
    auto it = std::find(m_selection.begin(), m_selection.end(), node);
    if (it == m_selection.end()) {
      m_selection.push_back(node);
    } else if (p_toggle) {
      m_selection.erase(it);
    }
  }
  void deselect(const Item& p_item) override { std::erase(m_selection, nodeOf(p_item)); }
  void clearSelection() override { m_selection.clear(); }
  void setCollapsed(const Item& p_item, bool p_collapsed) override {
    if (Node* node = nodeOf(p_item)) node->collapsed = p_collapsed;
  }
  void setLocked(const Item& p_item, bool p_locked) override {
    if (Node* node = nodeOf(p_item)) node->locked = p_locked;
  }
  void setVisible(const Item& p_item, bool p_visible) override {
    if (Node* node = nodeOf(p_item)) node->visible = p_visible;
  }
  void rename(const Item& p_item, const char* p_name) override {
    Node* node = nodeOf(p_item);
    if (!node) return;
    // Logged before the assignment, because the event needs the old label beside the new one.
    m_state.logEvent(m_name, "rename:" + node->label + ":" + p_name);
    node->label = p_name;
  }

 private:
  // Valid only for items filled by this outline; the cast has no way to check the handle.
  static Node* nodeOf(const Item& p_item) { return static_cast<Node*>(p_item.handle); }
  bool isSelected(const Node* p_node) const {
    return std::find(m_selection.begin(), m_selection.end(), p_node) != m_selection.end();
  }
  // Copies the node's state into a record. The label isn't copied but points into the node's
  // string, so a record must not be used after that node is renamed. The other fields are a
  // snapshot too: a later move or click doesn't update them.
  bool fill(Node* p_node, Item& r_out) const {
    if (!p_node) return false;
    Item item;
    item.label = p_node->label.c_str();
    item.handle = p_node;
    item.childCount = static_cast<uint32_t>(p_node->children.size());
    item.count = static_cast<int16_t>(p_node->count);
    item.selected = isSelected(p_node);
    item.collapsed = p_node->collapsed;
    item.locked = p_node->locked;
    item.visible = p_node->visible;
    item.dimmed = p_node->dimmed;
    item.noDropInto = p_node->noDropInto;
    item.keepParent = p_node->keepParent;
    item.fixed = p_node->fixed;
    r_out = item;
    return true;
  }

  RunState& m_state;
  std::string m_name;
  std::unique_ptr<Node> m_root;
  // Not owning, in the order of selecting. After load no method deletes a node, so the entries
  // need no clean-up when the tree is rearranged.
  std::vector<Node*> m_selection;
};

Outline* findOutline(RunState& r_state, const std::string& p_name, std::string& r_error) {
  Control* control = r_state.findControl(p_name);
  // A dynamic_cast of null gives null, so an unknown name and a control of another kind end in the
  // same message.
  auto* outline = dynamic_cast<Outline*>(control);
  if (!outline) r_error = "'" + p_name + "' is no outline";
  return outline;
}

// The tree form of any outline, built from its rows' records (a script outline prints its own).
std::string itemSpec(Outline& r_outline, const Outline::Item& p_item) {
  std::string out = p_item.label ? p_item.label : "";
  if (p_item.count != 0) {
    out.push_back('#');
    out.append(std::to_string(p_item.count));
  }
  std::string flags;
  if (p_item.selected) flags += 's';
  if (p_item.collapsed) flags += 'c';
  if (!p_item.visible) flags += 'h';
  if (p_item.locked) flags += 'l';
  if (p_item.fixed) flags += 'f';
  if (p_item.keepParent) flags += 'k';
  if (p_item.noDropInto) flags += 'n';
  if (p_item.dimmed) flags += 'd';
  if (!flags.empty()) {
    out.push_back('!');
    out.append(flags);
  }
  Outline::Item child;
  for (unsigned i = 0; r_outline.getChild(p_item, i, child); ++i) {
    out.push_back(i ? ',' : '(');
    out.append(itemSpec(r_outline, child));
    // Looks one sibling ahead to know when to close the parenthesis. It overwrites child, so it
    // must come after the recursion has used it. With children X and Y, i=0 writes "(X" and finds
    // Y; i=1 writes ",Y", finds nothing and writes ")". A leaf never enters the loop and gets no
    // parentheses.
    if (!r_outline.getChild(p_item, i + 1, child)) out.push_back(')');
  }
  return out;
}

std::string jsonString(const std::string& p_text) {
  std::string out = "\"";
  for (char c : p_text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

float rowLabelX(Outline& r_outline, int p_row, int p_depth) {
  // Where the outline itself puts the row's label (a hidden root moves every row's); the
  // indent per depth when the row cannot be picked.
  const float rh = r_outline.rowHeight;
  float x = r_outline.getQuad().width() * 0.5f;
  // Rows count down from the top while y grows upwards, so this is the row's centre: with height
  // 100 and rows of 20, row 1 lies at 70.
  float y = r_outline.getQuad().height() - (static_cast<float>(p_row) + 0.5f) * rh;
  x += r_outline.getQuad().left();
  y += r_outline.getQuad().bottom();
  // Adding left and bottom put the point in the parent's space, so the conversion starts at the
  // parent and not at the outline, which would count the offset twice.
  if (Control* parent = r_outline.parentControl()) Control::toRoot(parent, x, y);
  float labelX = 0.0f;
  if (r_outline.pickRow(x, y, nullptr, nullptr, &labelX) != Outline::ZONE_NONE) return labelX;
  return r_outline.indent * static_cast<float>(p_depth + 1);
}

namespace {

std::string addOutline(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4) return "add outline NAME SPEC";
  SmartReference<ScriptOutline> outline(new ScriptOutline(r_state, p_t[2]));
  // Parsed before addToPanel, so a bad SPEC leaves the panel as it was.
  const std::string error = outline->load(p_t[3]);
  if (!error.empty()) return "bad outline tree: " + error;
  outline->animateSelf();  // the row count, so that the first layout has the rows' height
  return r_state.addToPanel(p_t[2], SmartReference<Control>(outline.get()));
}

std::string runMoveRow(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  const char* usage = "moverow NAME I [label|row|expander|visibility|lock] [top|bottom]";
  int row = 0;
  if (p_t.size() < 3 || p_t.size() > 5 || !runInt(p_t[2], row)) return usage;
  std::string error;
  Outline* outline = findOutline(r_state, p_t[1], error);
  if (!outline) return error;
  // Brings the rows up to date before any of their geometry is read.
  outline->animateSelf();
  std::string zone = "label", place = "middle";
  // Zone and place may come in either order, and a repeated one overrides the earlier: "moverow
  // NAME 2 top lock" works.
  for (size_t i = 3; i < p_t.size(); ++i) {
    if (p_t[i] == "top" || p_t[i] == "bottom") {
      place = p_t[i];
    } else if (p_t[i] == "label" || p_t[i] == "row" || p_t[i] == "expander" || p_t[i] == "visibility" ||
               p_t[i] == "lock") {
      zone = p_t[i];
    } else {
      return usage;
    }
  }
  int depth = -1, index = 0;
  outline->visitRows([&](const Outline::Item&, int p_depth) {
    if (index++ == row) depth = p_depth;
  });
  if (depth < 0) return "outline '" + p_t[1] + "' has no displayed row " + p_t[2];
  const float rh = outline->rowHeight, width = outline->getQuad().width(), height = outline->getQuad().height();
  const float labelX = rowLabelX(*outline, row, depth);
  const float visW = outline->visibilityImage ? static_cast<float>(outline->visibilityImage->desc().width) : 0.0f;
  const float lockW = outline->lockImage ? static_cast<float>(outline->lockImage->desc().width) : 0.0f;
  // A column that is switched off takes no width, so the lock column then moves to the right edge.
  const float V = outline->visibilityColumn ? visW + 2.0f : 0.0f;
  const float L = outline->lockColumn ? lockW + 4.0f : 0.0f;
  float x = labelX + rh + 4.0f;
  if (zone == "row") x = labelX + rh * 0.5f;
  if (zone == "expander") x = labelX - rh * 0.5f;
  if (zone == "visibility") x = width - V * 0.5f;
  // The columns are laid out from the right edge, visibility outermost. With width 200, V 18 and L
  // 16, visibility is hit at 191 and lock at 174.
  if (zone == "lock") x = width - V - L * 0.5f;
  const float rowTop = height - static_cast<float>(row) * rh;
  float y = rowTop - rh * 0.5f;
  // With y growing upwards, going down the row means subtracting: for a row top at 80 and height
  // 20, top gives 75, the middle 70 and bottom 65.
  if (place == "top") y = rowTop - rh * 0.25f;
  if (place == "bottom") y = rowTop - rh * 0.75f;
  Control::toRoot(outline, x, y);
  UIFrame* frame = orvo::frameOfControl(outline);
  if (!frame) return "'" + p_t[1] + "' is in no frame";
  int32_t sx = 0, sy = 0;
  screenPixel(frame, x, y, sx, sy);
  r_state.desktop->queueMouseMove(sx, sy);
  // The move is only queued above; this pass lets the interface take it in before the next script
  // command runs.
  r_state.pass();
  return "";
}

std::string printOutline(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print outline NAME";
  std::string error;
  Outline* outline = findOutline(r_state, p_t[2], error);
  if (!outline) return error;
  outline->animateSelf();
  std::string tree;
  if (auto* script = dynamic_cast<ScriptOutline*>(outline)) {
    // A script outline is written from its nodes, any other from the records it hands out; one
    // without a root prints an empty tree.
    tree = script->spec(*script->root());
  } else {
    Outline::Item root;
    if (outline->getRoot(root)) tree = itemSpec(*outline, root);
  }
  std::ostringstream out;
  out << "outline={\"rows\": [";
  bool first = true;
  outline->visitRows([&](const Outline::Item& p_item, int p_depth) {
    out << (first ? "" : ", ") << "{\"label\": " << jsonString(p_item.label ? p_item.label : "")
        << ", \"depth\": " << p_depth << ", \"count\": " << p_item.count << ", \"selected\": "
        << runBool(p_item.selected) << ", \"collapsed\": " << runBool(p_item.collapsed)
        << ", \"visible\": " << runBool(p_item.visible) << ", \"locked\": " << runBool(p_item.locked) << "}";
    first = false;
  });
  out << "], \"rowCount\": " << outline->getRowCount() << ", \"tree\": " << jsonString(tree)
      << "}";
  r_state.print(out.str());
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_ADD("outline", addOutline);
// A command of its own has NAME in p_t[1], while the add and print forms have their second word
// there and NAME in p_t[2].
KVTOOL_GUI_RUN_COMMAND("moverow", runMoveRow);
KVTOOL_GUI_RUN_PRINT("outline", printOutline);

}  // namespace kvtool
