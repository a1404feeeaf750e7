// The material text: written and read back, older slot names, unknown tokens, sections
// without "@End", values followed by "@End", repeated field names, clamped values, and
// damaged texts that must never crash.
#include <gtest/gtest.h>

#include <random>

#include "core/eventqueue.h"
#include "material/materialevents.h"
#include "material/matfield.h"
#include "material/srmerge.h"
#include "material/subroutineslots.h"
#include "materialtestutil.h"

using namespace orvo;

namespace {

class MaterialText : public mattest::MaterialTest {};

const char* const kHeightAndMerge =
    "@Sub SRDisplacement = SRDisplacementHeight\n"
    "    Displacement Map = nil\n"
    "    Channel = 2\n"
    "    Scale = 0.125\n"
    "    Scale Center = 0.5\n"
    "    Generate Normals = 1\n"
    "    Relative Scale = 0\n"
    "@End\n"
    "\n"
    "@Sub SRMerge = SRMerge\n"
    "    Texture Tiling = 4\n"
    "    Tile U = 2\n"
    "    Offset U = 0\n"
    "    Tile V = 1\n"
    "    Offset V = 0.5\n"
    "    Wrap = 2\n"
    "    Aniso = 4\n"
    "    Filter = 0\n"
    "@End\n"
    "\n";

TEST_F(MaterialText, WrittenTextReadsBackTheSame) {
  bool read = false;
  auto first = material(kHeightAndMerge, &read);
  EXPECT_TRUE(read);
  EXPECT_EQ(first->toString(), kHeightAndMerge);
  auto second = material(first->toString());
  EXPECT_EQ(second->toString(), kHeightAndMerge);
  EXPECT_EQ(second->computeHash(), first->computeHash());
  // A displacement posts the change meshes listen to: slot mask 1, no flags.
  bool displaced = false;
  while (SmartReference<Event> event = takeEvent())
    if (auto* change = dynamic_cast<EventMaterialChange*>(event.get()))
      displaced = displaced || (change->slotMask == 1 && !change->live && !change->fieldChanged);
  EXPECT_TRUE(displaced);
  // The empty material writes nothing.
  EXPECT_EQ(makeReference<MaterialResource>()->toString(), "");
}

// A value typed precisely survives any number of saves and loads of the text.
TEST_F(MaterialText, PreciseValuesSurviveRoundTrips) {
  auto m = material("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.1234567 0.7654321 1e-07\n@End\n\n"
                    "@Sub SRMerge = SRMerge\n    Offset U = 0.1234567\n@End\n\n");
  for (int round = 0; round < 3; ++round) m = material(m->toString());
  float offset = 0.0f;
  m->getSubroutine(15)->getFloatField("Offset U", offset);
  EXPECT_EQ(offset, 0.1234567f);
  EXPECT_NE(m->toString().find("Color = 0.1234567 0.7654321 1e-07\n"), std::string::npos) << m->toString();
  EXPECT_NE(m->toString().find("Offset U = 0.1234567\n"), std::string::npos) << m->toString();
}

TEST_F(MaterialText, ReadResults) {
  struct Case {
    const char* text;
    bool read;
    bool slot0;
  } cases[] = {
      {"", false, false},
      {"@Sub SRDisplacement = SRDisplacementVector\n@End\n", false, true},  // no merge: false, slot kept
      // A section without "@End" swallows the merge header as an unknown field line.
      {"@Sub SRDisplacement = SRDisplacementHeight\n    Scale = 1\n@Sub SRMerge = SRMerge\n@End\n", false, true},
      {"@Sub Displacement = SRDisplacementHeight\n@End\n@Sub Merge = SRMerge\n@End\n", true, true},
      {"@Sub SRMerge = SRMerge\n    Filter = 0@End\n", true, false},
      {"junk tokens @Sub SRMerge = SRMerge\n\n\n  Wrap = 0\n\n@End", true, false},
      // A text saved by an editor that starts UTF-8 files with a byte-order mark.
      {"\xEF\xBB\xBF@Sub SRDisplacement = SRDisplacementVector\n@End\n@Sub SRMerge = SRMerge\n@End\n", true, true},
  };
  for (const Case& c : cases) {
    bool read = true;
    auto m = material(c.text, &read);
    EXPECT_EQ(read, c.read) << c.text;
    EXPECT_EQ(bool(m->getSubroutine(0)), c.slot0) << c.text;
  }
  auto m = material("@Sub SRMerge = SRMerge\n    Filter = 0@End\n");
  bool filter = true;
  ASSERT_TRUE(m->getSubroutine(15)->getBoolField("Filter", filter));
  EXPECT_FALSE(filter);
  EXPECT_FALSE(makeReference<MaterialResource>()->fromString(nullptr));
}

TEST_F(MaterialText, UnknownSlotsAndClassesAreLoggedAndSkipped) {
  const uint32_t mark = logEntryCount();
  bool read = false;
  auto m = material(
      "@Sub SRSubdivision = SRSubdivisionThing\n    Level = 3\n@End\n"
      "@Sub SRSurface = SRSurfaceFromTheFuture\n    Strength = 1\n@End\n"
      "@Sub SRMerge = SRMerge\n@End\n",
      &read);
  EXPECT_TRUE(read);
  EXPECT_TRUE(kvtest::logContains(mark, "unknown token 'SRSubdivision' found in Material file"));
  EXPECT_TRUE(kvtest::logContains(mark, "unknown token 'SRSurfaceFromTheFuture' found in Material file"));
  EXPECT_FALSE(m->getSubroutine(1));
  int32_t slot = -1;
  for (auto [name, expected] : std::vector<std::pair<const char*, int32_t>>{
           {"Diffuse", 2}, {"Diffuse Light", 3}, {"Specular", 7}, {"Specular Light", 5}, {"SREmissive", 11},
           {"SRReflection2", 8}, {"Displacement", 0}, {"SRMerge", 15}, {"Clearcoat Reflection", 8}}) {
    EXPECT_TRUE(MaterialResource::findSlotByName(name, slot)) << name;
    EXPECT_EQ(slot, expected) << name;
  }
  EXPECT_FALSE(MaterialResource::findSlotByName("SRSubdivision", slot));
}

TEST_F(MaterialText, RepeatedNamesFillFieldsInOrderAndValuesAreClamped) {
  // The n-th line of a name fills the n-th field of that name; one more line is skipped.
  auto m = material("@Sub SRMerge = SRMerge\n    Tile U = 3\n    Tile U = 5\n    Aniso = 99\n@End\n");
  float tileU = 0;
  int32_t aniso = 0;
  m->getSubroutine(15)->getFloatField("Tile U", tileU);
  m->getSubroutine(15)->getEnumField("Aniso", aniso);
  EXPECT_FLOAT_EQ(tileU, 3.0f);
  EXPECT_EQ(aniso, 4) << "\"Aniso\" beyond its choices is clamped";
  auto low = material("@Sub SRMerge = SRMerge\n    Aniso = -3\n@End\n");
  low->getSubroutine(15)->getEnumField("Aniso", aniso);
  EXPECT_EQ(aniso, 0);
}

// Text left on a line after its value, or a line without "=", names no field and is skipped
// alone: the field on the next line still reads.
TEST_F(MaterialText, LeftoverTextSkipsOnlyItsOwnLine) {
  auto m = material("@Sub SRMerge = SRMerge\n    Tile U = 2,5\n    Tile V = 3\n    stray words\n"
                    "    Offset U = 0.25 0.5\n    Offset V = 0.75\n    Aniso = 2.0\n    Wrap = 1\n@End\n");
  float tileU = 0, tileV = 0, offsetU = 0, offsetV = 0;
  int32_t aniso = 0, wrap = 0;
  const SmartReference<MaterialSubroutine> merge = m->getSubroutine(15);
  ASSERT_TRUE(merge);
  merge->getFloatField("Tile U", tileU);
  merge->getFloatField("Tile V", tileV);
  merge->getFloatField("Offset U", offsetU);
  merge->getFloatField("Offset V", offsetV);
  merge->getEnumField("Aniso", aniso);
  merge->getEnumField("Wrap", wrap);
  EXPECT_EQ(tileU, 2.0f);
  EXPECT_EQ(tileV, 3.0f);
  EXPECT_EQ(offsetU, 0.25f);
  EXPECT_EQ(offsetV, 0.75f);
  EXPECT_EQ(aniso, 2);
  EXPECT_EQ(wrap, 1);
}

TEST_F(MaterialText, DamagedTextsNeverCrash) {
  std::mt19937 random(1234);
  const std::string base = kHeightAndMerge;
  const char* const inserts[] = {"@Sub", "@End", "=", "\n", "1e999999", "-2147483649", "nan", "@Tex file \"",
                                 "\r", "\"", "SRMerge", "@EndTex", "99999999999999999999", "\t"};
  for (int round = 0; round < 300; ++round) {
    std::string text = base;
    const int edits = 1 + int(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        case 0:
          text.insert(at, inserts[random() % (sizeof(inserts) / sizeof(inserts[0]))]);
          break;
        case 1:
          text.erase(at, random() % 12);
          break;
        default:
          if (at < text.size()) text[at] = char(random() % 256);
          break;
      }
    }
    auto m = material(text);
    // Whatever was read writes and reads again.
    material(m->toString());
  }
}

// Every subroutine of every slot, each of its number, choice, switch and colour fields moved
// off its default, survives the text: written, read into a new material and written again, it
// gives the same text.
TEST_F(MaterialText, EveryFieldOfEverySubroutineRoundTrips) {
  int checked = 0;
  for (int32_t slot = 0; slot < 16; ++slot) {
    for (uint32_t choice = 0; choice < SUBROUTINE_CHOICES_PER_SLOT; ++choice) {
      const char* className = slotChoiceClass(slot, choice);
      if (!className || !isSubroutineClassBuilt(className)) continue;
      SmartReference<MaterialResource> first = material("@Sub SRMerge = SRMerge\n@End\n");
      SubroutinePlacement placement{first.get(), slot};
      SmartReference<MaterialSubroutine> subroutine = createSubroutineByClassName(placement, className);
      ASSERT_TRUE(subroutine) << className;
      first->placeSubroutine(placement.slot, subroutine);
      for (const auto& field : subroutine->fields()) {
        switch (field->getTypeCode()) {
          case MATFIELD_FLOAT: {
            auto& f = static_cast<MatFieldFloat&>(*field);
            *f.value() = f.minimum() + (f.maximum() - f.minimum()) * 0.3712f;
            break;
          }
          case MATFIELD_INT: {
            auto& f = static_cast<MatFieldInt&>(*field);
            *f.value() = f.maximum();
            break;
          }
          case MATFIELD_BOOL:
            *static_cast<MatFieldBool&>(*field).value() ^= true;
            break;
          case MATFIELD_ENUM: {
            auto& f = static_cast<MatFieldEnum&>(*field);
            *f.value() = int32_t(f.choices().size()) - 1;
            break;
          }
          case MATFIELD_COLOR: {
            float* rgb = static_cast<MatFieldColor&>(*field).value();
            rgb[0] = 0.125f, rgb[1] = 1.0f / 3.0f, rgb[2] = 0.9f;
            break;
          }
          default:
            break;
        }
      }
      const std::string text = first->toString();
      SmartReference<MaterialResource> second = material(text);
      EXPECT_EQ(second->toString(), text) << className << " in slot " << slot;
      ++checked;
    }
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
