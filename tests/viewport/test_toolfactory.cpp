// The factory and its tables, the tool shortcuts against a toolbar, the toolbar's selection
// sequence with its event, the Tool Settings window and the standard guides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "core/log.h"
#include "gui/input.h"
#include "gui/windowregistry.h"
#include "gui/fontsheets.h"
#include "logcapture.h"
#include "resource/resource.h"
#include "recordingtool.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "viewport/eventtoolchange.h"
#include "viewport/standardguides.h"
#include "viewport/toolbartools.h"
#include "viewport/toolinput.h"
#include "viewport/toolsettingswindow.h"
#include "viewport/vptoolfactory.h"

namespace {

using orvo::fourCC;
using orvo::SmartReference;
using orvo::VPTool;
using vptest::RecordingTool;

using Journal = std::vector<std::string>;

// Windows load their skins as GPU textures into the resource cache: released after each test,
// before the device of the test program goes.
class CacheCleaner : public ::testing::EmptyTestEventListener {
  // Called once a test and its fixture are gone, so references held by a test's locals have
  // already been dropped when the caches are emptied. The listener is attached to the whole test
  // program, so this also follows tests of other suites.
  void OnTestEnd(const ::testing::TestInfo&) override {
    orvo::clearFontSheetCache();
    orvo::releaseAllResources();
  }
};
// The bool exists only so that its initialiser runs during static initialisation and registers the
// listener ahead of the tests. Append hands ownership to googletest, which deletes the listener
// itself.
const bool g_cleanerInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CacheCleaner);
  return true;
}();

TEST(ToolFactory, CodesItDoesNotMakeAnswerNullWithTheMessage) {
  // SASL and BSYM are never made; LPMS is made once the paint-selection tools are built; ABCD
  // is no tool at all.
  for (const char* code : {"SASL", "BSYM", "LPMS", "ABCD"}) {
    // A new capture per code keeps each comparison to that code's own output; the whole vector is
    // compared, so a second warning would fail too.
    kvtest::LogCapture log;
    // fourCC takes a reference to five chars, while the loop variable is a plain pointer. The cast
    // stays in bounds only because each literal is four letters plus its terminator.
    EXPECT_EQ(VPTool::AllocByType(orvo::fourCC(reinterpret_cast<const char(&)[5]>(*code))), nullptr) << code;
    EXPECT_EQ(log.lines(orvo::LOG_WARNING),
              std::vector<std::string>{std::string("VPToolType ") + code + " not accounted for in AllocByType"});
  }
}

TEST(ToolFactory, ARegisteredConstructorMakesTheTool) {
  // Static because the constructor lambda below captures nothing and can name only variables of
  // static storage.
  static Journal s_journal;
  // The refusal is decided by the code alone: BSYM has no place in the factory, whatever the
  // constructor would return.
  EXPECT_FALSE(orvo::setToolConstructor(fourCC("BSYM"), [] { return static_cast<VPTool*>(nullptr); }))
      << "not a factory code";
  ASSERT_TRUE(orvo::setToolConstructor(fourCC("WAND"), []() -> VPTool* {
    return new RecordingTool(s_journal, "Wand", fourCC("WAND"));
  }));
  SmartReference<VPTool> tool(VPTool::AllocByType(fourCC("WAND")));
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->getTypeCode(), fourCC("WAND"));
  EXPECT_FALSE(tool->active);
  EXPECT_EQ(tool->typeSettings, nullptr);
  // The registration outlives the test body, so it is taken back here; otherwise later tests would
  // find WAND constructible. Passing null restores the null answer checked next.
  orvo::setToolConstructor(fourCC("WAND"), nullptr);
  EXPECT_EQ(VPTool::AllocByType(fourCC("WAND")), nullptr);
}

TEST(ToolFactory, NamesAndSets) {
  struct Row {
    const char* code;
    const char* name;
    bool factory;
  };
  // Having a name and being a factory code are independent: SASL, PCLR, PTRS and BAKS have names
  // although the factory does not count them as its own.
  const Row rows[] = {{"XFRM", "Transform", true},     {"ROT8", "Rotation", true},   {"SASL", "Area Select", false},
                      {"LAPL", "Lasso Select", true},  {"LCON", "LightController", true},
                      {"LPCS", "Mesh Select", true},   {"PCLR", "PickColor", false}, {"PTRS", "Translation", false},
                      {"BAKS", "Baker Skew", false}};
  for (const Row& row : rows) {
    const uint32_t code = orvo::fourCC(reinterpret_cast<const char(&)[5]>(*row.code));
    EXPECT_STREQ(orvo::toolTypeName(code), row.name) << row.code;
    EXPECT_EQ(orvo::isFactoryToolType(code), row.factory) << row.code;
  }
  EXPECT_EQ(orvo::toolTypeName(fourCC("ABCD")), nullptr);
  // Each code is followed by a blank, the last one included, which is why the expected strings end
  // in a space.
  auto text = [](const std::vector<uint32_t>& p_codes) {
    std::string joined;
    for (uint32_t code : p_codes) joined += orvo::fourCCText(code) + " ";
    return joined;
  };
  EXPECT_EQ(text(orvo::transformToolSet()), "SLCT TRSL ROT8 SCLE XFRM ");
  EXPECT_EQ(text(orvo::areaSelectionToolSet()), "SASM SASE LAPL LAPS ");
  EXPECT_EQ(text(orvo::paintSelectionToolSet()), "LPMS LPME LPPL LPPS LPFS LPUS LPCS WAND ");
}

// A toolbar holding placeholder tools of the given codes over its own slot.
struct ShortcutBench {
  explicit ShortcutBench(const std::vector<const char*>& p_codes) {
    // The toolbar points into this same object, so a bench must not be copied or moved.
    toolbar.slot = &slot;
    for (const char* code : p_codes)
      toolbar.tools.emplace_back(new RecordingTool(journal, code, orvo::fourCC(reinterpret_cast<const char(&)[5]>(*code))));
  }
  // Switching tools queues events in a queue shared by the whole program; they are dropped here so
  // the next test does not find them.
  ~ShortcutBench() {
    slot.current.release();
    orvo::discardEvents();
  }
  // One pass with those keys pressed and the mask's modifiers held: the answer, then the
  // switch applied as the editor does.
  std::string press(const std::vector<int32_t>& p_keys, uint32_t p_mask = 0) {
    orvo::Input input;
    const int32_t modifiers[4] = {orvo::Input::KEY_SHIFT, orvo::Input::KEY_CTRL, orvo::Input::KEY_ALT, orvo::Input::KEY_CMD};
    // Bit n of the mask stands for modifiers[n], so a mask of 2 holds Ctrl. Modifiers are set down
    // but not pressed, unlike the shortcut keys below.
    for (int bit = 0; bit < 4; ++bit)
      if (p_mask & (1u << bit)) input.key(modifiers[bit]).down = 1;
    for (int32_t key : p_keys) input.key(key).down = input.key(key).pressed = 1;
    // Asked before the switch is applied, because the answer depends on the slot's current tool.
    // Asked afterwards, the first S on a toolbar with SASM and SASE would already answer SASE.
    const uint32_t answer = VPTool::toolTypeForShortcut(input, toolbar);
    toolbar.handleShortcuts(input);
    toolbar.applyPendingToolType();
    return answer ? orvo::fourCCText(answer) : "0";
  }
  // Declared first so that it is destroyed last: the tools held by the slot and the toolbar write
  // into it.
  Journal journal;
  orvo::ToolSlot slot;
  orvo::ToolbarTools toolbar;
};

// Relies on the letter keys having consecutive values: with Q at 70, KEY_A is 54 and S becomes 54
// + 18 = 72.
int32_t letter(char p_letter) { return orvo::Input::KEY_A + (p_letter - 'A'); }

// The presses build on each other, since each one starts from the tool the previous one left in
// the slot.
TEST(ToolShortcuts, CycleThroughHeldCodesOfTheKey) {
  ShortcutBench bench({"SLCT", "TRSL", "SASM", "SASE", "LAPL", "LAPS"});
  EXPECT_EQ(bench.press({letter('S')}), "SASM") << "no current tool: the first held code";
  EXPECT_EQ(bench.press({letter('S')}), "SASE") << "LPME is skipped: not held";
  EXPECT_EQ(bench.press({letter('S')}), "SASM") << "wraps to the first held code";
  EXPECT_STREQ(bench.slot.current->getName(), "SASM");
  // The current tool is SASM, which is not one of L's codes, so the cycle starts at L's first held
  // code.
  EXPECT_EQ(bench.press({letter('L')}), "LAPL");
  EXPECT_EQ(bench.press({letter('L')}), "LAPS");
  EXPECT_EQ(bench.press({letter('W')}), "TRSL");
  EXPECT_EQ(bench.press({letter('W')}, orvo::MODIFIER_CTRL), "0") << "no wand on this toolbar";
  EXPECT_EQ(bench.press({letter('W')}, orvo::MODIFIER_SHIFT), "0") << "exactly the mask's modifiers";
  EXPECT_EQ(bench.press({letter('G')}), "0");
  // The three unanswered presses before this left the current tool alone.
  EXPECT_STREQ(bench.slot.current->getName(), "TRSL");
  // Two keys in one pass: the lower key value decides (Q is 70, S 72).
  EXPECT_EQ(bench.press({letter('S'), letter('Q')}), "SLCT");
}

// The key's own code order decides, not the toolbar's: TRSL stands before PTRS here and SASM
// before LPMS, yet W answers PTRS and S runs LPMS, SASM, LPME.
TEST(ToolShortcuts, CtrlWSelectsTheWandOnlyWhenHeldAndPaintCodesComeFirst) {
  ShortcutBench bench({"TRSL", "PTRS", "SASM", "LPMS", "LPME", "WAND"});
  EXPECT_EQ(bench.press({letter('W')}, orvo::MODIFIER_CTRL), "WAND");
  EXPECT_EQ(bench.press({letter('W')}), "PTRS") << "the projector's translation tool where the toolbar holds it";
  EXPECT_EQ(bench.press({letter('S')}), "LPMS");
  EXPECT_EQ(bench.press({letter('S')}), "SASM");
  EXPECT_EQ(bench.press({letter('S')}), "LPME");
}

TEST(ToolbarTools, SelectionSequenceOrderAndEvent) {
  // Events left by earlier tests would spoil the count of zero below.
  orvo::discardEvents();
  Journal journal;
  orvo::ToolSlot slot;
  orvo::ToolbarTools toolbar;
  toolbar.slot = &slot;
  SmartReference<orvo::ToolSettingsWindow> settings(new orvo::ToolSettingsWindow());
  toolbar.settingsWindow = settings.get();
  toolbar.tools.emplace_back(new RecordingTool(journal, "a", fourCC("SASM")));
  toolbar.tools.emplace_back(new RecordingTool(journal, "b", fourCC("SASE")));
  // An empty entry in the list must be tolerated; the search for LAPL matches nothing and so has
  // to get past it.
  toolbar.tools.emplace_back(nullptr);
  EXPECT_TRUE(toolbar.holdsToolType(fourCC("SASE")));
  EXPECT_FALSE(toolbar.holdsToolType(fourCC("LAPL")));
  EXPECT_FALSE(toolbar.selectToolType(fourCC("LAPL")));
  EXPECT_EQ(orvo::queuedEventCount(), 0u);

  ASSERT_TRUE(toolbar.selectToolType(fourCC("SASM")));
  // Stands in for a setting of the first tool, so that the empty window after the switch proves
  // something.
  settings->add(SmartReference<orvo::Control>(new orvo::Control()));
  // A temporary tool runs when the user picks another tool: it ends first.
  ASSERT_TRUE(slot.pushTemporaryTool(SmartReference<VPTool>(new RecordingTool(journal, "temp", fourCC("PCLR")))));
  // Drops what the set-up queued and recorded, leaving only the traces of the switch under test.
  orvo::discardEvents();
  journal.clear();
  ASSERT_TRUE(toolbar.selectToolType(fourCC("SASE")));
  // The interrupted tool is resumed before it is deactivated, and it gets no setActive:1 in
  // between. The new tool is activated and its type settings bound before its controls are placed.
  EXPECT_EQ(journal, (Journal{"temp.setActive:0", "a.setResumed:1", "a.setActive:0", "b.setActive:1",
                              "b.bindTypeSettings", "b.placeToolSettings", "b.placeToolbarOptions"}));
  EXPECT_EQ(settings->itemCount(), 0u) << "the old tool's settings are gone";
  EXPECT_STREQ(slot.current->getName(), "b");
  EXPECT_FALSE(slot.saved);
  SmartReference<orvo::Event> event = orvo::takeEvent();
  auto* change = dynamic_cast<orvo::EventToolChange*>(event.get());
  ASSERT_NE(change, nullptr);
  // The event names the interrupted tool SASM as the previous one, not the temporary PCLR that was
  // running.
  EXPECT_EQ(change->previousType, fourCC("SASM"));
  EXPECT_EQ(change->requestedType, fourCC("SASE"));
  toolbar.selectTool(nullptr);
  EXPECT_FALSE(slot.current);
  slot.current.release();
  orvo::discardEvents();
}

TEST(ToolSettingsWindow, SizesSpacingAndShortcuts) {
  SmartReference<orvo::ToolSettingsWindow> window(new orvo::ToolSettingsWindow());
  EXPECT_STREQ(window->getText(), "Tool Settings");
  EXPECT_EQ(window->getMinWidth(), 300.0f);
  EXPECT_EQ(window->getMinHeight(), 180.0f);
  EXPECT_EQ(window->getPreferredWidth(), 300.0f);
  EXPECT_EQ(window->getPreferredHeight(), 180.0f);
  EXPECT_EQ(window->marginX, 3.0f);
  EXPECT_EQ(window->marginY, 3.0f);
  EXPECT_EQ(window->itemSpacing, 4.0f);
  EXPECT_EQ(window->rowSpacing, 4.0f);
  // The initial quad is 12 wider than the preferred width while its height matches the preferred
  // one, so width and quad are checked separately.
  EXPECT_EQ(window->getQuad().width(), 312.0f);
  EXPECT_EQ(window->getQuad().height(), 180.0f);
  EXPECT_FALSE(window->acceptsShortcuts());
}

TEST(ToolInput, Defaults) {
  const orvo::ToolInput input;
  EXPECT_EQ(input.viewport, nullptr);
  EXPECT_EQ(input.scene, nullptr);
  EXPECT_TRUE(input.showGuides);
  // Button 0 is the left button, so an input without a button needs -1; a default of 0 would look
  // like a left press.
  EXPECT_EQ(input.button, -1);
  for (const orvo::PenSample& extras : input.pointerExtras) {
    EXPECT_EQ(extras.kind, 1);
    EXPECT_EQ(extras.pressure, 1.0f);
    EXPECT_EQ(extras.tiltX, 0.0f);
  }
  EXPECT_EQ(input.modifiers, 0u);
}

}  // namespace
