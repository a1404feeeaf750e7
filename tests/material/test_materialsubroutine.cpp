// The subroutine base: the slot table and factories, display names, carrying values over,
// typed access, naming defines, the state hash, channel swizzles and change events.
#include <gtest/gtest.h>

#include <cstring>

#include "core/eventqueue.h"
#include "image/image.h"
#include "material/materialevents.h"
#include "material/matfieldtexture.h"
#include "material/srdisplacement.h"
#include "material/srmerge.h"
#include "material/subroutineslots.h"
#include "materialtestutil.h"

using namespace orvo;

namespace {

// Gives each test its own material, held in a counted reference because the placements take only
// its raw pointer from owner.get(). The material is made after the base fixture is set up and
// dropped before the base is torn down.
class Subroutines : public mattest::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    owner = makeReference<MaterialResource>();
  }
  void TearDown() override {
    // Released ahead of the base TearDown, the reverse of SetUp, so this reference doesn't outlive
    // what the base fixture provides.
    owner = nullptr;
    MaterialTest::TearDown();
  }
  SmartReference<MaterialResource> owner;
};

// A subroutine that acts as the clearcoat copy in slot 8, like the reflection family.
class SecondaryTestSubroutine : public MaterialSubroutine {
 public:
  explicit SecondaryTestSubroutine(const SubroutinePlacement& p_placement) : MaterialSubroutine(p_placement) {
    // The same class can stand for either role, since the placement decides: in slot 5 its names
    // stay plain, in slot 8 they take the "Secondary" suffix.
    m_secondarySlot = 8;
  }
};

// Multiplies before the XOR, which is FNV-1; FNV-1a does it the other way round and gives other
// hashes. Unsigned overflow supplies the modulo 2^64, and no bytes at all return the starting
// value.
uint64_t fnv1Reference(const std::vector<uint8_t>& p_bytes, uint64_t p_hash = 0xcbf29ce484222325ull) {
  for (uint8_t b : p_bytes) p_hash = (p_hash * 0x100000001b3ull) ^ b;
  return p_hash;
}

// Appends the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
void appendWord(std::vector<uint8_t>& r_bytes, uint32_t p_word) {
  for (int i = 0; i < 4; ++i) r_bytes.push_back(uint8_t(p_word >> (8 * i)));
}

TEST_F(Subroutines, FactoriesFollowTheSlotTable) {
  SubroutinePlacement placement{owner.get(), 0};
  auto height = createSubroutineBySlot(placement, "Height");
  ASSERT_TRUE(height);
  EXPECT_EQ(height->getClassName(), "SRDisplacementHeight");
  EXPECT_EQ(height->getDisplayName(), "Height");
  // 0x280 is bits 7 and 9.
  EXPECT_EQ(height->enabledPasses(), 0x280);
  // Labels are looked up in the placement's row only; "None", "" and null give null.
  placement.slot = 15;
  EXPECT_FALSE(createSubroutineBySlot(placement, "Height"));
  // The cast is needed for the list to compile: the literals decay to const char*, but a bare
  // nullptr has a type of its own and the element type could not be deduced.
  for (const char* label : {"None", "", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(createSubroutineBySlot(placement, label));
  EXPECT_EQ(createSubroutineBySlot(placement, "Merge")->enabledPasses(), 0x3c37);
  // Bad placements.
  EXPECT_FALSE(createSubroutineBySlot({nullptr, 15}, "Merge"));
  // Slots run from 0 to 15, so 16 is the first one past the table.
  EXPECT_FALSE(createSubroutineBySlot({owner.get(), 16}, "Merge"));

  // By class name, in any slot of the table; names of older versions convert, three of them
  // forcing slot 4 into the placement before the class is made.
  SubroutinePlacement anywhere{owner.get(), 7};
  // The placement says slot 7 though "Merge" was found in row 15 above: a lookup by class name
  // isn't tied to the placement's row.
  EXPECT_EQ(createSubroutineByClassName(anywhere, "SRMerge")->getClassName(), "SRMerge");
  EXPECT_FALSE(createSubroutineByClassName(anywhere, "SRNoSuchThing"));
  EXPECT_FALSE(createSubroutineByClassName(anywhere, nullptr));
  SubroutinePlacement skin{owner.get(), 3};
  // The result is dropped because the effect under test is on the placement, which goes in by
  // reference and comes back with slot 3 changed to 4.
  createSubroutineByClassName(skin, "SRDiffusionSkin");
  EXPECT_EQ(skin.slot, 4);

  EXPECT_STREQ(slotIdentifier(8), "SRClearcoatReflection");
  EXPECT_STREQ(slotDisplayName(13), "Transparency");
  EXPECT_EQ(slotIdentifier(16), nullptr);
}

TEST_F(Subroutines, CarryingValuesOverKeepsTheMap) {
  SubroutinePlacement placement{owner.get(), 0};
  auto height = createSubroutineBySlot(placement, "Height");
  auto vector = createSubroutineBySlot(placement, "Vector");
  SmartReference<TextureResource> map = getTextureResource("data/texture/gray.tga", cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(map);
  ASSERT_TRUE(height->setTextureField("Displacement Map", map));
  ASSERT_TRUE(height->setFloatField("Scale", 0.3f));
  ASSERT_TRUE(height->setBoolField("Generate Normals", true));
  // Source and target are different classes, so the values can only be checked through the field
  // names both of them have.
  vector->copyFieldsFrom(*height);
  SmartReference<TextureResource> copied;
  ASSERT_TRUE(vector->getTextureField("Displacement Map", copied));
  // Comparing pointers shows that both subroutines refer to one texture object, not to two equal
  // ones.
  EXPECT_EQ(copied.get(), map.get());
  float scale = 0;
  bool normals = false;
  EXPECT_TRUE(vector->getFloatField("Scale", scale));
  EXPECT_FLOAT_EQ(scale, 0.3f);
  EXPECT_TRUE(vector->getBoolField("Generate Normals", normals));
  EXPECT_TRUE(normals);
  // Typed access fails for another kind or a missing name; a disabled texture field too.
  int32_t channel = 0;
  EXPECT_FALSE(vector->getEnumField("Scale", channel));
  EXPECT_FALSE(vector->getFloatField("Nope", scale));
  // The same name was read successfully above, so the enabled state is all that can make the next
  // read fail.
  vector->findField("Displacement Map")->setEnabled(false);
  EXPECT_FALSE(vector->getTextureField("Displacement Map", copied));
}

TEST_F(Subroutines, HashIsFnv1OverClassAndFields) {
  SubroutinePlacement placement{owner.get(), 15};
  auto merge = createSubroutineBySlot(placement, "Merge");
  // Rebuilds the hash input from the live fields on each call, so the second call sees the edited
  // tiling. The class name goes in without length or terminator, then four bytes of value hash and
  // four of type code per field, in field order.
  auto expected = [&merge]() {
    std::vector<uint8_t> bytes(merge->getClassName().begin(), merge->getClassName().end());
    for (const auto& field : merge->fields()) {
      appendWord(bytes, field->hashValue());
      appendWord(bytes, field->getTypeCode());
    }
    return fnv1Reference(bytes);
  };
  const uint64_t before = merge->computeHash();
  EXPECT_EQ(before, expected());
  merge->setFloatField("Tile U", 3.0f);
  EXPECT_NE(merge->computeHash(), before);
  EXPECT_EQ(merge->computeHash(), expected());
  // Material: FNV-1 over each subroutine's eight bytes; the empty material is the basis.
  EXPECT_EQ(makeReference<MaterialResource>()->computeHash(), 0xcbf29ce484222325ull);
}

TEST_F(Subroutines, NamingDefinesOfPrimaryAndSecondary) {
  SecondaryTestSubroutine primary({owner.get(), 5});
  SecondaryTestSubroutine secondary({owner.get(), 8});
  ShaderDefineGroup a, b;
  primary.addNameDefines(a, {"ReflectionGGXEnv"});
  secondary.addNameDefines(b, {"ReflectionGGXEnv"});
  // Stops the test here on a wrong count, since the lines below index the vector.
  ASSERT_EQ(a.defines.size(), 1u);
  EXPECT_EQ(a.defines[0].name, "_p");
  EXPECT_EQ(a.defines[0].parameters, "name");
  EXPECT_EQ(a.defines[0].value, "name");
  ASSERT_EQ(b.defines.size(), 3u);
  // With token pasting, _p(uTint) expands to uTintSecondary, the same name secondaryName builds
  // below.
  EXPECT_EQ(b.defines[0].value, "name##Secondary");
  EXPECT_EQ(b.defines[1].name, "SUBROUTINE_SECONDARY");
  EXPECT_EQ(b.defines[2].name, "ReflectionGGXEnv");
  EXPECT_EQ(b.defines[2].value, "ReflectionGGXEnvSecondary");
  EXPECT_EQ(secondary.secondaryName("uTint"), "uTintSecondary");
  EXPECT_EQ(primary.secondaryName("uTint"), "uTint");
}

TEST_F(Subroutines, ChannelSwizzles) {
  ImageDesc desc;
  desc.width = desc.height = 4;
  desc.format = cpr::R8;
  cpr::TextureDesc r8;
  r8.width = r8.height = 4;
  r8.format = cpr::R8;
  // The image and the texture description agree in size and format, so this is a true one-channel
  // texture: channels 0 to 2 all select red, and 3 selects alpha.
  SmartReference<TextureResource> single = createTextureResource(r8, createImage(desc), 0);
  SmartReference<TextureResource> rgba = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(single && rgba);
  struct Case {
    const TextureResource* texture;
    int32_t channel;
    float expected[4];
  } cases[] = {
      {single.get(), 0, {1, 0, 0, 0}}, {single.get(), 2, {1, 0, 0, 0}}, {single.get(), 3, {0, 0, 0, 1}},
      {rgba.get(), 2, {0, 0, 1, 0}},   {rgba.get(), 3, {0, 0, 0, 1}},   {nullptr, 5, {-1, 0, 0, 0}},
      {rgba.get(), -1, {-1, 0, 0, 0}},  // a negative channel never writes outside the vector
  };
  for (const Case& c : cases) {
    // 9 appears in no expected vector, so a component left unwritten shows up as a failure.
    float swizzle[4] = {9, 9, 9, 9};
    MaterialSubroutine::channelSwizzle(c.texture, c.channel, swizzle);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(swizzle[i], c.expected[i]) << "channel " << c.channel << " component " << i;
  }
}

TEST_F(Subroutines, FieldEditsPostMaterialChanges) {
  bool changed = false;
  owner->setSubroutine("Height", 0, changed, false);
  ASSERT_TRUE(changed);
  // Placing the subroutine may post events too; clearing them makes the next two taken those of
  // the field calls.
  discardEvents();
  auto height = owner->getSubroutine(0);
  // No value is altered here: the two calls alone must post, and the events are taken in the order
  // of the calls.
  height->findField("Scale")->liveChange();
  height->findField("Scale")->commit();
  auto live = takeEvent();
  auto committed = takeEvent();
  // A dynamic_cast of null gives null, so a missing event and one of another type both end at the
  // assertion below.
  auto* first = dynamic_cast<EventMaterialChange*>(live.get());
  auto* second = dynamic_cast<EventMaterialChange*>(committed.get());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->material.get(), owner.get());
  // Slot 0 is bit 0 of the mask.
  EXPECT_EQ(first->slotMask, 1u);
  EXPECT_TRUE(first->live);
  EXPECT_TRUE(first->fieldChanged);
  EXPECT_FALSE(second->live);
  EXPECT_TRUE(second->fieldChanged);
}

}  // namespace
