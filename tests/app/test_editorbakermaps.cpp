// The Baker Map Editor on a whole editor (the headless desktop, the machine's Vulkan device):
// an undo or redo reads the destination anew, and the open editor follows it to the restored
// maps.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/editor.h"
#include "app/sceneaddcommands.h"
#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "bake/bakersceneobject.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "wholeeditor.h"

namespace orvo {
namespace {

BakerDestinationSceneObject* findDestination(Scene& r_scene, uint64_t p_uid) {
  SceneObject* found = r_scene.findObjectById(p_uid);
  return found && found->getTypeCode() == fourCC("BKDO") ? static_cast<BakerDestinationSceneObject*>(found) : nullptr;
}

uint16_t centreTexel(const SmartReference<BakerPaintImageRef>& p_map) {
  const uint8_t* data = p_map->image->level(0, 0).data;
  const uint32_t side = p_map->image->desc().width;
  return reinterpret_cast<const uint16_t*>(data)[(side / 2) * side + side / 2];
}

// A black dab at the map's centre, read back into the maps, as one undo step.
void paintCentre(Editor& r_editor, BakerPaintWindow& r_window) {
  r_window.brushSize = 0.05f;
  r_window.brushFlow = 1.0f;
  r_window.setBrushColor(0.0f, 0.0f, 0.0f);
  r_window.paintStroke2D(0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 0, -1);
  ASSERT_TRUE(r_window.readBack());
  setPendingActionName("Editing Baker Map");
  r_editor.commitHistory(false, false);
}

TEST(EditorBakerMaps, TheOpenMapEditorFollowsUndoAndRedoToTheRestoredMaps) {
  WholeEditor whole("kv_editorbakermaps");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  // The program registers them at start-up; the undo history makes them again by their kinds.
  registerBakeObjectKinds();
  Editor* editor = whole.editor;
  Scene* scene = editor->getScene();
  SmartReference<SceneObject> baker = addBakerObject(*editor);
  ASSERT_TRUE(baker);
  SceneObject* low = scene->findObjectOfType(fourCC("BKDO"));
  ASSERT_NE(low, nullptr);
  const uint64_t lowUid = low->uid;
  editor->commitHistory(false, false);
  BakerPaintWindow* window = getBakerPaintWindow();
  ASSERT_NE(window, nullptr);
  showBakerPaintWindow();
  ASSERT_TRUE(isBakerPaintWindowVisible());
  findDestination(*scene, lowUid)->openMapEditor(0);
  ASSERT_EQ(window->entries.size(), 1u);
  paintCentre(*editor, *window);
  EXPECT_EQ(centreTexel(findDestination(*scene, lowUid)->textureSets[0].offsetImage), 0u);
  discardEvents();

  // Undo: the destination is read anew with the map before the dab; the editor shows that map,
  // and a dab painted now lands in it.
  ASSERT_TRUE(editor->stepHistory(-1));
  BakerDestinationSceneObject* restored = findDestination(*scene, lowUid);
  ASSERT_NE(restored, nullptr);
  ASSERT_EQ(restored->textureSets.size(), 1u);
  ASSERT_EQ(window->entries.size(), 1u);
  EXPECT_EQ(window->entries[0].map.get(), restored->textureSets[0].offsetImage.get());
  EXPECT_EQ(window->objectId, lowUid);
  EXPECT_EQ(centreTexel(restored->textureSets[0].offsetImage), 0x8080u);
  EXPECT_EQ(centreTexel(window->entries[0].map), 0x8080u) << "the editor shows the restored map";

  // Redo brings the dab back into the map the editor shows.
  ASSERT_TRUE(editor->stepHistory(1));
  restored = findDestination(*scene, lowUid);
  ASSERT_NE(restored, nullptr);
  ASSERT_EQ(window->entries.size(), 1u);
  EXPECT_EQ(window->entries[0].map.get(), restored->textureSets[0].offsetImage.get());
  EXPECT_EQ(centreTexel(window->entries[0].map), 0u);

  // Undo again and paint: the stroke reaches the destination's map.
  ASSERT_TRUE(editor->stepHistory(-1));
  paintCentre(*editor, *window);
  restored = findDestination(*scene, lowUid);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(centreTexel(restored->textureSets[0].offsetImage), 0u) << "the dab missed the restored map";
  discardEvents();
}

}  // namespace
}  // namespace orvo
