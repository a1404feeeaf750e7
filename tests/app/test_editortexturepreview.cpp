// A material texture field's viewport-preview button on a whole editor (the headless desktop,
// the machine's Vulkan device): the editor's windows route it to the texture preview of the
// editor's scene, and the route goes with the editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/editor.h"
#include "core/eventqueue.h"
#include "cpr/render.h"
#include "gui/desktop.h"
#include "gui/fontsheets.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "headlessdesktop/headlessdesktop.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "viewport/vpguidetexturepreview.h"
#include "vulkandevice/vulkandevice.h"

namespace orvo {
namespace {

TEST(EditorTexturePreview, AMaterialFieldsButtonShowsItsTextureInTheEditorsScene) {
  platform::VulkanDevice device;
  if (!platform::createGraphicsDevice(platform::VulkanDeviceOptions(), device)) GTEST_SKIP() << "no Vulkan device";
  char pattern[] = "/tmp/kv_texpreviewXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string savedData = oldData ? oldData : "";
  ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  {
    platform::HeadlessDesktop desktop;
    setDesktop(&desktop);
    ASSERT_TRUE(initGUI(1.0f) || GUIDraw::isInitialized());
    Editor* editor = new Editor();
    editor->createWindows(2);
    VPGuideTexturePreview* guide = VPGuideTexturePreview::find(*editor->getScene());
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

    discardEvents();
    delete editor;
    field->preview();  // no editor: nothing to show, nothing to reach
    field = nullptr;
    material = nullptr;
    map = nullptr;
    discardEvents();
    resetGUIRouting();
    UIFrame::destroyAllFrames();
    WindowRegistry::clearWindows();
    setDesktop(nullptr);
    GUIDraw::shutdown();
  }
  clearFontSheetCache();
  releaseAllResources();
  cpr::Render::finish(0);
  platform::destroyGraphicsDevice(device);
  if (oldData)
    ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvo
