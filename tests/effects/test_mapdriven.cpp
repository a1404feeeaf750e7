// The map-driven effects' model paths that no render shows: the dirt panel's repair of a blend
// list index that does not match the mode, the direction tool request, the colour selection's
// list limits, its selection across a delete and its swatches letting go of moved entries, and
// the readers' clamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../renderer/logcapture.h"
#include "core/actionnames.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "effects/effectcolormask.h"
#include "effects/effectdirection.h"
#include "effects/effectdirtgenerator.h"
#include "gui/autowindow.h"
#include "gui/colorpicker.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/texturedcontrol.h"
#include "effects/gradientmap.h"
#include "layers/layerproject.h"
#include "resource/resource.h"

namespace mapdriven_test {

using namespace orvo;

// Works on the dirt, direction and colour selection effects as plain objects, setting their
// fields, calling the methods their panels would call and checking the fields, hashes and log
// lines that result. Panels are placed only where the panel code itself is under test, which is
// why the fixture starts GUIDraw. Some calls leave state outside the effect, namely the tool
// selection hook and the pending action name, and the tests that touch these clear them again
// before they end.
int countContaining(const std::vector<std::string>& p_lines, const std::string& p_text) {
  return int(std::count_if(p_lines.begin(), p_lines.end(),
                           [&](const std::string& p_line) { return p_line.find(p_text) != std::string::npos; }));
}

// Effects build gradient textures; the shared ones are released with the GUI's resources.
class MapDrivenTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so no panel is built when
  // GUIDraw did not start.
  void SetUp() override { ASSERT_TRUE(GUIDraw::init(1.0f)); }
  // GUIDraw is shut down last, so that the textures and font sheets are released while it is still
  // up.
  void TearDown() override {
    releaseSharedGradientTextures();
    releaseAllResources();
    releaseCheckerboardTexture();
    clearFontSheetCache();
    GUIDraw::shutdown();
  }
};

TEST_F(MapDrivenTest, DirtPanelRepairsAListIndexThatDoesNotMatchTheModeWithOneWarning) {
  SmartReference<EffectDirtGenerator> dirt(new EffectDirtGenerator());
  // Mode 5 belongs to list index 2, so index 4 contradicts it. The mode wins: the panel moves the
  // index to 2 and leaves the mode at 5.
  dirt->grungeListIndex = 4;
  dirt->grungeMode = 5;
  kvtest::LogCapture log;
  {
    // The window lives only in this inner block, so it is gone before the log and the fields are
    // checked.
    SmartReference<AutoWindow> window(new AutoWindow());
    dirt->placeGUI(window.get(), nullptr, dirt->channelBits);
  }
  EXPECT_EQ(countContaining(log.lines(), "EffectDirtGenerator::placeGUI - mGrungeModeSelection not matching selectedmode"), 1);
  EXPECT_EQ(dirt->grungeListIndex, 2);
  EXPECT_EQ(dirt->grungeMode, 5);
}

TEST_F(MapDrivenTest, DirtResetKeepsTheGrungeSwitchesAndTheProjectionMode) {
  SmartReference<EffectDirtGenerator> dirt(new EffectDirtGenerator());
  dirt->triPlanarGrunge = false;
  dirt->grungeEnabled = false;
  dirt->grungeRevision = 3;
  dirt->occlusionIntensity = 3.0f;
  // The reset brings mode and list index back together, from 11 and 5 to 5 and 2, the same pair
  // the panel's repair arrives at. A change to one default needs the matching change to the other.
  dirt->grungeMode = 11;
  dirt->grungeListIndex = 5;
  dirt->projector.surfaceMode = PROJECTOR_UV;
  dirt->resetDefaults(false);
  EXPECT_FALSE(dirt->triPlanarGrunge);
  EXPECT_FALSE(dirt->grungeEnabled);
  EXPECT_EQ(dirt->grungeRevision, 3u);
  EXPECT_EQ(dirt->occlusionIntensity, 1.0f);
  EXPECT_EQ(dirt->grungeMode, 5);
  EXPECT_EQ(dirt->grungeListIndex, 2);
  EXPECT_EQ(dirt->projector.surfaceMode, PROJECTOR_UV);
}

TEST_F(MapDrivenTest, DirectionCustomTypePutsTheRotationToolFirstAndAsksForIt) {
  SmartReference<EffectDirection> direction(new EffectDirection());
  uint32_t asked = 0;
  // The hook outlives this test but captures a local by reference, so it must be replaced with an
  // empty function before asked goes out of scope, as the last line does.
  effectToolSelectionHook() = Function<void(uint32_t)>([&asked](uint32_t p_code) { asked = p_code; });
  std::vector<EffectToolRequest> tools;
  direction->collectTools(tools);
  EXPECT_TRUE(tools.empty() || tools.front().code != effectTag("ROT8"));
  EXPECT_EQ(asked, 0u);
  direction->applyDirectionType(3);
  // Emptied so that front() below belongs to the second collection and not to the first.
  tools.clear();
  direction->collectTools(tools);
  ASSERT_FALSE(tools.empty());
  EXPECT_EQ(tools.front().code, effectTag("ROT8"));
  EXPECT_EQ(asked, effectTag("ROT8"));
  effectToolSelectionHook() = Function<void(uint32_t)>();
}

TEST_F(MapDrivenTest, DirectionResetGivesUpDownAndKeepsTheProjectionMode) {
  SmartReference<EffectDirection> direction(new EffectDirection());
  // Type 3 copies the custom angles into rotation, which is how the 10 gets there. The reset must
  // then clear the custom angles too, or choosing type 3 again would bring the 10 back.
  direction->customRotation[0] = 10.0f;
  direction->applyDirectionType(3);
  EXPECT_EQ(direction->rotation[0], 10.0f);
  direction->projector.surfaceMode = PROJECTOR_TRIPLANAR;
  direction->resetDefaults(false);
  EXPECT_EQ(direction->directionType, 0);
  EXPECT_EQ(direction->customRotation[0], 0.0f);
  EXPECT_EQ(direction->projector.surfaceMode, PROJECTOR_TRIPLANAR);
  // Any other type leaves the rotation.
  direction->applyDirectionType(1);
  direction->applyDirectionType(7);
  EXPECT_EQ(direction->rotation[2], 90.0f);
}

TEST_F(MapDrivenTest, DirectionTypedCustomAnglesLieInAFullTurnUnderChangeDirection) {
  SmartReference<EffectDirection> direction(new EffectDirection());
  direction->applyDirectionType(3);
  // Drops any name left by applyDirectionType, so the name checked below can only have been set by
  // customRotationTyped.
  takePendingActionName();
  direction->rotation[0] = 30.0f;
  // A negative angle is wrapped by a full turn, -90 + 360 = 270, and one that is not a number
  // becomes 0. The result goes into customRotation and back into rotation, so both hold the same
  // angles.
  direction->rotation[1] = -90.0f;
  direction->rotation[2] = NAN;
  direction->customRotationTyped();
  EXPECT_EQ(direction->customRotation[0], 30.0f);
  EXPECT_EQ(direction->customRotation[1], 270.0f);
  EXPECT_EQ(direction->customRotation[2], 0.0f);
  EXPECT_EQ(direction->rotation[1], 270.0f);
  EXPECT_EQ(pendingActionName(), "Change Direction");
  takePendingActionName();
}

TEST_F(MapDrivenTest, ColorSelectionHoldsSixteenEntriesAndRefusesDeletesPastTheEnd) {
  SmartReference<EffectColorMask> mask(new EffectColorMask());
  const float white[4] = {1, 1, 1, 1};
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(mask->addColor(white));
  kvtest::LogCapture log;
  EXPECT_FALSE(mask->addColor(white));
  EXPECT_EQ(mask->colors.size(), 16u);
  // With 16 entries the valid indices are 0 to 15, so 16 is the first one past the end and -1 lies
  // before the start. Both are refused and the list keeps its size.
  EXPECT_FALSE(mask->deleteColor(16));
  EXPECT_FALSE(mask->deleteColor(-1));
  EXPECT_EQ(mask->colors.size(), 16u);
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(countContaining(lines, "EffectColorMask::addColor exceeds max 16 entries"), 1);
  EXPECT_EQ(countContaining(lines, "EffectColorMask::deleteColor 16 exceeds 16 entries"), 1);
}

TEST_F(MapDrivenTest, ColorSelectionPicksFillTheSelectedEntryWhichFollowsADeleteAboveIt) {
  SmartReference<EffectColorMask> mask(new EffectColorMask());
  for (float red : {0.1f, 0.2f, 0.3f}) {
    const float color[4] = {red, 0, 0, 1};
    mask->addColor(color);
  }
  // The selected entry is the one with red 0.2. Deleting entry 0 shifts it down to index 0, and
  // selected has to go from 1 to 0 with it, or the next pick would change the 0.3 entry.
  mask->selected = 1;
  mask->deleteColor(0);
  EXPECT_EQ(mask->selected, 0);
  // A pick with alpha 0 is ignored, so red stays 0.2. The same colour with alpha 1 is then
  // written, and only to the selected entry.
  const float transparent[4] = {0, 1, 0, 0};
  mask->onColorPicked(transparent);
  EXPECT_EQ(mask->colors[0].red, 0.2f);
  const float green[4] = {0, 1, 0, 1};
  mask->onColorPicked(green);
  EXPECT_EQ(mask->colors[0].green, 1.0f);
  EXPECT_EQ(mask->colors[1].red, 0.3f);
  // Deleting below the selection leaves it.
  mask->deleteColor(1);
  EXPECT_EQ(mask->selected, 0);
}

// A swatch kept open while an entry is added or deleted no longer edits the moved list.
TEST_F(MapDrivenTest, ColorSelectionRowsLetGoOfEntriesThatMove) {
  // Entries move in two ways: adding may reallocate the vector, and deleting shifts the later
  // entries down.
  for (bool adding : {true, false}) {
    SmartReference<EffectColorMask> mask(new EffectColorMask());
    const float red[4] = {1, 0, 0, 1};
    mask->addColor(red);
    mask->addColor(red);
    // Asks for a capacity no larger than the size, so that the next addColor has to reallocate and
    // move the entries.
    mask->colors.shrink_to_fit();
    SmartReference<AutoWindow> window(new AutoWindow());
    mask->placeGUI(window.get(), nullptr, mask->channelBits);
    // Holds a reference of its own, so the swatch can still be examined after its entry or row has
    // let go of it.
    SmartReference<ColorPicker> swatch(mask->colors[1].swatch);
    ASSERT_TRUE(swatch);
    // Kept only to be compared as an address. Once the list has moved it may point to freed memory
    // and must not be read through.
    const float* field = &mask->colors[1].red;
    // The swatch edits its entry through the stored-colour conversion.
    EXPECT_TRUE(swatch->hasAccessors());
    EXPECT_EQ(swatch->getColor().r, 1.0f);
    if (adding) {
      ASSERT_TRUE(mask->addColor(red));
      // Only the adding branch refreshes the panel here; after deleteColor the swatch must have
      // let go without that call.
      mask->refreshUI();
    } else {
      ASSERT_TRUE(mask->deleteColor(0));
    }
    EXPECT_NE(swatch->getColorStorage(), field) << (adding ? "adding" : "deleting");
    EXPECT_FALSE(swatch->hasAccessors()) << (adding ? "adding" : "deleting");
    // Nor does it write to the entries through its colour conversion.
    swatch->clickCallback.invokeWithSender(swatch.get(), swatch.get());
    // The entries are pure red, so a write that still reached one of them would show up as a blue
    // other than 0.
    ColorRGBA blue;
    blue.r = 0.0f, blue.g = 0.0f, blue.b = 1.0f;
    swatch->setColor(blue, true);
    for (const ColorMaskEntry& entry : mask->colors) EXPECT_EQ(entry.blue, 0.0f) << (adding ? "adding" : "deleting");
  }
}

TEST_F(MapDrivenTest, ColorSelectionSourceAndEntriesChangeTheHash) {
  SmartReference<EffectColorMask> mask(new EffectColorMask());
  const uint64_t empty = mask->settingsHash(2);
  mask->source = 2;
  const uint64_t source = mask->settingsHash(2);
  EXPECT_NE(empty, source);
  const float red[4] = {1, 0, 0, 1};
  mask->addColor(red);
  // Each hash is compared with the one taken just before the change, so source, entry and
  // threshold are each shown to count on their own.
  const uint64_t one = mask->settingsHash(2);
  mask->colors[0].threshold = 0.5f;
  EXPECT_NE(one, source);
  EXPECT_NE(mask->settingsHash(2), one);
}

}  // namespace mapdriven_test
