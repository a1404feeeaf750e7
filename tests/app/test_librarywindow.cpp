// The library window's parts that stand alone: the entry tree's links and lookups, the colour
// filter switch, the grid's name order, the download strip's fill and the tags of a saved asset.
#include <gtest/gtest.h>

#include <string>

#include "app/filtertoggle.h"
#include "app/assetpropertieswindow.h"
#include "app/libraryentry.h"
#include "app/libraryitem.h"
#include "app/librarywindow.h"
#include "gui/input.h"
#include "library/librarynode.h"

namespace orvo {
namespace {

// Exercises the parts one at a time, without opening a library window: entries linked into a tree,
// a toggle bound to a plain integer, and functions called directly on tables of cases. Tree links
// go both ways, so the helper sets the parent and also adds the entry to that parent's children.
SmartReference<LibraryEntry> entry(LibraryEntry* p_parent, const std::string& p_name, bool p_user, int p_kind) {
  SmartReference<LibraryEntry> e(new LibraryEntry());
  e->node = SmartReference<Library::Node>(new Library::Node());
  e->node->name = p_name;
  e->node->isUser = p_user ? 1 : 0;
  e->node->kind = p_kind;
  if (p_parent) {
    e->parent = p_parent;
    p_parent->addChild(e);
  }
  return e;
}

TEST(LibraryEntry, FindChildMatchesNameAndOriginAndDetachKeepsOrder) {
  SmartReference<LibraryEntry> root = entry(nullptr, "", false, kAssetFolder);
  SmartReference<LibraryEntry> shop = entry(root.get(), "Brick", false, kAssetMaterial);
  SmartReference<LibraryEntry> mine = entry(root.get(), "Brick", true, kAssetMaterial);
  SmartReference<LibraryEntry> last = entry(root.get(), "Wood", true, kAssetFolder);
  // Both children are named "Brick", so the scope decides; with either allowed, the first in child
  // order wins.
  EXPECT_EQ(root->findChild("Brick", LibraryEntry::kScopeBuiltIn), shop.get());
  EXPECT_EQ(root->findChild("Brick", LibraryEntry::kScopeUser), mine.get());
  EXPECT_EQ(root->findChild("Brick", LibraryEntry::kScopeEither), shop.get());
  // A scope outside the named ones matches nothing, even though the name exists.
  EXPECT_EQ(root->findChild("Brick", 3), nullptr);
  EXPECT_EQ(root->findChild("Wood", LibraryEntry::kScopeBuiltIn), nullptr);
  shop->detach();
  EXPECT_EQ(shop->parent, nullptr);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].get(), mine.get());
  EXPECT_EQ(root->children[1].get(), last.get());
  shop->detach();  // no parent: nothing
  EXPECT_EQ(root->children.size(), 2u);
  EXPECT_TRUE(root->contains(last.get()));
  // The local reference keeps the detached entry alive, so its pointer is still valid to look up
  // here.
  EXPECT_FALSE(root->contains(shop.get()));
}

TEST(FilterToggle, PressFlipsBetweenOffAndOnAndReports) {
  FilterToggle toggle;
  int32_t value = 0;
  int toggles = 0;
  // The toggle works on the bound integer itself, so a value written directly by the test shows in
  // the next opacity read.
  toggle.bindInt(&value);
  toggle.onToggle = [&toggles]() { ++toggles; };
  Input input;
  toggle.onMouseDown(Control::RIGHT, 0.0f, 0.0f, input);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(toggles, 0);
  toggle.onMouseDown(Control::LEFT, 0.0f, 0.0f, input);
  EXPECT_EQ(value, 1);
  toggle.onMouseDown(Control::LEFT, 0.0f, 0.0f, input);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(toggles, 2);
  EXPECT_FLOAT_EQ(toggle.swatchOpacity(), 0.1f);
  // A value of 2 (a hand-edited workspace) draws as on and is cleared by the next press.
  value = 2;
  EXPECT_FLOAT_EQ(toggle.swatchOpacity(), 0.8f);
  toggle.onMouseDown(Control::LEFT, 0.0f, 0.0f, input);
  EXPECT_EQ(value, 0);
  // The value is 0 at this point, so the full opacity comes from the mark alone.
  toggle.setMarked();
  EXPECT_FLOAT_EQ(toggle.swatchOpacity(), 0.8f);
}

TEST(LibraryWindow, NameOrderFoldsCaseFirstAndDecidesAtTheFirstDifference) {
  // "Ab" sorts before "aa" because 'A' against 'a' already decides, and the later letters are not
  // compared. "aab" before "a_b" shows that folding is to upper case: 'A' (65) is below '_' (95),
  // while 'a' (97) would be above it.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {{"A", "a"}, {"Ab", "aa"}, {"ab", "abc"}, {"Ab", "a"}, {"apple", "Banana"}, {"aab", "a_b"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(libraryNameBefore(c.before, c.after)) << c.before << " < " << c.after;
    EXPECT_FALSE(libraryNameBefore(c.after, c.before)) << c.after << " !< " << c.before;
  }
  // Equal names must not precede each other, or the function could not serve as a sort comparison.
  EXPECT_FALSE(libraryNameBefore("same", "same"));
}

TEST(LibraryItem, DownloadStripFillStaysWithinTheStripAndIsEmptyWithoutATotal) {
  // 1 of 200 would be 0.005 but fills 0.01, so a download that has begun shows a sliver. A zero
  // total gives 0 instead of a division, and the last case needs 64-bit counts.
  const struct {
    int64_t received, total;
    float fill;
  } cases[] = {{0, 100, 0.0f},  {1, 200, 0.01f},       {50, 100, 0.5f},  {100, 100, 1.0f},
               {500, 100, 1.0f}, {4096, 0, 0.0f},       {-5, 100, 0.0f},  {int64_t(3) << 32, int64_t(4) << 32, 0.75f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(LibraryItem::stripFill(c.received, c.total), c.fill) << c.received << " of " << c.total;
}

TEST(AssetPropertiesWindow, TagsAreTrimmedLowerCasedAndKeptOnce) {
  const struct {
    const char* text;
    std::vector<std::string> tags;
  } cases[] = {{"Wood, wood,  planks,", {"wood", "planks"}},
               {" Metal,rough,metal ,, Old ", {"metal", "rough", "old"}},
               {"", {}},
               {",,  ,", {}}};
  for (const auto& c : cases) {
    // Starts filled to show that parsing replaces the old tags, even when the text holds none.
    std::vector<std::string> tags = {"stale"};
    AssetPropertiesWindow::parseTags(c.text, tags);
    EXPECT_EQ(tags, c.tags) << c.text;
  }
}

}  // namespace
}  // namespace orvo
