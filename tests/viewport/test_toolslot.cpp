// The tool slot's temporary tools and the per-type settings records: what is active, what is
// counted, which record a tool holds, and who keeps a reference when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recordingtool.h"
#include "scene/fourcc.h"
#include "scene/vptool.h"

namespace {

using orvo::SmartReference;
using orvo::ToolSlot;
using orvo::VPTool;
using vptest::RecordingTool;

using Journal = std::vector<std::string>;

// Pushes temporary tools onto a ToolSlot and pops them again, and activates tools directly to see
// which settings record each one ends up with. The recording tools write their calls into a shared
// journal, so a test can compare the exact order of calls, while a destroyed flag shows when the
// last reference went. Settings records outlive the tools that made them, so each test uses type
// codes of its own; a code activated earlier would break the check that no record exists yet.
TEST(ToolSlot, TemporaryToolSetsTheCurrentToolAsideAndResumesIt) {
  Journal journal;
  ToolSlot slot;
  SmartReference<RecordingTool> main(new RecordingTool(journal, "main", orvo::fourCC("TSA1")));
  slot.current = main;
  // Activated by hand before the push, so the record is bound and the activation count already
  // stands at 1. The journal is cleared afterwards to leave only the calls made by push and pop.
  main->setActive(true);
  orvo::VPToolTypeSettings* record = main->typeSettings;
  ASSERT_NE(record, nullptr);
  journal.clear();

  // Pushing an empty reference leaves the viewports without a tool.
  EXPECT_TRUE(slot.pushTemporaryTool(SmartReference<VPTool>()));
  EXPECT_FALSE(main->active);
  EXPECT_FALSE(slot.current);
  EXPECT_EQ(slot.saved.get(), main.get());

  // A second push while the first runs is refused and releases what it was given.
  bool destroyed = false;
  EXPECT_FALSE(slot.pushTemporaryTool(SmartReference<VPTool>(new RecordingTool(journal, "other", orvo::fourCC("TSA2"), &destroyed))));
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(slot.current);
  EXPECT_EQ(slot.saved.get(), main.get());

  EXPECT_TRUE(slot.popTemporaryTool());
  EXPECT_EQ(slot.current.get(), main.get());
  EXPECT_FALSE(slot.saved);
  EXPECT_TRUE(main->active);
  // One activation by hand and one by the resume: resuming counts as an activation but keeps the
  // record already bound.
  EXPECT_EQ(main->activationCount, 2);
  EXPECT_EQ(main->typeSettings, record);
  EXPECT_EQ(journal, (Journal{"main.setResumed:0", "main.setResumed:1"})) << "no settings binding on resume";
  EXPECT_EQ(orvo::lastActivatedToolType(), orvo::fourCC("TSA1"));

  EXPECT_FALSE(slot.popTemporaryTool()) << "nothing to pop";
  EXPECT_EQ(slot.current.get(), main.get());
}

TEST(ToolSlot, PushedToolIsActivatedAndDeactivatedOnPop) {
  Journal journal;
  ToolSlot slot;
  SmartReference<RecordingTool> main(new RecordingTool(journal, "main", orvo::fourCC("TSB1")));
  // main is never activated here, yet the push still sets it aside with setResumed:0 and the pop
  // resumes it.
  slot.current = main;
  bool destroyed = false;
  EXPECT_TRUE(slot.pushTemporaryTool(SmartReference<VPTool>(new RecordingTool(journal, "temp", orvo::fourCC("TSB2"), &destroyed))));
  EXPECT_EQ(orvo::lastActivatedToolType(), orvo::fourCC("TSB2"));
  EXPECT_TRUE(slot.popTemporaryTool());
  EXPECT_TRUE(destroyed) << "the slot held the only reference";
  // The order matters: the old tool steps aside before the new one starts, and the temporary tool
  // is switched off before the old one resumes, so the two are not active together.
  EXPECT_EQ(journal, (Journal{"main.setResumed:0", "temp.setActive:1", "temp.bindTypeSettings", "temp.setActive:0",
                              "main.setResumed:1"}));
}

// A temporary tool that ends itself from inside one of its own handlers.
class SelfEndingTool : public VPTool {
 public:
  SelfEndingTool(ToolSlot& r_slot, bool& r_destroyed) : m_slot(r_slot), m_destroyed(r_destroyed) {}
  ~SelfEndingTool() override { m_destroyed = true; }
  uint32_t getTypeCode() const override { return orvo::fourCC("TSC1"); }
  const char* getName() const override { return "self"; }
  void animate() override {
    // The pop drops the slot's reference to this very object. The next statement still touches its
    // members, so it needs the reference held by the caller.
    m_slot.popTemporaryTool();
    // Still alive: the caller holds a reference for the call.
    finishedAlive = !m_destroyed;
  }
  bool finishedAlive = false;

 private:
  ToolSlot& m_slot;
  bool& m_destroyed;
};

TEST(ToolSlot, HandlerThatPopsItselfCompletes) {
  Journal journal;
  ToolSlot slot;
  slot.current = new RecordingTool(journal, "main", orvo::fourCC("TSC2"));
  bool destroyed = false;
  SelfEndingTool* tool = new SelfEndingTool(slot, destroyed);
  ASSERT_TRUE(slot.pushTemporaryTool(SmartReference<VPTool>(tool)));
  {
    // This counted copy is what keeps the tool alive through animate(); after the pop inside it,
    // it is the last reference.
    SmartReference<VPTool> call = slot.currentTool();
    call->animate();
    EXPECT_TRUE(tool->finishedAlive);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed) << "dropped once the caller let go";
  EXPECT_STREQ(slot.current->getName(), "main");
}

TEST(ToolTypeSettings, SharedByCodeAndKeptAfterTheToolsAreGone) {
  Journal journal;
  const uint32_t code = orvo::fourCC("TSD1");
  EXPECT_EQ(orvo::findToolTypeSettings(code), nullptr) << "made on the first activation only";
  orvo::VPToolTypeSettings* record = nullptr;
  {
    SmartReference<RecordingTool> a(new RecordingTool(journal, "a", code));
    SmartReference<RecordingTool> b(new RecordingTool(journal, "b", code));
    EXPECT_EQ(a->typeSettings, nullptr);
    a->setActive(true);
    b->setActive(true);
    a->setActive(true);
    EXPECT_EQ(a->activationCount, 2);
    EXPECT_EQ(a->typeSettings, b->typeSettings);
    record = a->typeSettings;
    // A marker written through the first tool's record; reading 7 through c after a and b are gone
    // proves that the record itself survived.
    record->unused = 7;
  }
  SmartReference<RecordingTool> c(new RecordingTool(journal, "c", code));
  c->setActive(true);
  EXPECT_EQ(c->typeSettings, record);
  EXPECT_EQ(c->typeSettings->unused, 7);
  SmartReference<RecordingTool> other(new RecordingTool(journal, "o", orvo::fourCC("TSD2")));
  other->setActive(true);
  EXPECT_NE(other->typeSettings, record);
}

}  // namespace
