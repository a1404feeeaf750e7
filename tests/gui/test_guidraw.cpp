// GUI drawing on the software Vulkan driver under the validation layer: quads in their vertex
// colours over the white texture, batches of 16, the scissor stack with its overflow, and a
// nine-slice without its centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "gpufixture.h"
#include "gui/control.h"
#include "gui/guidraw.h"
#include "gui/fontsheets.h"
#include "gui/imagebox.h"
#include "gui/text.h"
#include "gui/theme.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "resource/resource.h"
#include "testutil/pixelspace.h"
#include "testutil/tempdir.h"
#include "gui/textdraw.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "testutil/runtool.h"
#include "cpr/texture.h"

namespace {

constexpr int32_t kSize = 64;

class GuiDrawTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_TRUE(orvo::GUIDraw::init(1.0f));
    cpr::TextureDesc desc;
    desc.width = desc.height = kSize;
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    ASSERT_TRUE(m_texture.create(desc, nullptr, 0));
    ASSERT_TRUE(m_output.createFromTexture(&m_texture, nullptr));
    cpr::Render::setOutput(&m_output);
    cpr::Render::setScissor({0, 0, kSize, kSize});
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
    kvtest::pushPixelSpace(kSize, kSize);
    orvo::GUIDraw::setRecorder(&m_flushes);
  }
  void TearDown() override {
    orvo::GUIDraw::setRecorder(nullptr);
    kvtest::popPixelSpace();
    cpr::Render::setOutput(nullptr);
    orvo::GUIDraw::shutdown();
    GpuTest::TearDown();
  }

  // Texel (x, y) counted from the bottom left, BGRA.
  std::vector<uint8_t> pixels() {
    std::vector<uint8_t> texels(kSize * kSize * 4);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(texels.data(), cpr::Rect{0, 0, kSize, kSize}, 0));
    return texels;
  }
  static const uint8_t* at(const std::vector<uint8_t>& p_texels, int p_x, int p_y) {
    return &p_texels[(p_y * kSize + p_x) * 4];
  }
  static orvo::GUIQuad red(float p_x0, float p_y0, float p_x1, float p_y1) {
    orvo::GUIQuad q;
    q.setRect(p_x0, p_y0, p_x1, p_y1);
    q.setColour(1, 0, 0, 1);
    return q;
  }

  cpr::Texture m_texture;
  cpr::Output m_output;
  std::vector<orvo::GUIDraw::Flush> m_flushes;
};

TEST_F(GuiDrawTest, QuadsBatchInSixteensAndDrawInTheirColours) {
  orvo::GUIDraw::begin(false);
  orvo::GUIDraw::bindProgram(nullptr, 0);
  orvo::GUIDraw::flush();
  EXPECT_TRUE(m_flushes.empty()) << "an empty batch draws nothing";
  for (int i = 0; i < 17; ++i) orvo::GUIDraw::addQuad(red(8, 8, 24, 24));
  ASSERT_EQ(m_flushes.size(), 1u) << "the 17th quad flushes the first 16";
  EXPECT_EQ(m_flushes[0].quads, 16u);
  orvo::GUIDraw::flush();
  ASSERT_EQ(m_flushes.size(), 2u);
  EXPECT_EQ(m_flushes[1].quads, 1u);
  orvo::GUIDraw::end();
  std::vector<uint8_t> texels = pixels();
  EXPECT_EQ(at(texels, 16, 16)[2], 255);
  EXPECT_EQ(at(texels, 16, 16)[3], 255);
  EXPECT_EQ(at(texels, 30, 30)[3], 0);
  EXPECT_EQ(at(texels, 7, 16)[3], 0);
}

TEST_F(GuiDrawTest, SeventeenthScissorOverflowsAppliesAndRestoresNothing) {
  orvo::GUIDraw::begin(false);  // the first of the sixteen entries
  const cpr::Rect outer = cpr::Render::getScissor();
  orvo::clearLastLogError();
  for (uint32_t k = 1; k <= 16; ++k) {
    orvo::GUIDraw::pushScissor({k, k, kSize - 2 * k, kSize - 2 * k}, true);
    if (k == 15) {
      EXPECT_STREQ(orvo::getLastLogError(), "");
    }
  }
  EXPECT_STREQ(orvo::getLastLogError(), "GUIDraw::pushScissor overflow");
  orvo::GUIDraw::bindProgram(nullptr, 0);
  orvo::GUIDraw::addQuad(red(0, 0, kSize, kSize));
  orvo::GUIDraw::flush();
  orvo::GUIDraw::popScissor();  // the overflowed push: nothing restored
  EXPECT_EQ(cpr::Render::getScissor(), (cpr::Rect{16, 16, 32, 32}));
  orvo::GUIDraw::popScissor();
  EXPECT_EQ(cpr::Render::getScissor(), (cpr::Rect{14, 14, 36, 36}));
  for (int i = 0; i < 14; ++i) orvo::GUIDraw::popScissor();
  EXPECT_EQ(cpr::Render::getScissor(), outer);
  orvo::GUIDraw::pushScissor({100, 100, 10, 10}, true);
  EXPECT_EQ(cpr::Render::getScissor().width, 0) << "wholly outside: empty";
  orvo::GUIDraw::popScissor();
  orvo::GUIDraw::end();
  std::vector<uint8_t> texels = pixels();
  EXPECT_EQ(at(texels, 16, 16)[3], 255);
  EXPECT_EQ(at(texels, 47, 47)[3], 255);
  EXPECT_EQ(at(texels, 15, 30)[3], 0);
  EXPECT_EQ(at(texels, 48, 30)[3], 0);
}

TEST_F(GuiDrawTest, NineSliceWithoutCentreLeavesTheMiddleEmpty) {
  orvo::GUIDraw::begin(false);
  orvo::GUIDraw::bindProgram(nullptr, 0);
  orvo::GUIDraw::drawNineSlice(red(8, 8, 56, 56), 16, 16, false);
  orvo::GUIDraw::flush();
  ASSERT_EQ(m_flushes.size(), 1u);
  EXPECT_EQ(m_flushes[0].quads, 8u);
  orvo::GUIDraw::drawNineSlice(red(0, 0, 4, 4), 16, 16, true);
  orvo::GUIDraw::flush();
  EXPECT_EQ(m_flushes[1].quads, 9u);
  orvo::GUIDraw::end();
  std::vector<uint8_t> texels = pixels();
  EXPECT_EQ(at(texels, 10, 32)[3], 255) << "left edge";
  EXPECT_EQ(at(texels, 15, 32)[3], 255);
  EXPECT_EQ(at(texels, 16, 32)[3], 0) << "the hole starts 8 units in";
  EXPECT_EQ(at(texels, 32, 32)[3], 0);
  EXPECT_EQ(at(texels, 48, 32)[3], 255);
}

}  // namespace

namespace {

TEST(KvtoolGuiBatch, DrawsPerFlush) {
  for (auto [quads, result] : {std::pair<const char*, const char*>{"17", "draws=2"}, {"0", "draws=0"}}) {
    kvtest::ToolResult r = kvtest::runKvtool({"gui", "batch", quads, "--validate"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.lastLine(), result);
  }
}

}  // namespace

namespace {

TEST_F(GuiDrawTest, SelectionGetsOneRectanglePerLine) {
  orvo::SmartReference<orvo::FontSheet> sheet = orvo::makeReference<orvo::FontSheet>();
  for (int n = 0; n < 256; ++n) {
    float(&v)[4][8] = sheet->glyphTable()[n].vertices;
    v[2][0] = v[3][0] = 0.5f;
  }
  orvo::TextStyle style(16.0f);
  style.font = sheet;
  cpr::TextureDesc desc;
  const uint32_t texel = 0xFF00FF00u;
  cpr::Texture texture;
  ASSERT_TRUE(texture.createWithData(desc, &texel));
  orvo::GUIDraw::begin(false);
  orvo::drawTextSelection(style, 4, 1, &texture, "%s", "ab\ncd");
  ASSERT_EQ(m_flushes.size(), 1u);
  EXPECT_EQ(m_flushes[0].quads, 2u) << "b on the first line, c on the second";
  orvo::drawTextSelection(style, 2, 2, &texture, "%s", "ab\ncd");
  orvo::drawTextSelection(style, 0, 2, nullptr, "%s", "ab\ncd");
  EXPECT_EQ(m_flushes.size(), 1u) << "an empty selection or no texture draws nothing";
  orvo::GUIDraw::end();
  std::vector<uint8_t> texels = pixels();
  EXPECT_EQ(at(texels, 12, 8)[1], 255) << "b: x 8-16 of the first line";
  EXPECT_EQ(at(texels, 4, 8)[3], 0) << "a is not selected";
}

// A container at (10, 10) clipping to its 20 x 20 rectangle, holding a red control that sticks
// out of it and a hidden one: only the clipped part of the red control reaches the target, in
// the container's local space; the hidden child draws nothing and its overlay runs after.
TEST_F(GuiDrawTest, DrawTreeTranslatesClipsAndSkipsHidden) {
  struct Clip : orvo::Control {
    bool getClipRect(orvo::GUIRect& r_rect) override {
      r_rect = {10, 10, 20, 20};
      return true;
    }
    void drawOverlay() override { overlays.push_back(orvo::GUIDraw::getScissor().width); }
    std::vector<uint32_t> overlays;
  };
  struct Swatch : orvo::Control {
    void drawSelf() override {
      orvo::GUIDraw::bindProgram(nullptr, 0);
      orvo::GUIDraw::addQuad(quad);
      orvo::GUIDraw::flush();
    }
  };
  orvo::SmartReference<Clip> clip(new Clip);
  orvo::GUIQuad q;
  q.setRect(10, 10, 30, 30);
  clip->setQuad(q);
  orvo::SmartReference<orvo::Control> swatch(new Swatch), hidden(new Swatch);
  swatch->setQuad(red(5, 5, 40, 40));  // root 15..50, clipped to 15..30
  hidden->setQuad(red(-10, -10, 0, 0));
  hidden->setHidden(true);
  clip->addChild(orvo::SmartReference<orvo::Control>(swatch));
  clip->addChild(orvo::SmartReference<orvo::Control>(hidden));
  orvo::GUIDraw::begin(false);
  orvo::Control::drawTree(clip.get());
  orvo::GUIDraw::end();
  EXPECT_EQ(m_flushes.size(), 1u);
  ASSERT_EQ(clip->overlays.size(), 1u);
  EXPECT_EQ(clip->overlays[0], static_cast<uint32_t>(kSize)) << "the overlay runs with the clip popped";
  std::vector<uint8_t> texels = pixels();
  EXPECT_EQ(at(texels, 20, 20)[2], 255);
  EXPECT_EQ(at(texels, 15, 29)[3], 255);
  EXPECT_EQ(at(texels, 31, 20)[3], 0) << "clipped at the container's right edge";
  EXPECT_EQ(at(texels, 14, 20)[3], 0) << "the child starts 5 units into the container";
  EXPECT_EQ(at(texels, 5, 5)[3], 0) << "the hidden child is not drawn";
  EXPECT_EQ(cpr::Mat::getTop(cpr::Mat::MODEL)[12], 0.0f) << "the transform is balanced";
}

// A tree deeper than the matrix stack (a layout of many nested splits) draws every level in its
// place, and what follows the deep branch is drawn with its own parent's transform again.
TEST_F(GuiDrawTest, DrawTreeDeeperThanTheMatrixStack) {
  struct Swatch : orvo::Control {
    void drawSelf() override {
      orvo::GUIDraw::bindProgram(nullptr, 0);
      orvo::GUIDraw::addQuad(quad);
      orvo::GUIDraw::flush();
    }
  };
  const int levels = int(cpr::Mat::kStackDepth) + 16;
  orvo::SmartReference<orvo::Control> root(new orvo::Control);
  root->setQuad(red(2, 2, 62, 62));
  orvo::Control* parent = root.get();
  for (int i = 0; i < levels; ++i) {  // each level one unit up and right of its parent
    orvo::SmartReference<orvo::Control> level(new orvo::Control);
    level->setQuad(red(i == 0 ? 0 : 1, i == 0 ? 0 : 1, 10, 10));
    orvo::Control* next = level.get();
    parent->addChild(std::move(level));
    parent = next;
  }
  orvo::SmartReference<orvo::Control> deepest(new Swatch), after(new Swatch);
  deepest->setQuad(red(0, 0, 2, 2));  // root 2 + 47 levels: 49..51
  after->setQuad(red(0, 0, 2, 2));    // beside the branch, under the root: 2..4
  parent->addChild(orvo::SmartReference<orvo::Control>(deepest.get()));
  root->addChild(orvo::SmartReference<orvo::Control>(after.get()));
  const float before = cpr::Mat::getTop(cpr::Mat::MODEL)[12];
  orvo::GUIDraw::begin(false);
  orvo::Control::drawTree(root.get());
  orvo::GUIDraw::end();
  std::vector<uint8_t> texels = pixels();
  const int at0 = 2 + levels - 1;
  EXPECT_EQ(at(texels, at0, at0)[3], 255) << "the deepest control is drawn in its place";
  EXPECT_EQ(at(texels, at0 - 1, at0 - 1)[3], 0);
  EXPECT_EQ(at(texels, 3, 3)[3], 255) << "the control after the branch is under its parent's transform";
  EXPECT_EQ(at(texels, 1, 1)[3], 0);
  EXPECT_EQ(cpr::Mat::getTop(cpr::Mat::MODEL)[12], before) << "the transform is balanced";
}

// Re-skinning reloads the cached skins from the new folder and renames them; a skin the new
// folder lacks keeps its picture; other textures and an over-long folder change nothing.
TEST_F(GuiDrawTest, ReskinReloadsSkinsFromTheNewFolder) {
  kvtest::TempDir dir;
  const uint8_t pixels8[8 * 8 * 4] = {};
  orvo::ImageDesc desc;
  desc.width = desc.height = 8;
  desc.format = cpr::BGRA8;
  orvo::ImageHandle image = orvo::createImage(desc);
  ASSERT_TRUE(image && image->isAllocated());
  std::memcpy(image->level(0, 0).data, pixels8, sizeof(pixels8));
  ASSERT_TRUE(orvo::saveImageFile(image, dir.file("button.tga").c_str()));
  ASSERT_TRUE(orvo::saveImageFile(image, dir.file("other.tga").c_str()));

  orvo::SmartReference<orvo::TextureResource> button = orvo::loadControlImageSRGB("button.tga");
  orvo::SmartReference<orvo::TextureResource> frame = orvo::loadControlImageSRGB("windowframe.tga");
  orvo::SmartReference<orvo::TextureResource> other = orvo::loadControlImageSRGB(dir.file("other.tga").c_str());
  ASSERT_TRUE(button && frame && other);
  ASSERT_EQ(button->desc().width, 16u);
  const std::string frameName = frame->name(), otherName = other->name();

  EXPECT_FALSE(orvo::reskinGUI(std::string(256, 'x').c_str()));
  EXPECT_STREQ(orvo::currentSkinFolder(), "data/gui/control");
  ASSERT_TRUE(orvo::reskinGUI(dir.path().c_str()));
  EXPECT_EQ(button->desc().width, 8u);
  EXPECT_EQ(std::string(button->name()), dir.file("button.tga"));
  EXPECT_EQ(frame->desc().width, 16u) << "no windowframe.tga in the new folder";
  EXPECT_EQ(std::string(frame->name()), frameName);
  EXPECT_EQ(std::string(other->name()), otherName);
  EXPECT_STREQ(orvo::currentSkinFolder(), dir.path().c_str());
  ASSERT_TRUE(orvo::reskinGUI("data/gui/control"));
  EXPECT_EQ(button->desc().width, 16u) << "and back";
  button = frame = other = nullptr;
  orvo::releaseAllResources();
}

// Image boxes pick their program by what they show: a single-channel texture in grey
// (program 2), a colour texture as it is (0) or gamma-decoded (1), the white texture for none,
// and the frame skin after it (0); a swatch is program 2 over the white texture.
TEST_F(GuiDrawTest, ImageBoxProgramsByTexture) {
  orvo::SmartReference<orvo::ImageBox> box(new orvo::ImageBox(false));
  box->setQuad(red(4, 4, 40, 40));
  auto texture = [](uint8_t p_format) {
    orvo::ImageDesc desc;
    desc.width = desc.height = 4;
    desc.format = p_format;
    orvo::ImageHandle image = orvo::createImage(desc);
    cpr::TextureDesc td;
    td.width = td.height = 4;
    td.format = p_format;
    return orvo::createTextureResource(td, image, 0);
  };
  struct Case {
    orvo::SmartReference<orvo::TextureResource> shown;
    bool gamma;
    int program;
  };
  Case cases[] = {{nullptr, false, 0}, {texture(cpr::R8), false, 2}, {texture(cpr::BGRA8), false, 0},
                  {texture(cpr::BGRA8), true, 1}};
  orvo::GUIDraw::begin(false);
  for (Case& c : cases) {
    ASSERT_TRUE(!c.program || c.shown);
    box->setTexture(std::move(c.shown));
    box->setDecodeGamma(c.gamma);
    m_flushes.clear();
    box->drawSelf();
    ASSERT_EQ(m_flushes.size(), 2u);
    EXPECT_EQ(m_flushes[0].program, c.program);
    EXPECT_EQ(m_flushes[1].program, 0) << "the frame";
  }
  m_flushes.clear();
  box->drawSwatch();
  ASSERT_EQ(m_flushes.size(), 2u);
  EXPECT_EQ(m_flushes[0].program, 2);
  // The immediate form draws the frame only while it is shown.
  m_flushes.clear();
  box->drawImmediate();
  ASSERT_EQ(m_flushes.size(), 2u);
  EXPECT_EQ(m_flushes[0].program, 2);
  box->hideFrame();
  m_flushes.clear();
  box->drawImmediate();
  EXPECT_EQ(m_flushes.size(), 1u);
  orvo::GUIDraw::end();

  // A texture's pixel size is what the box asks for in a layout.
  orvo::ImageDesc wide;
  wide.width = 256;
  wide.height = 128;
  wide.format = cpr::BGRA8;
  cpr::TextureDesc wideDesc;
  wideDesc.width = 256;
  wideDesc.height = 128;
  wideDesc.format = cpr::BGRA8;
  box->setTexture(orvo::createTextureResource(wideDesc, orvo::createImage(wide), 0));
  float w = 0, h = 0;
  bool sx = true, sy = true;
  box->getLayoutSize(w, h, sx, sy);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 128);
  EXPECT_FALSE(sx || sy);
  box->setTexture(nullptr);
  box = nullptr;
  orvo::releaseAllResources();
}

// A disabled label that greys when disabled is drawn in the theme's disabled-text colour; one
// that does not keeps its own colour.
TEST_F(GuiDrawTest, DisabledLabelsGreyOnlyWhenAsked) {
  auto brightest = [this](bool p_grey) {
    orvo::SmartReference<orvo::Text> label(new orvo::Text("MMM"));
    label->setQuad(red(2, 2, 62, 40));
    label->setEnabled(false);
    label->greyWhenDisabled = p_grey;
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
    orvo::GUIDraw::begin(false);
    orvo::Control::drawTree(label.get());
    orvo::GUIDraw::end();
    std::vector<uint8_t> texels = pixels();
    int most = 0;
    for (size_t i = 0; i < texels.size(); i += 4) most = std::max<int>(most, texels[i + 2]);  // red of BGRA
    return most;
  };
  const orvo::ThemeColor& grey = orvo::themeColorGray6D();
  EXPECT_NEAR(brightest(true), grey.r * 255.0f, 3.0f);
  EXPECT_NEAR(brightest(false), 0.6f * 255.0f, 3.0f);
  orvo::clearFontSheetCache();
}

}  // namespace

namespace {

// A text far longer than the target, most of its lines above or below the scissor: only the
// lines that can show are drawn (a long log in a scrolled view costs what it shows), and they
// draw exactly as the same lines alone do.
TEST_F(GuiDrawTest, LinesOutsideTheScissorAreNotDrawn) {
  orvo::SmartReference<orvo::Text> label(new orvo::Text("M"));
  const orvo::TextStyle& style = label->getTextStyle();
  ASSERT_TRUE(style.font && style.size > 0.0f);
  const int visible = int(kSize / style.size) + 3;
  std::string lines, shown;
  for (int i = 0; i < 2000; ++i) lines += "MM\n";
  for (int i = 0; i < visible; ++i) shown += "MM\n";
  auto draw = [&](const std::string& p_text, float p_top) {
    m_flushes.clear();
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1, 0);
    orvo::GUIDraw::begin(false);
    cpr::Mat::push();
    cpr::Mat::translate2D(0.0f, p_top);
    orvo::drawFormattedText(style, "%s", p_text.c_str());
    cpr::Mat::pop();
    orvo::GUIDraw::end();
    uint32_t quads = 0;
    for (const orvo::GUIDraw::Flush& flush : m_flushes) quads += flush.quads;
    return std::make_pair(quads, pixels());
  };
  // Line 50 of the long text sits where the first line of the short one does.
  // The line above it lies just past the top of the target.
  const float step = style.size * style.lineSpacing, top = float(kSize) - step;
  const auto [shortQuads, expected] = draw(shown, top);
  const auto [longQuads, got] = draw(lines, top + 50.0f * step);
  EXPECT_GT(shortQuads, 0u);
  EXPECT_LE(longQuads, shortQuads + 8u) << "glyphs of lines outside the target were drawn";
  EXPECT_TRUE(got == expected) << "the visible lines draw differently";
  // One line far wider than the target, then a short one: the glyphs past its right edge are
  // left out, and the next line is drawn as before.
  const std::string wide = std::string(100000, 'M') + "\nMM", cut = std::string(kSize, 'M') + "\nMM";
  const auto [narrowQuads, narrowPixels] = draw(cut, top);
  const auto [wideQuads, widePixels] = draw(wide, top);
  EXPECT_LE(wideQuads, narrowQuads + 2u) << "glyphs right of the target were drawn";
  EXPECT_TRUE(widePixels == narrowPixels) << "a wide line draws differently";

  // A selection over all of it: rectangles for the lines that show only.
  cpr::TextureDesc desc;
  const uint32_t texel = 0xFF00FF00u;
  cpr::Texture texture;
  ASSERT_TRUE(texture.createWithData(desc, &texel));
  m_flushes.clear();
  orvo::GUIDraw::begin(false);
  cpr::Mat::push();
  cpr::Mat::translate2D(0.0f, top + 50.0f * step);
  orvo::drawTextSelection(style, 0, int32_t(lines.size()), &texture, "%s", lines.c_str());
  cpr::Mat::pop();
  orvo::GUIDraw::end();
  uint32_t rectangles = 0;
  for (const orvo::GUIDraw::Flush& flush : m_flushes) rectangles += flush.quads;
  EXPECT_GT(rectangles, 0u);
  EXPECT_LE(rectangles, uint32_t(visible) + 4u) << "selection rectangles of lines outside the target were drawn";

  // The measured size follows the text and the wrap width.
  float width = 0.0f, height = 0.0f, narrow = 0.0f, tall = 0.0f;
  bool sx = false, sy = false;
  label->setText("MM MM");
  label->getLayoutSize(width, height, sx, sy);
  label->getTextStyle().boxWidth = width * 0.75f;
  label->getLayoutSize(narrow, tall, sx, sy);
  EXPECT_LT(narrow, width);
  EXPECT_GT(tall, height) << "a narrower box wraps the text onto two lines";
  label->setText("MM");
  label->getLayoutSize(narrow, tall, sx, sy);
  EXPECT_FLOAT_EQ(tall, height);
  orvo::clearFontSheetCache();
}

}  // namespace
