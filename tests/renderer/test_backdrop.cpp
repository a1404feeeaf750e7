// Backdrop objects: the per-view list upkeep, the destructor's removal from the list, the
// "BDropSO" block without a picture, and the frame rectangle of each mode.
#include <gtest/gtest.h>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "gpufixture.h"
#include "render/scenerenderoptions.h"
#include "renderer/backdroprenderer.h"
#include "resource/resource.h"
#include "scene/backdropsceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"

namespace {

using namespace orvo;

// The scene is a member, so each test builds its own and no backdrop list carries over from one
// test to the next.
class Backdrops : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    // The scene drops its objects before the resource cache is emptied, and both go before the
    // base class takes the device down.
    scene = nullptr;
    releaseAllResources();
    GpuTest::TearDown();
  }

  // The caller gets a reference of its own beside the parent's, so taking the backdrop out of the
  // tree does not destroy it while the test still holds it.
  SmartReference<BackdropSceneObject> addBackdrop(SceneObject* p_parent) {
    SmartReference<BackdropSceneObject> backdrop = new BackdropSceneObject(scene.get());
    p_parent->addChild(SmartReference<SceneObject>(backdrop.get()), false);
    return backdrop;
  }

  SmartReference<Scene> scene{new Scene(false)};
};

TEST_F(Backdrops, ListHoldsTheViewingCamerasShownBackdropsLastFoundFirst) {
  SmartReference<SceneObject> camera = new CameraSceneObject(scene.get());
  SmartReference<SceneObject> other = new CameraSceneObject(scene.get());
  scene->root->addChild(camera, false);
  scene->root->addChild(other, false);
  SmartReference<BackdropSceneObject> first = addBackdrop(camera.get());
  SmartReference<BackdropSceneObject> nested = addBackdrop(first.get());
  SmartReference<BackdropSceneObject> hidden = addBackdrop(camera.get());
  SmartReference<BackdropSceneObject> last = addBackdrop(camera.get());
  SmartReference<BackdropSceneObject> elsewhere = addBackdrop(other.get());
  hidden->setHidden(true, true);

  rebuildBackdropList(*scene, camera.get());
  // Parents are found before their children: first, nested, last. Reversed, that gives last,
  // nested, first; the hidden one is left out, and so is the one under the other camera.
  const std::vector<BackdropRecord*> expected = {&last->backdrop, &nested->backdrop, &first->backdrop};
  EXPECT_EQ(scene->backdrops, expected);

  // A rebuild replaces the list instead of adding to it, so nothing of the first camera remains.
  rebuildBackdropList(*scene, other.get());
  EXPECT_EQ(scene->backdrops, std::vector<BackdropRecord*>{&elsewhere->backdrop});

  // A destroyed backdrop leaves the list at once.
  other->removeChild(elsewhere.get());
  // With the parent's reference gone this is the last one, so the destructor runs here. The list
  // holds plain pointers and would otherwise keep one to a dead record.
  elsewhere = nullptr;
  EXPECT_TRUE(scene->backdrops.empty());

  // The first camera's backdrops are still in the scene, yet without a viewing camera none is
  // listed.
  rebuildBackdropList(*scene, nullptr);
  EXPECT_TRUE(scene->backdrops.empty());
}

TEST_F(Backdrops, BlockWithoutPictureHasNoImageFieldAndKeepsThePicture) {
  BackdropSceneObject written(scene.get());
  written.backdrop.mode = BACKDROP_FIT;
  written.backdrop.alpha = 0.25f;
  written.backdrop.alphaEnabled = false;
  MemoryWriteStream stream(4096, 4096);
  Serializer out(&stream);
  ASSERT_TRUE(written.write(out));
  {
    MemoryReadStream bytes(stream.data(), stream.size());
    Serializer in(&bytes);
    // Blocks are read in the order they were written, so the base class's block has to be passed
    // before the backdrop's own.
    Serializer::ReadBlock base("SObject", in);
    Serializer::ReadBlock block("BDropSO", in);
    ASSERT_TRUE(block.found());
    // The three are the mode, the alpha and the alpha switch.
    EXPECT_EQ(block.fieldCount(), 3u);
    EXPECT_EQ(block.findField("image"), nullptr);
  }
  BackdropSceneObject read(scene.get());
  SmartReference<TextureResource> kept = new TextureResource();
  // A picture set beforehand tells a field that is skipped from one that is read as null, which
  // would clear it.
  read.backdrop.image = kept;
  MemoryReadStream bytes(stream.data(), stream.size());
  Serializer in(&bytes);
  read.read(in);
  EXPECT_EQ(read.backdrop.mode, BACKDROP_FIT);
  EXPECT_FLOAT_EQ(read.backdrop.alpha, 0.25f);
  EXPECT_FALSE(read.backdrop.alphaEnabled);
  EXPECT_EQ(read.backdrop.image.get(), kept.get());
}

TEST(BackdropRectangle, ModesOfAWidePictureInASquareFrame) {
  SceneRenderOptions view;
  view.width = view.height = 100;
  struct Case {
    int32_t mode;
    float rect[4];
  };
  // Rectangles are left, right, bottom, top, with the frame spanning -1 to 1. For 40 x 20 in 100 x
  // 100, fill scales by 100 / 20 = 5 to 200 x 100, hence -2 to 2 across; fit scales by 100 / 40 =
  // 2.5 to 100 x 50, hence half the height; centre keeps the size, 40 / 100 = 0.4.
  const Case cases[] = {
      {BACKDROP_STRETCH, {-1, 1, -1, 1}},
      {BACKDROP_FILL, {-2, 2, -1, 1}},
      {BACKDROP_FIT, {-1, 1, -0.5f, 0.5f}},
      {BACKDROP_CENTER, {-0.4f, 0.4f, -0.2f, 0.2f}},
  };
  for (const Case& c : cases) {
    float rect[4];
    backdropRectangle(c.mode, 40.0f, 20.0f, view, rect);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], c.rect[i], 1e-6f) << "mode " << c.mode << " value " << i;
  }
  // Half the frame, shifted and scaled by the lens.
  view.frameScaleX = 0.5f;
  view.lensScale[0] = 2.0f;
  view.lensShift[0] = 0.25f;
  float rect[4];
  backdropRectangle(BACKDROP_STRETCH, 40.0f, 20.0f, view, rect);
  // The shift is added before the lens scale: the left edge becomes (-0.5 + 0.25) * 2 = -0.5 and
  // the right one 1.5. Scaling first would give -0.75 and 1.25.
  EXPECT_NEAR(rect[0], (-0.5f + 0.25f) * 2.0f, 1e-6f);
  EXPECT_NEAR(rect[1], (0.5f + 0.25f) * 2.0f, 1e-6f);
}

}  // namespace
