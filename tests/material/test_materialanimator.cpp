// The material animator on real materials: the group tree per subroutine and its binding to
// the field storage, keeping the tree in step when slots change, rebinding, texture tiling and
// applying the timeline with its change events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "material/materialanimator.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "material/materialevents.h"
#include "material/matfield.h"
#include "material/srcustom.h"
#include "mesh/meshmeasure.h"
#include "materialtestutil.h"
#include "anim/timeline.h"
#include "app/editor.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

using namespace orvo;

namespace {

class MaterialAnimatorTest : public mattest::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    material = makeReference<MaterialResource>();
  }
  void TearDown() override {
    material = nullptr;
    MaterialTest::TearDown();
  }

  // Fills slots by label, in the order given.
  void fill(const std::vector<std::pair<int32_t, const char*>>& p_slots) {
    for (const auto& [slot, label] : p_slots) {
      bool changed = false;
      material->setSubroutine(label, slot, changed, false);
      ASSERT_TRUE(changed) << label;
    }
  }
  MaterialAnimator& animator() { return *material->getAnimator(); }
  AnimatedPropertySet& set() { return *animator().getPropertySet(); }
  std::vector<std::string> groups() {
    std::vector<std::string> names;
    for (PropertyGroup* child : set().getRootGroup()->children) names.push_back(child->name);
    return names;
  }
  // The property at "Group/.../Name" below the root.
  AnimatedProperty* at(const std::string& p_path, uint32_t p_groupOccurrence = 0) {
    PropertyGroup* group = set().getRootGroup();
    size_t start = 0, slash;
    bool first = true;
    while (group && (slash = p_path.find('/', start)) != std::string::npos) {
      group = group->findChildNth(p_path.substr(start, slash - start).c_str(), first ? p_groupOccurrence : 0);
      first = false;
      start = slash + 1;
    }
    return group ? group->findProperty(p_path.substr(start).c_str(), false, false) : nullptr;
  }
  float* floatStorage(int32_t p_slot, const char* p_field) {
    auto* field = dynamic_cast<MatFieldFloat*>(material->getSubroutine(p_slot)->findField(p_field).get());
    return field ? field->value() : nullptr;
  }
  // Applies time p_time and returns the OR of the posted masks (0 when nothing was posted),
  // with the number of events in r_events.
  uint32_t apply(float p_time, bool p_force = false, int* r_events = nullptr) {
    discardEvents();
    timeline.snapToFrame = false;
    timeline.time = p_time;
    animator().applyTimeline(timeline, p_force);
    uint32_t mask = 0;
    int events = 0;
    while (SmartReference<Event> event = takeEvent()) {
      auto* change = dynamic_cast<EventMaterialChange*>(event.get());
      if (!change) continue;
      EXPECT_EQ(change->material.get(), material.get());
      EXPECT_TRUE(change->fieldName.empty());
      mask |= change->slotMask;
      ++events;
    }
    if (r_events) *r_events = events;
    return mask;
  }
  // Keys p_path at frames 0 and 30 with the two values.
  void keyTwo(const std::string& p_path, double p_at0, double p_at30) {
    AnimatedProperty* property = at(p_path);
    ASSERT_NE(property, nullptr) << p_path;
    property->keys.setKeyFrame(p_at0, 0, KEYFRAME_LINEAR);
    property->keys.setKeyFrame(p_at30, 30, KEYFRAME_LINEAR);
  }

  SmartReference<MaterialResource> material;
  Timeline timeline;
};

TEST_F(MaterialAnimatorTest, GroupsFollowTheSlotsWithMainFirst) {
  fill({{15, "Merge"}});
  EXPECT_EQ(groups(), std::vector<std::string>({"Main"}));
  fill({{13, "Cutout"}, {4, "Refraction"}, {2, "Albedo"}, {0, "Height"}});
  EXPECT_EQ(groups(), std::vector<std::string>({"Main", "Height", "Albedo", "Refraction", "Cutout"}));
  EXPECT_EQ(set().getRootGroup()->name, std::string("Editable Properties"));
}

TEST_F(MaterialAnimatorTest, PropertiesAreBoundToTheFieldsByKind) {
  fill({{15, "Merge"}, {2, "Albedo"}, {13, "Cutout"}});
  // Every animatable field of every subroutine has its property, bound to its storage.
  for (int32_t slot : {2, 13, 15}) {
    SmartReference<MaterialSubroutine> subroutine = material->getSubroutine(slot);
    const std::string group = slot == 15 ? "Main" : subroutine->getDisplayName();
    uint32_t animatable = 0;
    for (const SmartReference<MatField>& field : subroutine->fields()) {
      const std::string path = group + "/" + field->getName();
      switch (field->getTypeCode()) {
        case MATFIELD_FLOAT: {
          AnimatedProperty* property = at(path);
          ASSERT_NE(property, nullptr) << path;
          EXPECT_EQ(property->valuePointer(), static_cast<MatFieldFloat&>(*field).value());
          EXPECT_EQ(property->displayName, field->getName());
          EXPECT_EQ(property->defaultKeyMode, KEYFRAME_SPLINE);
          EXPECT_EQ(property->step, 0.0f);
          ++animatable;
          break;
        }
        case MATFIELD_BOOL: {
          AnimatedProperty* property = at(path);
          ASSERT_NE(property, nullptr) << path;
          EXPECT_EQ(property->valuePointer(), static_cast<MatFieldBool&>(*field).value());
          EXPECT_EQ(property->defaultKeyMode, KEYFRAME_STEP);
          EXPECT_EQ(property->maximum, 1.0f);
          EXPECT_EQ(property->step, 1.0f);
          ++animatable;
          break;
        }
        case MATFIELD_COLOR: {
          float* rgb = static_cast<MatFieldColor&>(*field).value();
          const char* channels[3] = {"R", "G", "B"};
          for (int i = 0; i < 3; ++i) {
            AnimatedProperty* property = at(path + "/" + channels[i]);
            ASSERT_NE(property, nullptr) << path << channels[i];
            EXPECT_EQ(property->valuePointer(), rgb + i);
          }
          ++animatable;
          break;
        }
        default:
          EXPECT_EQ(at(path), nullptr) << path << " is not animatable";
          break;
      }
    }
    EXPECT_EQ(MaterialAnimator::countAnimatableFields(*subroutine), animatable);
  }
  // The colour is a subgroup of exactly three properties.
  PropertyGroup* colour = set().getRootGroup()->findChild("Albedo")->findChild("Color");
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->properties.size(), 3u);
  EXPECT_TRUE(colour->children.empty());
}

TEST_F(MaterialAnimatorTest, RepeatedLabelsGetOneGroupEachMatchedByOccurrence) {
  fill({{15, "Merge"}, {7, "Specular"}, {10, "Specular"}});
  EXPECT_EQ(groups(), std::vector<std::string>({"Main", "Specular", "Specular"}));
  float* first = floatStorage(7, "Intensity");
  ASSERT_NE(first, nullptr) << "the specular subroutine has its intensity field";
  float* second = floatStorage(10, "Intensity");
  EXPECT_EQ(at("Specular/Intensity", 0)->valuePointer(), first);
  EXPECT_EQ(at("Specular/Intensity", 1)->valuePointer(), second);

  // A new instance in slot 10 rebinds the second group only, with its keys.
  AnimatedProperty* firstProperty = at("Specular/Intensity", 0);
  at("Specular/Intensity", 1)->keys.setKeyFrame(0.25, 4, KEYFRAME_LINEAR);
  fill({{10, "Specular"}});
  EXPECT_EQ(at("Specular/Intensity", 0), firstProperty) << "an unmoved property is left as it is";
  AnimatedProperty* rebound = at("Specular/Intensity", 1);
  EXPECT_EQ(rebound->valuePointer(), floatStorage(10, "Intensity"));
  EXPECT_EQ(rebound->name, "Intensity");
  EXPECT_EQ(rebound->displayName, "Intensity");
  ASSERT_EQ(rebound->keys.getKeyFrameCount(), 1u);
  EXPECT_EQ(rebound->keys.keys()[0].frame, 4u);
  EXPECT_EQ(rebound->keys.keys()[0].value, 0.25);
}

TEST_F(MaterialAnimatorTest, TwoFieldsOfOneNameBindApart) {
  // The advanced metalness has an "Invert" for the metalness map and one for the specular map.
  fill({{15, "Merge"}, {7, "Adv. Metalness"}});
  SmartReference<MaterialSubroutine> subroutine = material->getSubroutine(7);
  auto* metal = dynamic_cast<MatFieldBool*>(subroutine->findField("Invert", 0).get());
  auto* specular = dynamic_cast<MatFieldBool*>(subroutine->findField("Invert", 1).get());
  ASSERT_TRUE(metal && specular);
  const std::string group = subroutine->getDisplayName() + "/";
  ASSERT_NE(at(group + "Invert"), nullptr);
  ASSERT_NE(at(group + "Invert (2)"), nullptr);
  EXPECT_EQ(at(group + "Invert")->valuePointer(), metal->value());
  EXPECT_EQ(at(group + "Invert (2)")->valuePointer(), specular->value());
  // Rebinding keeps each property on its own field.
  animator().reLinkProperties();
  EXPECT_EQ(at(group + "Invert")->valuePointer(), metal->value());
  EXPECT_EQ(at(group + "Invert (2)")->valuePointer(), specular->value());
}

TEST_F(MaterialAnimatorTest, ReplacingAndRemovingSubroutinesReshapesTheTree) {
  fill({{15, "Merge"}, {2, "Albedo"}, {13, "Cutout"}, {4, "Refraction"}});
  at("Cutout/Alpha")->keys.setKeyFrame(0.5, 10, KEYFRAME_LINEAR);
  const uint32_t before = set().getAnimatedPropertyCount();

  // Another class in the slot: its group takes the old one's place; the old keys go with it.
  fill({{13, "Dither"}});
  EXPECT_EQ(groups(), std::vector<std::string>({"Main", "Albedo", "Refraction", "Dither"}));
  AnimatedProperty* alpha = at("Dither/Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->keys.getKeyFrameCount(), 0u);

  // A new instance of the same class keeps the group and the keys, now driving its storage.
  alpha->keys.setKeyFrame(0.75, 0, KEYFRAME_LINEAR);
  fill({{13, "Dither"}});
  alpha = at("Dither/Alpha");
  EXPECT_EQ(alpha->valuePointer(), floatStorage(13, "Alpha"));
  EXPECT_EQ(alpha->keys.getKeyFrameCount(), 1u);
  apply(0.0f);
  EXPECT_EQ(*floatStorage(13, "Alpha"), 0.75f);

  // An emptied slot loses its group and every property in it.
  const uint32_t refraction = uint32_t(at("Refraction/Depth (cm)") != nullptr);
  ASSERT_EQ(refraction, 1u);
  bool changed = false;
  material->setSubroutine("None", 4, changed, false);
  EXPECT_EQ(groups(), std::vector<std::string>({"Main", "Albedo", "Dither"}));
  EXPECT_EQ(set().findGroup("Refraction", nullptr), nullptr);
  EXPECT_LT(set().getAnimatedPropertyCount(), before);
  for (uint32_t i = 0; i < set().getAnimatedPropertyCount(); ++i)
    EXPECT_NE(set().findGroupOfProperty(set().getAnimatedProperty(i)), nullptr) << "no property outside the tree";
  EXPECT_FALSE(animator().verifyActiveSubRoutines()) << "nothing left to change";
}

// The merge slot emptied leaves "Main" among the expected groups; its properties must not stay
// bound to the released merge subroutine's storage.
TEST_F(MaterialAnimatorTest, NoPropertyOutlivesItsStorage) {
  fill({{15, "Merge"}, {2, "Albedo"}});
  bool changed = false;
  material->setSubroutine("None", 15, changed, false);
  ASSERT_TRUE(changed);
  EXPECT_EQ(set().findGroup("Main", nullptr), nullptr);
  EXPECT_EQ(at("Main/Texture Tiling"), nullptr);
  for (uint32_t i = 0; i < set().getAnimatedPropertyCount(); ++i) {
    const void* pointer = set().getAnimatedProperty(i)->valuePointer();
    bool owned = false;
    for (const SmartReference<MatField>& field : material->getSubroutine(2)->fields()) {
      if (auto* f = dynamic_cast<MatFieldFloat*>(field.get())) owned = owned || f->value() == pointer;
      if (auto* b = dynamic_cast<MatFieldBool*>(field.get())) owned = owned || b->value() == pointer;
      if (auto* c = dynamic_cast<MatFieldColor*>(field.get()))
        owned = owned || (pointer >= c->value() && pointer < c->value() + 3);
    }
    EXPECT_TRUE(owned) << set().getAnimatedProperty(i)->name;
  }
  apply(1.0f);  // writes only live storage (the address sanitizer would see otherwise)
  // A merge put back gets its group again, first.
  fill({{15, "Merge"}});
  EXPECT_EQ(groups(), std::vector<std::string>({"Main", "Albedo"}));
  EXPECT_EQ(at("Main/Texture Tiling")->valuePointer(), floatStorage(15, "Texture Tiling"));
}

// A material's settings read again from text (a texture project putting back the material it
// unlinks, a paste, a re-import) keep the keys of every subroutine whose class stays, bound to
// the new fields, and say nothing; a class that changes takes its keys with it.
TEST_F(MaterialAnimatorTest, SettingsReadFromTextKeepTheKeysOfUnchangedSubroutines) {
  fill({{15, "Merge"}, {2, "Albedo"}, {13, "Cutout"}});
  keyTwo("Main/Texture Tiling", 1.0, 4.0);
  keyTwo("Cutout/Alpha", 0.25, 0.75);
  std::string text = material->toString();
  const std::string cutout = "SRTransparencyAlphaTest";
  ASSERT_NE(text.find(cutout), std::string::npos) << text;
  text.replace(text.find(cutout), cutout.size(), "SRTransparencyDither");
  const uint32_t first = logEntryCount();
  ASSERT_TRUE(material->fromString(text.c_str()));
  for (uint32_t i = first; i < logEntryCount(); ++i) {
    LogEntry entry;
    if (getLogEntry(i, entry)) {
      EXPECT_FALSE(entry.level == LOG_WARNING || entry.level == LOG_ERROR) << entry.text;
    }
  }
  EXPECT_EQ(groups(), std::vector<std::string>({"Main", "Albedo", "Dither"}));
  AnimatedProperty* tiling = at("Main/Texture Tiling");
  ASSERT_NE(tiling, nullptr);
  EXPECT_EQ(tiling->keys.getKeyFrameCount(), 2u);
  EXPECT_EQ(tiling->valuePointer(), floatStorage(15, "Texture Tiling"));
  ASSERT_NE(at("Dither/Alpha"), nullptr);
  EXPECT_EQ(at("Dither/Alpha")->keys.getKeyFrameCount(), 0u);
  apply(1.0f);
  EXPECT_FLOAT_EQ(*floatStorage(15, "Texture Tiling"), 4.0f);
}

TEST_F(MaterialAnimatorTest, TooFewGroupsAreReportedAndLeftAlone) {
  fill({{15, "Merge"}, {2, "Albedo"}});
  // A "Cutout" group below "Main" counts as present, so none is added at the root.
  set().addPropertyGroup("Cutout", set().getRootGroup()->findChild("Main"));
  const uint32_t first = logEntryCount();
  fill({{13, "Cutout"}});
  EXPECT_FALSE(animator().verifyActiveSubRoutines());
  EXPECT_EQ(groups(), std::vector<std::string>({"Main", "Albedo"}));
  std::vector<std::string> messages;
  for (uint32_t i = first; i < logEntryCount(); ++i) {
    LogEntry entry;
    if (getLogEntry(i, entry)) messages.push_back(entry.text);
  }
  ASSERT_GE(messages.size(), 5u);
  EXPECT_EQ(messages[0], "MaterialAnimator::verifyActiveSubRoutines - expected 3 property groups, has 2\n");
  EXPECT_EQ(messages[1], "Expected:\n");
  EXPECT_EQ(messages[2], "Active group 0 of 3 - Main\n");
  EXPECT_EQ(messages[3], "Active group 1 of 3 - Albedo\n");
  EXPECT_EQ(messages[4], "Active group 2 of 3 - Cutout\n");
}

TEST_F(MaterialAnimatorTest, TextureTilingFromTheMergeSubroutine) {
  float tiling[4];
  animator().getTextureTiling(tiling);
  EXPECT_EQ(std::vector<float>(tiling, tiling + 4), std::vector<float>({1, 1, 0, 0})) << "no merge";
  fill({{15, "Merge"}});
  auto merge = material->getSubroutine(15);
  ASSERT_TRUE(merge->setFloatField("Texture Tiling", 4.0f) && merge->setFloatField("Tile U", 2.0f) &&
              merge->setFloatField("Tile V", 1.0f) && merge->setFloatField("Offset U", 0.0f) &&
              merge->setFloatField("Offset V", 0.5f));
  animator().getTextureTiling(tiling);
  EXPECT_EQ(std::vector<float>(tiling, tiling + 4), std::vector<float>({8, 4, 0, 0.5f}));
}

TEST_F(MaterialAnimatorTest, ApplyingTheTimelineAnnouncesDeepChanges) {
  timeline.reset();
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::pair<double, double>>> keys;
    uint32_t mask;
  };
  const Case cases[] = {
      {"cut-off alpha", {{"Cutout/Alpha", {0.2, 0.8}}}, 0x2000},
      {"albedo colour only", {{"Albedo/Color/R", {0.1, 0.9}}}, 0},
      {"displacement scale", {{"Height/Scale", {0.1, 0.3}}}, 0x1},
      {"tiling with displacement", {{"Main/Texture Tiling", {1, 3}}}, 0x1},
      {"transmission depth", {{"Refraction/Depth (cm)", {0, 5}}}, 0x10},
      {"depth and cut-off", {{"Refraction/Depth (cm)", {0, 5}}, {"Cutout/Threshold", {0.1, 0.6}}}, 0x2010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    material = makeReference<MaterialResource>();
    fill({{15, "Merge"}, {0, "Height"}, {2, "Albedo"}, {4, "Refraction"}, {13, "Cutout"}});
    for (const auto& [path, values] : c.keys) keyTwo(path, values.first, values.second);
    apply(0.0f);
    int events = 0;
    EXPECT_EQ(apply(1.0f, false, &events), c.mask);
    EXPECT_EQ(events, c.mask ? 1 : 0) << "one event at most";
    EXPECT_EQ(at(c.keys[0].first)->get(), float(c.keys[0].second.second)) << "the value at frame 30";
  }
  // Tiling without a displacement subroutine announces nothing.
  material = makeReference<MaterialResource>();
  fill({{15, "Merge"}});
  keyTwo("Main/Texture Tiling", 1, 3);
  apply(0.0f);
  EXPECT_EQ(apply(1.0f), 0u);
}

TEST_F(MaterialAnimatorTest, AnUnchangedTimeAppliesOnceUnlessForced) {
  timeline.reset();
  fill({{15, "Merge"}, {13, "Cutout"}});
  keyTwo("Cutout/Alpha", 0.2, 0.8);
  float* alpha = floatStorage(13, "Alpha");
  EXPECT_EQ(apply(1.0f), 0x2000u);
  *alpha = 0.5f;  // an edit the same time does not undo
  EXPECT_EQ(apply(1.0f), 0u);
  EXPECT_EQ(*alpha, 0.5f);
  EXPECT_EQ(apply(1.0f, true), 0x2000u);
  EXPECT_EQ(*alpha, 0.8f);
  // A NaN time never equals the last one, and a NaN last time never equals a new one.
  apply(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(std::isnan(animator().lastTime));
  *alpha = 0.5f;
  EXPECT_EQ(apply(1.0f), 0x2000u);
  EXPECT_EQ(*alpha, 0.8f);
}

// The custom subroutine's fields are rebuilt when its shader is read again: the keyed ones
// follow the new storage, and fields that disappear take their properties with them.
TEST_F(MaterialAnimatorTest, ReparsedCustomShaderFieldsAreRebound) {
  material = mattest::MaterialTest::material(
      "@Sub SRExtra = SRCustom\n    ShaderFilePath = \"tint.frag\"\n@End\n\n@Sub SRMerge = SRMerge\n@End\n");
  EXPECT_EQ(groups(), std::vector<std::string>({"Main", "Custom"}));
  keyTwo("Custom/Tint Strength", 0.2, 0.6);
  auto* custom = static_cast<SRCustom*>(material->getSubroutine(14).get());
  custom->reloadShader();
  AnimatedProperty* strength = at("Custom/Tint Strength");
  ASSERT_NE(strength, nullptr);
  EXPECT_EQ(strength->valuePointer(), floatStorage(14, "Tint Strength"));
  EXPECT_EQ(strength->keys.getKeyFrameCount(), 2u);
  timeline.reset();
  apply(1.0f);
  EXPECT_EQ(*floatStorage(14, "Tint Strength"), 0.6f);

  custom->setShaderFile("");
  EXPECT_EQ(groups(), std::vector<std::string>({"Main"}));
  EXPECT_EQ(at("Custom/Tint Strength"), nullptr);
  apply(0.0f);
}

// A displacement material makes the meshes whose sub-meshes use it dynamic, once; meshes of
// other materials keep their static buffers.
TEST_F(MaterialAnimatorTest, DisplacementMakesItsMeshesDynamicOnce) {
  SmartReference<Scene> scene(new Scene(true));
  // The editor reacts to the animators for its scene.
  Editor editor;
  editor.setScene(scene);
  fill({{15, "Merge"}});
  SmartReference<MaterialResource> plain = makeReference<MaterialResource>();
  bool changed = false;
  plain->setSubroutine("Merge", 15, changed, false);
  auto addPlane = [&](const char* p_name, SmartReference<MaterialResource> p_material) {
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    object->name = p_name;
    scene->addObject(object);
    EXPECT_TRUE(object->setMesh(createPlaneMesh(2.0f), 0));
    for (uint32_t i = 0; i < 2; ++i) {
      SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
      sub->uid = scene->newUid();
      object->addChild(sub, false);
      sub->setup(i == 1 ? p_material : plain, 3 * i, 3, 0, object->mesh->numWireframeIndices());
    }
    return object;
  };
  SmartReference<MeshSceneObject> displaced = addPlane("Displaced", material);
  SmartReference<MeshSceneObject> other = addPlane("Other", plain);
  EXPECT_FALSE(displaced->mesh->isDynamic());

  const uint32_t first = logEntryCount();
  fill({{0, "Height"}});  // the material changes shape: its groups are verified
  EXPECT_TRUE(displaced->mesh->isDynamic());
  EXPECT_FALSE(other->mesh->isDynamic());
  fill({{2, "Albedo"}, {0, "Vector"}});  // further changes leave the dynamic mesh alone
  EXPECT_TRUE(displaced->mesh->isDynamic());
  EXPECT_FALSE(other->mesh->isDynamic());
  for (uint32_t i = first; i < logEntryCount(); ++i) {
    LogEntry entry;
    if (getLogEntry(i, entry)) {
      EXPECT_EQ(entry.text.find("already dynamic"), std::string::npos) << entry.text;
    }
  }
  editor.setScene(nullptr);
  displaced = nullptr;
  other = nullptr;
  scene = nullptr;
}

}  // namespace
