// Texture box: what its row shows for the kinds of texture, the shown-count, the options state
// it loads and commits, Copy Texture's payload, the read-only row, and the safe form of the
// shell's open. Drops, the file dialog, the clipboard round trip and reloads are checked through
// the script runner (check_texture_box.py).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/path.h"
#include "core/serializer.h"
#include "gpufixture.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/clipboard.h"
#include "gui/dragpayloadfiles.h"
#include "gui/windowregistry.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/pictureimagebox.h"
#include "gui/picturewindow.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/texturebox.h"
#include "gui/uiframe.h"
#include "gui/textureboxwindows.h"
#include "headlessdesktop/headlessdesktop.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "resource/resource.h"

namespace {

using orvo::SmartReference;
using orvo::TextureBox;
using orvo::TextureResource;

class TextureBoxTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_TRUE(orvo::GUIDraw::init(1.0f));
    orvo::setDesktop(&desktop);
    orvo::clearClipboard();
  }
  void TearDown() override {
    orvo::activeTextureBox = nullptr;
    // Showing the shared windows opened frames for them.
    orvo::resetGUIRouting();
    orvo::UIFrame::destroyAllFrames();
    orvo::WindowRegistry::clearWindows();
    orvo::setDesktop(nullptr);
    orvo::releaseAllResources();
    orvo::GUIDraw::shutdown();
    GpuTest::TearDown();
  }

  // A 4 x 4 texture with those flags; registered under the name when one is given.
  static SmartReference<TextureResource> texture(uint32_t p_flags, const char* p_name = nullptr) {
    orvo::ImageDesc desc;
    desc.width = desc.height = 4;
    SmartReference<TextureResource> t = orvo::createTextureResource(cpr::TextureDesc(), orvo::createImage(desc), p_flags);
    if (t && p_name) orvo::registerResource(t.get(), p_name);
    return t;
  }

  static std::vector<bool> buttons(const TextureBox& p_box) {
    std::vector<bool> out;
    for (int i = 0; i < TextureBox::BUTTON_COUNT; ++i) out.push_back(p_box.getButton(i)->isEnabled());
    return out;
  }

  platform::HeadlessDesktop desktop;
};

TEST_F(TextureBoxTest, RowShowsNameKindAndButtonsOfTheSlotsTexture) {
  struct Case {
    uint32_t flags;
    const char* name;
    const char* shown;
    bool fileButtons;
  };
  const Case cases[] = {
      {0, "/textures/wood.png", "wood.png", true},
      {64 | 32, nullptr, "Automatically Generated", false},
      {32, nullptr, "From Texture Project", false},
      {0, nullptr, "", false},
  };
  for (const Case& c : cases) {
    SmartReference<TextureResource> slot = texture(c.flags, c.name);
    ASSERT_TRUE(slot);
    SmartReference<TextureBox> box(new TextureBox("Albedo"));
    int changes = 0;
    box->onChange = [&changes]() { ++changes; };
    box->bindTexture(&slot, cpr::TextureDesc(), 5);
    EXPECT_EQ(changes, 0) << c.shown;
    EXPECT_STREQ(box->getNameText()->getText(), c.shown);
    const bool f = c.fileButtons;
    EXPECT_EQ(buttons(*box), (std::vector<bool>{f, true, true, f, f, f})) << c.shown;
    EXPECT_TRUE(box->getEnableCheckBox()->isEnabled());
    // A fileless texture is not replaced through the dialog: no dialog opens.
    const uint32_t dialogs = desktop.dialogCount();
    box->chooseTextureFile();
    EXPECT_EQ(desktop.dialogCount(), dialogs + (f ? 1u : 0u)) << c.shown;
    // The same texture again fires nothing; the count follows what the box shows.
    SmartReference<TextureResource> same = slot;
    box->setTexture(std::move(same), true);
    EXPECT_EQ(changes, 0);
    box->clearTexture();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(slot.get(), nullptr);
  }
}

TEST_F(TextureBoxTest, DisplayNameWinsAndStashKeepsTheCount) {
  SmartReference<TextureResource> wood = texture(64, "/textures/wood.png");
  SmartReference<TextureResource> slot;
  SmartReference<TextureBox> box(new TextureBox("Albedo"));
  box->displayName = "Project Map: Base";
  box->bindTexture(&slot, cpr::TextureDesc(), 0);
  EXPECT_STREQ(box->getNameText()->getText(), "none");
  SmartReference<TextureResource> given = wood;
  box->setTexture(std::move(given), false);
  EXPECT_EQ(given.get(), nullptr);
  EXPECT_STREQ(box->getNameText()->getText(), "Project Map: Base");
  box->enabled = false;
  box->setTextureEnabled(false);
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_EQ(box->getStashedTexture().get(), wood.get());
  // setTexture while unticked ticks the box, drops the stash and counts the stashed one off.
  SmartReference<TextureResource> none;
  box->setTexture(std::move(none), true);
  EXPECT_TRUE(box->enabled);
  EXPECT_EQ(box->getStashedTexture().get(), nullptr);
  EXPECT_EQ(wood->shownCount(), 0);
}

TEST_F(TextureBoxTest, MissingFileIsShownUntilClearedOrReplaced) {
  SmartReference<TextureResource> slot;
  SmartReference<TextureBox> box(new TextureBox("Albedo"));
  int changes = 0;
  box->onChange = [&changes]() { ++changes; };
  box->missingFile = "/textures/wood.png";
  box->bindTexture(&slot, cpr::TextureDesc(), 5);
  EXPECT_STREQ(box->getNameText()->getText(), "wood.png (missing)");
  EXPECT_TRUE(box->getButton(TextureBox::CLEAR)->isEnabled());
  box->clearTexture();
  EXPECT_EQ(changes, 1) << "the owner learns that the reference goes";
  EXPECT_TRUE(box->missingFile.empty());
  EXPECT_STREQ(box->getNameText()->getText(), "none");

  box->missingFile = "/textures/wood.png";
  SmartReference<TextureResource> wood = texture(0, "/textures/other.png");
  box->setTexture(std::move(wood), true);
  EXPECT_TRUE(box->missingFile.empty());
  EXPECT_STREQ(box->getNameText()->getText(), "other.png");
}

TEST_F(TextureBoxTest, OptionsStateLoadedFromTheTextureAndCommittedToAnEmptyBox) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.anisotropy = 16;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_MIRROR;
  orvo::ImageDesc image;
  image.width = image.height = 4;
  SmartReference<TextureResource> slot = orvo::createTextureResource(desc, orvo::createImage(image), 1);
  ASSERT_TRUE(slot);
  SmartReference<TextureBox> box(new TextureBox("Albedo"));
  box->bindTexture(&slot, cpr::TextureDesc(), 0);
  box->openOptions();
  const orvo::TextureOptionsState& s = orvo::textureOptionsState;
  EXPECT_EQ(orvo::activeTextureBox, box.get());
  EXPECT_TRUE(s.filtering);
  EXPECT_TRUE(s.mipmaps);
  EXPECT_TRUE(s.sRGB);
  EXPECT_EQ(s.wrap, 2);
  EXPECT_EQ(s.anisoIndex, 4);
  // Without a texture the box keeps the shown options for its next file: 16x without filtering
  // leaves anisotropy at 1, mipmaps off swaps flag 1 for 2, sRGB off clears the descriptor's.
  slot = nullptr;
  orvo::textureOptionsState.filtering = false;
  orvo::textureOptionsState.mipmaps = false;
  orvo::textureOptionsState.sRGB = false;
  orvo::commitTextureOptions();
  EXPECT_EQ(orvo::activeTextureBox, nullptr);
  EXPECT_EQ(box->getTextureDesc().sampler.anisotropy, 1);
  EXPECT_EQ(box->getTextureDesc().sampler.magnifyFilter, cpr::FILTER_POINT);
  EXPECT_EQ(box->getTextureDesc().sampler.wrap[1], cpr::WRAP_MIRROR);
  EXPECT_EQ(box->getTextureDesc().sRGB, 0);
  EXPECT_EQ(box->getTextureFlags(), 2);
  // A panel's preview takes the options window away from the box.
  orvo::activeTextureBox = box.get();
  orvo::showTexturePreview(texture(0), "Render");
  EXPECT_EQ(orvo::activeTextureBox, nullptr);
}

TEST_F(TextureBoxTest, CopyTexturePutsBitmapAndNamedBlock) {
  SmartReference<TextureResource> named = texture(0, "/textures/wood.png");
  TextureBox::copyTexture(named.get());
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(orvo::clipboardBitmapSize(w, h));
  EXPECT_EQ(w, 4u);
  std::unique_ptr<orvo::PastePayload> payload = orvo::pasteFromClipboard("Texture");
  ASSERT_TRUE(payload);
  orvo::Serializer serializer(&payload->stream());
  orvo::Serializer::ReadBlock block("Tex", serializer);
  ASSERT_TRUE(block.found());
  const std::string name = "/textures/wood.png";
  const std::string reference = named->writeReference(true);
  EXPECT_EQ(block.dataSize(), 4 + name.size() + 4 + reference.size());
  ASSERT_EQ(block.fieldCount(), 2u);
  EXPECT_EQ(block.fieldHeader(1).offset, 4 + name.size());
  // A name of four characters or fewer (generated textures have none) copies the bitmap only.
  SmartReference<TextureResource> unnamed = texture(64);
  TextureBox::copyTexture(unnamed.get());
  EXPECT_TRUE(orvo::clipboardBitmapSize(w, h));
  EXPECT_TRUE(orvo::clipboardPayloadTypes().empty());
}

TEST_F(TextureBoxTest, ReadOnlyRowStashesAndPreviews) {
  SmartReference<orvo::ReadOnlyTextureBox> box(new orvo::ReadOnlyTextureBox("Normal"));
  SmartReference<TextureResource> t = texture(0);
  int changes = 0;
  box->onChange = [&changes]() { ++changes; };
  box->previewTexture();  // nothing to show
  EXPECT_EQ(orvo::findTexturePreviewWindow(), nullptr);
  box->setTexture(t);
  EXPECT_STREQ(box->getNameText()->getText(), "From Material");
  box->enabled = false;
  box->applyEnabled();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(box->getShownTexture().get(), nullptr);
  EXPECT_EQ(box->getStashedTexture().get(), t.get());
  EXPECT_STREQ(box->getNameText()->getText(), "From Material");
  box->enabled = true;
  box->applyEnabled();
  EXPECT_EQ(box->getShownTexture().get(), t.get());
  // Without a preview source the shown texture is previewed, titled by the row's name.
  box->previewTexture();
  orvo::PictureWindow* preview = orvo::findTexturePreviewWindow();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->currentTexture().get(), t.get());
  EXPECT_STREQ(preview->getText(), "From Material");
  EXPECT_FALSE(preview->getSlider()->isHidden());
}

TEST_F(TextureBoxTest, ReadOnlyRowHandsDroppedImagesToItsHandler) {
  char folder[] = "/tmp/kvtexdropXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string image = std::string(folder) + "/stone.TGA";
  const std::string other = std::string(folder) + "/notes.txt";
  orvo::ImageDesc desc;
  desc.width = desc.height = 2;
  ASSERT_TRUE(orvo::saveImageFile(orvo::createImage(desc), image.c_str()));
  std::fclose(std::fopen(other.c_str(), "w"));
  auto files = [](const std::string& p_path) {
    SmartReference<orvo::DragPayloadFiles> payload(new orvo::DragPayloadFiles);
    payload->files = {p_path};
    return SmartReference<orvo::DragPayload>(payload.get());
  };
  SmartReference<orvo::ReadOnlyTextureBox> box(new orvo::ReadOnlyTextureBox("Height"));
  EXPECT_FALSE(box->drop(0, 0, files(image)));  // no handler
  std::vector<std::string> taken;
  box->dropHandler = [&taken](SmartReference<TextureResource> p_texture) {
    taken.push_back(p_texture && p_texture->name() ? p_texture->name() : "");
    return true;
  };
  EXPECT_FALSE(box->drop(0, 0, files(other)));
  EXPECT_FALSE(box->drop(0, 0, files(std::string(folder) + "/missing.png")));
  EXPECT_TRUE(box->drop(0, 0, files(image)));
  EXPECT_EQ(taken, std::vector<std::string>{image});
  // The row itself shows nothing of it: the handler decides.
  EXPECT_EQ(box->getShownTexture().get(), nullptr);
  std::remove(image.c_str());
  std::remove(other.c_str());
  rmdir(folder);
}

TEST_F(TextureBoxTest, ShellOpensOnlyExistingFilesAndFoldersNotStartingWithDashAndLinks) {
  char folder[] = "/tmp/kvtexboxXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  for (const char* name : {"/a.png", "/-x.png"}) std::fclose(std::fopen((dir + name).c_str(), "w"));
  struct Case {
    std::string path;
    bool opened;
  };
  const Case cases[] = {{dir + "/a.png", true},   {dir, true},          {dir + "/-x.png", false},
                        {"-x.png", false},        {dir + "/missing.png", false}, {"/dev/null", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(orvo::openWithShell(c.path.c_str()), c.opened) << c.path;
    const std::vector<std::string> opened = desktop.takeShellOpened();
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.path} : std::vector<std::string>{}) << c.path;
  }
  // A stored relative path is taken against the resource folder; openURL takes links and
  // absolute paths only.
  const std::string resourceFolder = orvo::getResourceFolder();
  ASSERT_TRUE(orvo::setResourceFolder(folder));
  EXPECT_TRUE(orvo::openWithShell("a.png"));
  EXPECT_EQ(desktop.takeShellOpened(), std::vector<std::string>{dir + "/a.png"});
  const Case links[] = {{"https://example.com/a?b=1", true}, {dir + "/a.png", true}, {"a.png", false},
                        {"ftp://example.com/a", false},      {"-x", false}};
  for (const Case& c : links) {
    EXPECT_EQ(orvo::openURL(c.path.c_str()), c.opened) << c.path;
    EXPECT_EQ(desktop.takeShellOpened(), c.opened ? std::vector<std::string>{c.path} : std::vector<std::string>{}) << c.path;
  }
  orvo::setResourceFolder(resourceFolder.c_str());
  for (const char* name : {"/a.png", "/-x.png"}) std::remove((dir + name).c_str());
  rmdir(folder);
}

// The preview's mip bias is its own sampler's: the previewed texture, which the materials that
// use it render with, keeps its sampler (bias and wrap) while the slider moves and after.
TEST_F(TextureBoxTest, PreviewMipBiasLeavesTheTexturesOwnSampler) {
  SmartReference<TextureResource> t = texture(orvo::TEXTURE_FLAG_MIPS, "stone.png");
  ASSERT_TRUE(t);
  const cpr::SamplerDesc before = t->desc().sampler;
  orvo::showTexturePreview(t, "stone");
  orvo::PictureWindow* preview = orvo::findTexturePreviewWindow();
  ASSERT_NE(preview, nullptr);
  preview->mipBias = 4.0f;
  preview->animateSelf();
  EXPECT_EQ(preview->getCanvas()->samplerMipBias(), 4.0f);
  EXPECT_EQ(t->desc().sampler.lodBias, before.lodBias);
  EXPECT_EQ(t->desc().sampler.wrap[0], before.wrap[0]);
  preview->clearTexture();
  EXPECT_EQ(preview->getCanvas()->samplerMipBias(), 0.0f);
  EXPECT_EQ(t->desc().sampler.lodBias, before.lodBias);
}

}  // namespace
