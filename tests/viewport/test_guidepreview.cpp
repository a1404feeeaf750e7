// The texture preview guide's modes and answers, the drag guide's depth request and the
// colour-sampler guide's depth answer. (Their pictures: check_gui_guides.py.)
#include <gtest/gtest.h>

#include <vector>

#include "core/eventqueue.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "gui/button.h"
#include "gui/dragstate.h"
#include "gui/texturebox.h"
#include "gui/windowregistry.h"
#include "image/image.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "material/texturepreview.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "viewport/standardguides.h"
#include "viewport/viewportscene.h"
#include "viewport/vpguidecolorsampler.h"
#include "viewport/vpguidedragmaterial.h"
#include "viewport/vpguidetexturepreview.h"

namespace {

using orvo::SmartReference;
using orvo::TexturePreviewEntry;
using orvo::VPGuideTexturePreview;

class GuidePreview : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    // A material's change events hold the material; a check that stopped early leaves no action.
    orvo::discardEvents();
    orvo::setTexturePreviewAction(orvo::TexturePreviewAction());
    VPGuideTexturePreview::releasePreviewButton();
    orvo::WindowRegistry::clearWindows();
    orvo::ViewportScene::releaseCameraScene();
    orvo::clearDragPayload();
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  // A texture registered in the cache under p_name.
  SmartReference<orvo::TextureResource> cached(const char* p_name) {
    cpr::TextureDesc desc;
    desc.width = desc.height = 4;
    SmartReference<orvo::TextureResource> texture =
        orvo::createTextureResource(desc, orvo::ImageHandle(), 0);
    if (texture) orvo::registerResource(texture.get(), p_name);
    return texture;
  }
};

TEST_F(GuidePreview, ModesAndMatching) {
  VPGuideTexturePreview guide;
  EXPECT_FALSE(guide.isActive());
  SmartReference<orvo::TextureResource> a = cached("preview_a"), b = cached("preview_b");
  ASSERT_TRUE(a && b);
  guide.setEntries({TexturePreviewEntry{{1, 2}, a}});
  EXPECT_TRUE(guide.isActive());
  EXPECT_TRUE(guide.entriesMatch({}));
  EXPECT_TRUE(guide.entriesMatch({TexturePreviewEntry{{7, 8}, a}})) << "counts and textures match";
  EXPECT_FALSE(guide.entriesMatch({TexturePreviewEntry{{7}, a}}));
  EXPECT_FALSE(guide.entriesMatch({TexturePreviewEntry{{1, 2}, b}}));
  guide.addEntry(TexturePreviewEntry{{3}, b}, true);
  EXPECT_TRUE(guide.linearGamma);
  EXPECT_EQ(guide.entries().size(), 2u);

  // Single source replaces the entries; isShowing with no texture answers true.
  int32_t channel = 2;
  guide.setSource(nullptr, b.get(), &channel);
  EXPECT_TRUE(guide.entries().empty());
  EXPECT_FALSE(guide.linearGamma);
  EXPECT_TRUE(guide.isShowing(nullptr, b.get()));
  EXPECT_FALSE(guide.isShowing(nullptr, a.get()));
  EXPECT_TRUE(guide.isShowing(nullptr, nullptr));
  float mask[4];
  guide.channelMask(mask);
  EXPECT_EQ(std::vector<float>(mask, mask + 4), (std::vector<float>{0, 0, 1, 0}));
  channel = 4;  // above 3: the default mask
  guide.channelMask(mask);
  EXPECT_EQ(std::vector<float>(mask, mask + 4), (std::vector<float>{1, 0, 0, 0}));

  VPGuideTexturePreview owned;
  owned.viewportOwned = true;
  EXPECT_FALSE(owned.entriesMatch({})) << "a viewport's own guide never matches";
  EXPECT_EQ(guide.channelCount(cpr::RG8), 4);
  EXPECT_EQ(owned.channelCount(cpr::RG8), 2);
  EXPECT_EQ(guide.channelCount(cpr::R_FLOAT16), 1);
  EXPECT_EQ(guide.channelCount(cpr::BGRA8), 4);
}

TEST_F(GuidePreview, ClearReleasesOnlyTexturesNobodyElseHolds) {
  VPGuideTexturePreview guide;
  orvo::TextureResource* alone = cached("preview_alone").get();
  SmartReference<orvo::TextureResource> held = cached("preview_held");
  ASSERT_TRUE(alone && held);
  guide.setEntries({TexturePreviewEntry{{1}, SmartReference<orvo::TextureResource>(alone)},
                    TexturePreviewEntry{{2}, held}});
  guide.clear(true);
  EXPECT_FALSE(guide.isActive());
  EXPECT_EQ(orvo::findResource("preview_alone"), nullptr);
  EXPECT_EQ(orvo::findResource("preview_held"), held.get()) << "still held by the test";
}

TEST_F(GuidePreview, PreviewButtonPressedUntilTheSharedGuideResets) {
  SmartReference<orvo::TextureBox> box(new orvo::TextureBox("Map"));
  SmartReference<orvo::TextureResource> slot;
  box->bindTexture(&slot, cpr::TextureDesc(), 0);
  orvo::Button* button = box->getButton(orvo::TextureBox::VIEWPORT_PREVIEW);
  ASSERT_NE(button, nullptr);
  button->setHighlighted(true);
  VPGuideTexturePreview::setPreviewButton(box.get());
  VPGuideTexturePreview owned;
  owned.viewportOwned = true;
  owned.clear(false);
  EXPECT_TRUE(button->isHighlighted()) << "a viewport's own guide leaves the button";
  VPGuideTexturePreview shared;
  shared.clear(false);
  EXPECT_FALSE(button->isHighlighted());
}

// A material texture field's viewport-preview button through the installed action, as the
// editor installs it: the first press shows the field's texture on the material's meshes with
// the subroutine's channel and keeps the box pressed, the second stops; a field without a
// texture and a scene without a guide show nothing and let the box go.
TEST_F(GuidePreview, MaterialFieldButtonTogglesTheScenesPreview) {
  orvo::Scene scene(true);
  orvo::addStandardGuides(scene);
  VPGuideTexturePreview* guide = VPGuideTexturePreview::find(scene);
  ASSERT_NE(guide, nullptr);
  orvo::Scene bare(true);
  orvo::Scene* target = &scene;
  orvo::setTexturePreviewAction(
      [&target](const orvo::TexturePreviewRequest& p_request) { orvo::toggleMaterialTexturePreview(*target, p_request); });

  SmartReference<orvo::MaterialResource> material = orvo::makeReference<orvo::MaterialResource>();
  bool changed = false;
  material->setSubroutine("Height", 0, changed, false);
  SmartReference<orvo::MaterialSubroutine> height = material->getSubroutine(0);
  ASSERT_TRUE(height);
  SmartReference<orvo::MatField> field = height->findField("Displacement Map");
  ASSERT_TRUE(field && field->getTypeCode() == orvo::MATFIELD_TEXTURE);
  auto* channel = static_cast<orvo::MatFieldEnum*>(height->findField("Channel").get());
  ASSERT_TRUE(channel);
  SmartReference<orvo::TextureBox> box(new orvo::TextureBox("Map"));
  SmartReference<orvo::TextureResource> slot;
  box->bindTexture(&slot, cpr::TextureDesc(), 0);
  orvo::Button* button = box->getButton(orvo::TextureBox::VIEWPORT_PREVIEW);
  ASSERT_NE(button, nullptr);
  auto press = [&] {
    button->setHighlighted(true);  // as the box does before it asks
    field->preview(box.get());
  };

  press();
  EXPECT_FALSE(guide->isActive()) << "no texture: nothing to show";
  EXPECT_FALSE(button->isHighlighted());

  SmartReference<orvo::TextureResource> map = cached("preview_height");
  ASSERT_TRUE(map);
  static_cast<orvo::MatFieldTexture&>(*field).setTexture(map, false);
  *channel->value() = 3;
  press();
  EXPECT_EQ(guide->source(), material.get());
  EXPECT_EQ(guide->texture(), map.get());
  float mask[4];
  guide->channelMask(mask);
  EXPECT_EQ(std::vector<float>(mask, mask + 4), (std::vector<float>{0, 0, 0, 1})) << "the subroutine's channel";
  EXPECT_TRUE(button->isHighlighted());
  EXPECT_EQ(VPGuideTexturePreview::previewButton(), box.get());
  // The guide holds what it shows: the subroutine replaced and the test's references gone.
  const int32_t* shownChannel = channel->value();
  material->setSubroutine("Vector", 0, changed, false);
  height = nullptr;
  field = nullptr;
  map = nullptr;
  EXPECT_EQ(guide->texture()->desc().width, 4u);
  EXPECT_EQ(*shownChannel, 3);

  // Pressed again on the same texture: the preview stops and the box is let go.
  orvo::TexturePreviewRequest again;
  again.material = material.get();
  again.texture = guide->texture();
  again.button = box.get();
  button->setHighlighted(true);
  EXPECT_TRUE(orvo::toggleMaterialTexturePreview(scene, again));
  EXPECT_FALSE(guide->isActive());
  EXPECT_FALSE(button->isHighlighted());

  // A scene without a guide: nothing shows, the box is let go.
  target = &bare;
  button->setHighlighted(true);
  EXPECT_FALSE(orvo::toggleMaterialTexturePreview(bare, again));
  EXPECT_FALSE(button->isHighlighted());
}

TEST_F(GuidePreview, DragGuideAsksForNoDepthWithoutATextureProject) {
  // (With a project, the map on its linked meshes: check_gui_guides.py.)
  orvo::VPGuideDragMaterial guide;
  orvo::VPDrawRecord view;
  SmartReference<orvo::TextureResource> texture = cached("drag_map");
  orvo::setDragPayload(SmartReference<orvo::DragPayload>(new orvo::DragPayload()));
  guide.dragTexture = texture;
  EXPECT_FALSE(guide.needsDepthPass(view)) << "no current project";
  EXPECT_TRUE(guide.shownObjects().empty());
  orvo::clearDragPayload();
  EXPECT_FALSE(guide.needsDepthPass(view)) << "a texture left after the drag";
}

TEST_F(GuidePreview, ColorSamplerGuideNeedsNoDepthAndDrawsNothingWithoutARun) {
  SmartReference<orvo::ViewportScene> viewport(new orvo::ViewportScene());
  orvo::VPGuideColorSampler guide;
  orvo::VPDrawRecord view;
  view.viewport = viewport.get();
  EXPECT_FALSE(guide.needsDepthPass(view));
  guide.drawUI(view);  // no sampler running: returns at once
}

}  // namespace
