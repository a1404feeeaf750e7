// Outline over a small tree: the hidden root's extra row and its Left key, where drops of one or
// more rows land (into, appended, before and after, rows that stay below the marker's
// sibling, noDropInto rows) and which drags move nothing, and when a pending rename opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controlfixture.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/outline.h"
#include "gui/textbox.h"

namespace {

using orvo::Outline;
using orvo::SmartReference;

struct Spec {
  Spec(const char* p_label) : label(p_label) {}  // NOLINT: a leaf written as its label
  Spec(const char* p_label, std::vector<Spec> p_children) : label(p_label), children(std::move(p_children)) {}
  std::string label;
  std::vector<Spec> children;
};

struct Node {
  std::string label;
  Node* parent = nullptr;
  bool collapsed = false, noDropInto = false, keepParent = false;
  std::vector<std::unique_ptr<Node>> children;
};

class TreeOutline : public Outline {
 public:
  explicit TreeOutline(const Spec& p_spec) { build(p_spec, root); }

  Node* find(const std::string& p_label) { return find(&root, p_label); }
  void selectLabels(std::initializer_list<const char*> p_labels) {
    selection.clear();
    for (const char* label : p_labels) selection.push_back(find(label));
  }
  std::string tree() const { return print(root); }

  bool getRoot(Item& r_out) override { return fill(&root, r_out); }
  bool getChild(const Item& p_parent, unsigned p_index, Item& r_out) override {
    Node* node = nodeOf(p_parent);
    return node && p_index < node->children.size() && fill(node->children[p_index].get(), r_out);
  }
  bool getParent(const Item& p_item, Item& r_out) override {
    Node* node = nodeOf(p_item);
    return node && node->parent && fill(node->parent, r_out);
  }
  bool moveItem(const Item& p_newParent, const Item& p_item, int p_index) override {
    Node* to = nodeOf(p_newParent);
    Node* node = nodeOf(p_item);
    for (Node* up = to; up; up = up->parent)
      if (up == node) return false;
    auto& from = node->parent->children;
    auto it = std::find_if(from.begin(), from.end(), [node](const auto& p_c) { return p_c.get() == node; });
    std::unique_ptr<Node> owned = std::move(*it);
    from.erase(it);
    const size_t at = p_index < 0 ? to->children.size() : std::min<size_t>(p_index, to->children.size());
    node->parent = to;
    to->children.insert(to->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
    ++moves;
    return true;
  }
  bool getSelected(Item& r_out, unsigned p_index) override {
    return p_index < selection.size() && fill(selection[p_index], r_out);
  }
  unsigned getSelectedCount() override { return static_cast<unsigned>(selection.size()); }
  void select(const Item& p_item, bool p_additive, bool) override {
    if (!p_additive) selection.clear();
    if (std::find(selection.begin(), selection.end(), nodeOf(p_item)) == selection.end())
      selection.push_back(nodeOf(p_item));
  }
  void deselect(const Item& p_item) override { std::erase(selection, nodeOf(p_item)); }
  void clearSelection() override { selection.clear(); }
  void setCollapsed(const Item& p_item, bool p_collapsed) override { nodeOf(p_item)->collapsed = p_collapsed; }
  void setLocked(const Item&, bool) override {}
  void setVisible(const Item&, bool) override {}
  void rename(const Item&, const char*) override {}

  Node root;
  std::vector<Node*> selection;
  int moves = 0;

 private:
  static Node* nodeOf(const Item& p_item) { return static_cast<Node*>(p_item.handle); }
  static void build(const Spec& p_spec, Node& r_node) {
    r_node.label = p_spec.label;
    for (const Spec& child : p_spec.children) {
      r_node.children.push_back(std::make_unique<Node>());
      r_node.children.back()->parent = &r_node;
      build(child, *r_node.children.back());
    }
  }
  static Node* find(Node* p_node, const std::string& p_label) {
    if (p_node->label == p_label) return p_node;
    for (auto& child : p_node->children)
      if (Node* found = find(child.get(), p_label)) return found;
    return nullptr;
  }
  static std::string print(const Node& p_node) {
    std::string out = p_node.label;
    if (p_node.children.empty()) return out;
    out += "(";
    for (size_t i = 0; i < p_node.children.size(); ++i) {
      if (i) out += ",";
      out += print(*p_node.children[i]);
    }
    return out + ")";
  }
  bool fill(Node* p_node, Item& r_out) const {
    Item item;
    item.label = p_node->label.c_str();
    item.handle = p_node;
    item.childCount = static_cast<uint32_t>(p_node->children.size());
    item.collapsed = p_node->collapsed;
    item.noDropInto = p_node->noDropInto;
    item.keepParent = p_node->keepParent;
    item.selected = std::find(selection.begin(), selection.end(), p_node) != selection.end();
    r_out = item;
    return true;
  }
};

// An outline 200 units wide and 10 rows high (more than the trees below have) inside a placed
// parent.
struct Fixture {
  explicit Fixture(const Spec& p_spec)
      : outline(new TreeOutline(p_spec)),
        placed(SmartReference<orvo::Control>(outline.get()), 0, 0, 200, 10.0f * outline->rowHeight) {
    outline->animateSelf();
  }
  // Root-space point in displayed row i at a fraction down the row; x in the outline.
  float rx(float p_x) const { return placed.rootX(p_x); }
  float ry(int p_row, float p_fraction) const {
    return placed.rootY((10.0f - static_cast<float>(p_row) - p_fraction) * outline->rowHeight);
  }
  float labelX(int p_depth) const { return outline->indent * static_cast<float>(p_depth + 1) + outline->rowHeight + 4; }
  float rowX(int p_depth) const { return outline->indent * static_cast<float>(p_depth + 1) + outline->rowHeight * 0.5f; }
  void drag(float p_x0, float p_y0, float p_x1, float p_y1) {
    outline->onMouseDown(orvo::Control::LEFT, p_x0, p_y0, input);
    outline->onMouseDrag(orvo::Control::LEFT, p_x1, p_y1, 0, 0, input);
    outline->onMouseUp(orvo::Control::LEFT, p_x1, p_y1, input);
  }

  SmartReference<TreeOutline> outline;
  orvo::testing::Placed placed;
  orvo::Input input;
};

TEST(Outline, HiddenRootCountsAnExtraRowAndLeftCollapsesIt) {
  Fixture f({"r", {"a", "b"}});
  f.outline->hideRoot = true;
  f.outline->animateSelf();
  EXPECT_EQ(f.outline->getRowCount(), 3);
  // Picking counts depth from the hidden root, so the first row is a at depth 1.
  Outline::Item item;
  EXPECT_EQ(f.outline->pickRow(f.rx(f.labelX(1)), f.ry(0, 0.5f), &item), Outline::ZONE_LABEL);
  EXPECT_STREQ(item.label, "a");
  // The root has no row, yet Left on a top-level item collapses and selects it.
  f.outline->selectLabels({"b"});
  EXPECT_TRUE(f.outline->onKeyDown(orvo::testing::keyInput({orvo::Input::KEY_LEFT}, {orvo::Input::KEY_LEFT})));
  EXPECT_TRUE(f.outline->root.collapsed);
  ASSERT_EQ(f.outline->selection.size(), 1u);
  EXPECT_EQ(f.outline->selection[0], &f.outline->root);
}

struct DropCase {
  const char* name;
  std::vector<const char*> selected;  // the first is pressed on
  int targetRow;
  int targetDepth;
  bool onLabel;  // else the strip before the label
  float fraction;
  const char* noDropInto;
  const char* expected;
};

class OutlineDrop : public ::testing::TestWithParam<DropCase> {};

// Rows of r(a(x),b,c,d): r 0, a 1, x 2, b 3, c 4, d 5.
TEST_P(OutlineDrop, LandsWhereTheMarkerShows) {
  const DropCase& c = GetParam();
  Fixture f({"r", {{"a", {"x"}}, "b", "c", "d"}});
  if (c.noDropInto) f.outline->find(c.noDropInto)->noDropInto = true;
  f.outline->selection.clear();
  for (const char* label : c.selected) f.outline->selection.push_back(f.outline->find(label));
  // Press on the first selected item's label.
  Outline::Item item;
  float x0 = 0, y0 = 0;
  for (int row = 0; row < 6; ++row) {
    for (int depth = 0; depth < 3; ++depth) {
      const float x = f.rx(f.labelX(depth)), y = f.ry(row, 0.5f);
      if (f.outline->pickRow(x, y, &item) == Outline::ZONE_LABEL && item.label == f.outline->find(c.selected[0])->label)
        x0 = x, y0 = y;
    }
  }
  ASSERT_NE(x0, 0.0f);
  const float x1 = c.targetRow < 0 ? f.rx(50) : f.rx(c.onLabel ? f.labelX(c.targetDepth) : f.rowX(c.targetDepth));
  const float y1 = c.targetRow < 0 ? f.ry(7, 0.5f) : f.ry(c.targetRow, c.fraction);
  f.drag(x0, y0, x1, y1);
  EXPECT_EQ(f.outline->tree(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineDrop,
    ::testing::Values(
        DropCase{"IntoInTreeOrder", {"c", "a"}, 5, 1, true, 0.5f, nullptr, "r(b,d(a(x),c))"},
        DropCase{"AppendedBelowTheRows", {"b"}, -1, 0, false, 0, nullptr, "r(a(x),c,d,b)"},
        DropCase{"AfterAnEarlierSibling", {"c", "d"}, 1, 1, false, 0.8f, nullptr, "r(a(x),c,d,b)"},
        DropCase{"BeforeALaterSibling", {"a", "b"}, 5, 1, false, 0.2f, nullptr, "r(c,a(x),b,d)"},
        DropCase{"NoDropIntoLabelPlacesBefore", {"b"}, 5, 1, true, 0.2f, "d", "r(a(x),c,b,d)"},
        DropCase{"SelectedChildMovesWithItsParent", {"a", "x"}, 4, 1, true, 0.5f, nullptr, "r(b,c(a(x)),d)"},
        DropCase{"OntoOwnDescendantMovesNothing", {"a"}, 2, 2, true, 0.5f, nullptr, "r(a(x),b,c,d)"}),
    [](const ::testing::TestParamInfo<DropCase>& p_info) { return p_info.param.name; });

TEST(Outline, KeepParentAndFixedItemsRefuseTheDrop) {
  Fixture f({"r", {{"a", {"k"}}, "b"}});
  f.outline->find("k")->keepParent = true;
  f.outline->selectLabels({"k"});
  // k (row 2) onto b's label (row 3): b's parent differs from k's.
  f.drag(f.rx(f.labelX(2)), f.ry(2, 0.5f), f.rx(f.labelX(1)), f.ry(3, 0.5f));
  EXPECT_EQ(f.outline->moves, 0);
  EXPECT_TRUE(f.outline->dropTarget.empty());
  // Without the flag the same drag moves k into b.
  f.outline->find("k")->keepParent = false;
  f.drag(f.rx(f.labelX(2)), f.ry(2, 0.5f), f.rx(f.labelX(1)), f.ry(3, 0.5f));
  EXPECT_EQ(f.outline->tree(), "r(a,b(k))");

  // A sub-mesh beside a group below its mesh: into the group would change its parent although
  // the group shares it; before or after the group only reorders, and is taken.
  Fixture g({"r", {{"m", {"s", "g"}}}});
  g.outline->find("s")->keepParent = true;
  g.outline->selectLabels({"s"});
  g.drag(g.rx(g.labelX(2)), g.ry(2, 0.5f), g.rx(g.labelX(2)), g.ry(3, 0.5f));
  EXPECT_EQ(g.outline->tree(), "r(m(s,g))") << "into a sibling";
  g.drag(g.rx(g.labelX(2)), g.ry(2, 0.5f), g.rx(g.rowX(2)), g.ry(3, 0.8f));
  EXPECT_EQ(g.outline->tree(), "r(m(g,s))") << "after a sibling";
}

TEST(Outline, RenameOpensAfterADelayOnlyWithFocusAndNotAfterADrag) {
  Fixture f({"r", {"a", "b"}});
  f.outline->selectLabels({"a"});
  const float x = f.rx(f.labelX(1)), y = f.ry(1, 0.5f);
  auto click = [&]() {
    f.outline->onMouseDown(orvo::Control::LEFT, x, y, f.input);
    f.outline->onMouseUp(orvo::Control::LEFT, x, y, f.input);
  };
  auto tick = [&](float p_seconds) {
    orvo::advanceGUIClock(p_seconds);
    f.outline->animateSelf();
  };
  f.outline->setFocused(true);  // the press that gave focus: no rename
  click();
  tick(0.2f);
  EXPECT_TRUE(f.outline->renameBox->isHidden());
  f.outline->setFocused(true);
  click();
  tick(0.05f);
  EXPECT_TRUE(f.outline->renameBox->isHidden());
  // Focus lost before the timer ran out: the box stays hidden.
  f.outline->setFocused(false);
  tick(0.1f);
  EXPECT_TRUE(f.outline->renameBox->isHidden());
  // A drag frame cancels a pending rename.
  f.outline->setFocused(true);
  click();
  click();
  EXPECT_GE(f.outline->renameTimer, 0.0f);
  f.outline->onMouseDown(orvo::Control::LEFT, x, y, f.input);
  f.outline->onMouseDrag(orvo::Control::LEFT, x, y - 1, 0, 0, f.input);
  EXPECT_LT(f.outline->renameTimer, 0.0f);
  f.outline->onMouseUp(orvo::Control::LEFT, x, y - 1, f.input);
  tick(0.2f);
  EXPECT_TRUE(f.outline->renameBox->isHidden());
  click();
  tick(0.15f);
  EXPECT_FALSE(f.outline->renameBox->isHidden());
  EXPECT_EQ(f.outline->renameText, "a");
  orvo::setKeyboardFocus(nullptr, nullptr);
}

}  // namespace
