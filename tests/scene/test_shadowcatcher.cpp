// Shadow catchers on the shared validated device (their material and plane buffer are GPU
// resources): the add command's names, the panel's enabling rules, the fade box's change
// events, the opacity kept to 0..1, toggled-off textures kept out of the material, the material kept private, and a
// mesh that outlives its catcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "app/mainmenucommands.h"
#include "app/sceneaddcommands.h"
#include "material/materialanimator.h"
#include "core/eventqueue.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "gpufixture.h"
#include "core/actionnames.h"
#include "material/materialcreate.h"
#include "material/materialevents.h"
#include "material/srdiffusion.h"
#include "material/srtransparencyshadowcatcher.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/shadowcatchersceneobject.h"

namespace {

using namespace orvo;

class ShadowCatchers : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    discardEvents();
    takePendingActionName();
    scene = nullptr;
    releaseAllResources();
    GpuTest::TearDown();
  }

  ShadowCatcherSceneObject* add() {
    SmartReference<SceneObject> added = addShadowCatcherObject(*scene);
    EXPECT_TRUE(added);
    return static_cast<ShadowCatcherSceneObject*>(added.get());
  }

  // The material-change events queued since the last call, as (material, mask).
  std::vector<std::pair<MaterialResource*, uint32_t>> materialEvents() {
    std::vector<std::pair<MaterialResource*, uint32_t>> found;
    while (SmartReference<Event> event = takeEvent())
      if (auto* change = dynamic_cast<EventMaterialChange*>(event.get()))
        found.emplace_back(change->material.get(), change->slotMask);
    return found;
  }

  SmartReference<Scene> scene{new Scene(true)};
  SceneOutline outline{*scene};
};

TEST_F(ShadowCatchers, AddCommandNamesSelectsAndNamesTheStep) {
  ShadowCatcherSceneObject* first = add();
  EXPECT_EQ(takePendingActionName(), "Add Shadow Catcher");
  ShadowCatcherSceneObject* second = add();
  EXPECT_EQ(first->name, "Shadow Catcher 1");
  EXPECT_EQ(second->name, "Shadow Catcher 2");
  EXPECT_EQ(first->getParent(), scene->getRoot());
  ASSERT_EQ(scene->selection.size(), 1u);
  EXPECT_EQ(scene->selection[0].get(), second);
  // A freed number is taken again.
  first->name = "Renamed";
  EXPECT_EQ(add()->name, "Shadow Catcher 1");
  EXPECT_EQ(uniqueObjectName(*scene, "Plain"), "Plain");
}

TEST_F(ShadowCatchers, PanelEnablesControlsByTheirSwitches) {
  ShadowCatcherSceneObject* catcher = add();
  const char* materialRows[] = {"Roughness Map", "roughnessChannel", "Roughness",         "Invert Roughness",
                                "Specular Map",  "specularChannel",  "Specular Intensity", "Specular Fresnel"};
  for (const char* control : materialRows) EXPECT_FALSE(catcher->isControlEnabled(control)) << control;
  EXPECT_TRUE(catcher->isControlEnabled("Fade Radius"));
  EXPECT_TRUE(catcher->isControlEnabled("Fade Texture"));
  EXPECT_FALSE(catcher->isControlEnabled("No Such Control"));

  ASSERT_TRUE(catcher->setControlValue("Indirect Shadow", 1.0f));
  for (const char* control : materialRows) EXPECT_TRUE(catcher->isControlEnabled(control)) << control;
  ASSERT_TRUE(catcher->setControlValue("Edge Fade", 0.0f));
  EXPECT_FALSE(catcher->isControlEnabled("Fade Radius"));
  EXPECT_FALSE(catcher->isControlEnabled("Fade Falloff"));
  EXPECT_TRUE(catcher->isControlEnabled("Opacity"));
}

TEST_F(ShadowCatchers, FadeRowsPostTheChangeAndOthersDoNot) {
  ShadowCatcherSceneObject* catcher = add();
  materialEvents();
  const std::pair<const char*, bool> edits[] = {{"Opacity", true},   {"fadeChannel", true},    {"Edge Fade", true},
                                                {"Fade Radius", true}, {"Fade Falloff", true},  {"Sky Shadow", false},
                                                {"Indirect Shadow", false}, {"Roughness", false}};
  for (const auto& [control, posts] : edits) {
    ASSERT_TRUE(catcher->setControlValue(control, 0.0f)) << control;
    const auto events = materialEvents();
    ASSERT_EQ(events.size(), posts ? 1u : 0u) << control;
    if (posts) {
      EXPECT_EQ(events[0].first, catcher->material.get());
      EXPECT_EQ(events[0].second, 0x2000u);
    }
  }
  EXPECT_FALSE(catcher->setControlValue("No Such Control", 1.0f));

  // The fade box's toggle posts as its texture does; a quiet scripting toggle does not.
  catcher->setTextureEnabled(SHADOW_CATCHER_FADE_TEXTURE, false);
  EXPECT_EQ(materialEvents().size(), 1u);
  catcher->setTextureEnabled(SHADOW_CATCHER_ROUGHNESS_TEXTURE, false);
  EXPECT_EQ(materialEvents().size(), 0u);
}

// The opacity is a share of the shadow: typed past 0..1 (panel, script, kvtool) or read so from a
// file it keeps the nearest end, where 5 strengthened the traced shadow and -2 took it away.
TEST_F(ShadowCatchers, OpacityKeepsToZeroToOne) {
  const std::pair<float, float> cases[] = {{5.0f, 1.0f}, {-2.0f, 0.0f}, {0.4f, 0.4f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
  for (const auto& [typed, kept] : cases) {
    ShadowCatcherSceneObject* catcher = add();
    ASSERT_TRUE(catcher->setControlValue("Opacity", typed));
    float value = -1.0f;
    ASSERT_TRUE(catcher->getControlValue("Opacity", value));
    EXPECT_EQ(value, kept) << "typed " << typed;

    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, STREAM_SCENE_FILE);
    {
      Serializer::WriteBlock block("SObject", writer);
      block.addString("name", "Catcher");
      ASSERT_TRUE(block.finish());
    }
    Serializer::WriteBlock block("ShadowSO", writer);
    block.addFloat("alpha", typed);
    block.addI32("alphaChn", 3);
    ASSERT_TRUE(block.finish());
    ShadowCatcherSceneObject* read = add();
    MemoryReadStream in(out.data(), int64_t(out.size()));
    Serializer reader(&in, STREAM_SCENE_FILE);
    read->read(reader);
    value = -1.0f;
    ASSERT_TRUE(read->getControlValue("Opacity", value));
    EXPECT_EQ(value, kept) << "read " << typed;
  }
}

TEST_F(ShadowCatchers, ToggledOffTextureStaysOutOfTheMaterial) {
  ShadowCatcherSceneObject* catcher = add();
  const char* source = std::getenv("KV_SOURCE_DIR");
  const std::string white = std::string(source ? source : ".") + "/data/texture/white.tga";
  ASSERT_TRUE(catcher->setFadeTexture(white, false));
  bool enabled = true;
  EXPECT_TRUE(catcher->getFadeTexture(enabled));
  EXPECT_FALSE(enabled);
  // Aside while off: the subroutine draws without an alpha map.
  EXPECT_FALSE(catcher->transparency->hasAlphaMap());
  catcher->setTextureEnabled(SHADOW_CATCHER_FADE_TEXTURE, true);
  EXPECT_TRUE(catcher->transparency->hasAlphaMap());

  // A path that gives no texture changes nothing.
  EXPECT_FALSE(catcher->setFadeTexture("/no/such/file.png", false));
  EXPECT_TRUE(catcher->getFadeTexture(enabled));
  EXPECT_TRUE(enabled);
}

TEST_F(ShadowCatchers, MaterialIsPrivateAndLeavesOthersAlone) {
  // A material of the same name that someone else keeps in the cache.
  SmartReference<MaterialResource> other = createMaterial(ShadowCatcherSceneObject::kMaterialName, nullptr, true);
  ASSERT_TRUE(other);
  ShadowCatcherSceneObject* a = add();
  ShadowCatcherSceneObject* b = add();
  EXPECT_NE(a->material.get(), b->material.get());
  EXPECT_NE(a->material.get(), other.get());
  EXPECT_EQ(findResource(ShadowCatcherSceneObject::kMaterialName), other.get());
  EXPECT_EQ(a->transparency->owner, a);

  // The two groups labelled alike keep the order of their slots: the first holds the
  // diffusion's switches.
  AnimatedPropertySet* set = a->material->getAnimator()->getPropertySet();
  ASSERT_NE(set, nullptr);
  PropertyGroup* first = set->findGroupNth("_ShadowCatcher", 0, nullptr);
  PropertyGroup* second = set->findGroupNth("_ShadowCatcher", 1, nullptr);
  ASSERT_TRUE(first && second);
  AnimatedProperty* sky = set->findAnimatedProperty("Sky Shadow", first, false);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->valuePointer(), &a->diffusion->skyShadow);
  EXPECT_NE(set->findAnimatedProperty("Fadeout", second, false), nullptr);
}

TEST_F(ShadowCatchers, MeshOutlivingItsCatcherForgetsIt) {
  SmartReference<MeshSceneObject> plane;
  SRTransparencyShadowCatcher* transparency = nullptr;
  SmartReference<MaterialResource> material;
  {
    SmartReference<SceneObject> catcher = addShadowCatcherObject(*scene);
    auto* object = static_cast<ShadowCatcherSceneObject*>(catcher.get());
    plane = static_cast<MeshSceneObject*>(object->getChild(0).get());
    transparency = object->transparency;
    material = object->material;
    EXPECT_EQ(plane->shadowCatcher, catcher.get());
    EXPECT_EQ(scene->shadowCatcherPlanes.size(), 1u);
    outline.selectObject(nullptr, false, false);
    scene->getRoot()->removeChild(catcher.get());
  }
  // The catcher is gone: neither list nor the mesh below nor its material point at it.
  EXPECT_TRUE(scene->shadowCatcherPlanes.empty());
  EXPECT_TRUE(scene->planelessShadowCatchers.empty());
  EXPECT_EQ(plane->shadowCatcher, nullptr);
  EXPECT_EQ(transparency->owner, nullptr);
  plane->setHidden(true, true);  // would call back into the catcher
}

}  // namespace
