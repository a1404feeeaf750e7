// A material texture field's viewport-preview button on a whole editor (the headless desktop,
// the machine's Vulkan device): the editor's windows route it to the texture preview of the
// editor's scene, and the route goes with the editor.
#include <gtest/gtest.h>

#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "viewport/vpguidetexturepreview.h"
#include "wholeeditor.h"

namespace orvo {
namespace {

TEST(EditorTexturePreview, AMaterialFieldsButtonShowsItsTextureInTheEditorsScene) {
  WholeEditor whole("kv_texpreview");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  VPGuideTexturePreview* guide = VPGuideTexturePreview::find(*whole.editor->getScene());
  ASSERT_NE(guide, nullptr);

  SmartReference<MaterialResource> material = makeReference<MaterialResource>();
  bool changed = false;
  material->setSubroutine("Height", 0, changed, false);
  SmartReference<MatField> field = material->getSubroutine(0)->findField("Displacement Map");
  ASSERT_TRUE(field && field->getTypeCode() == MATFIELD_TEXTURE);
  cpr::TextureDesc desc;
  desc.width = desc.height = 4;
  SmartReference<TextureResource> map = createTextureResource(desc, ImageHandle(), 0);
  ASSERT_TRUE(map);
  static_cast<MatFieldTexture&>(*field).setTexture(map, false);

  field->preview();
  EXPECT_EQ(guide->source(), material.get());
  EXPECT_EQ(guide->texture(), map.get());
  field->preview();
  EXPECT_FALSE(guide->isActive()) << "the second press stops the preview";

  whole.closeEditor();
  field->preview();  // no editor: nothing to show, nothing to reach
}

}  // namespace
}  // namespace orvo
