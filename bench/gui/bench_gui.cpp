// measureText over 100,000 characters of the segoeUI9 sheet (glyph widths from its glyph
// file) beside FreeType's advance of the same characters in the font the sheet was made from
// (FT_Get_Char_Index and FT_Get_Advance, hinted, at the sheet's pixel size); and the recording
// of one offscreen GUI frame of 10,000 glyphs and 2,000 nine-slices on the machine's Vulkan
// device (the GPU's own work is waited for outside the timing).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdio>
#include <fstream>
#include <string>

#include "common/benchmain.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/windowdock.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "vulkandevice/vulkandevice.h"

namespace {

constexpr int kCharacters = 100000;

std::string sampleText() {
  const char* words = "The quick brown fox jumps over the lazy dog, caf\xC3\xA9 na\xC3\xAFve 0123456789. ";
  // The phrase is UTF-8 and 70 bytes long, with two letters of two bytes each. The loop appends it
  // 1,429 times, to 100,030 bytes, and the cut to 100,000 lands after "lazy ", so no sequence is
  // split. Another phrase or length needs that checked again.
  std::string text;
  while (text.size() < kCharacters) text += words;
  text.resize(kCharacters);
  return text;
}

// A sheet whose glyph widths are the glyph file's, as loading it at scale 1 makes them.
orvo::TextStyle sheetStyle() {
  orvo::SmartReference<orvo::FontSheet> sheet = orvo::makeReference<orvo::FontSheet>();
  std::ifstream ini(std::string(KV_SOURCE_DIR) + "/data/gui/font/segoeUI9.ini");
  std::string line;
  std::getline(ini, line);
  while (std::getline(ini, line)) {
    int n = 0, w = 0;
    // Lines that are not two integers around an equals sign are skipped, and n is held to 0..255
    // before it indexes the glyph table.
    if (std::sscanf(line.c_str(), "%d=%d", &n, &w) != 2 || n < 0 || n > 255) continue;
    float(&v)[4][8] = sheet->glyphTable()[n].vertices;
    // v refers to the sheet's own vertices. Both get the width plus one, in sixteenths: w = 7
    // gives 8/16 = 0.5. The letter spacing of -1/16 set below is the opposite of that extra one:
    // 0.5 - 0.0625 = 7/16. Change the two together.
    v[2][0] = v[3][0] = (static_cast<float>(w) + 1.0f) / 16.0f;
  }
  orvo::TextStyle style(16.0f);
  style.font = sheet;
  style.letterSpacing = -1.0f / 16.0f;
  return style;
}

void BM_MeasureText(benchmark::State& r_state) {
  const std::string text = sampleText();
  const orvo::TextStyle style = sheetStyle();
  for (auto _ : r_state) {
    float width = 0.0f, height = 0.0f;
    orvo::measureText(style, width, height, text.c_str());
    benchmark::DoNotOptimize(width);
  }
  r_state.SetItemsProcessed(r_state.iterations() * kCharacters);
}
BENCHMARK(BM_MeasureText)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeAdvances(benchmark::State& r_state) {
  const std::string text = sampleText();
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // FT_New_Face needs the library made by the call before it, so the order of the two tests
  // matters. The face is DejaVu Sans from a fixed path; without it the benchmark is reported as
  // skipped.
  if (FT_Init_FreeType(&library) != 0 ||
      FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) != 0) {
    r_state.SkipWithError("FreeType or the DejaVu font is missing");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 12);
  for (auto _ : r_state) {
    // Advances are 16.16 fixed point: one pixel is 65,536. At about 7 pixels a glyph the sum nears
    // 46 billion, which needs the 64-bit long behind FT_Fixed on 64-bit Linux.
    FT_Fixed total = 0;
    // Goes byte by byte without decoding UTF-8, so an accented letter is looked up as two codes.
    // unsigned char keeps bytes from 0x80 up as 128..255 instead of negative codes.
    for (unsigned char c : text) {
      FT_Fixed advance = 0;
      FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT, &advance);
      total += advance;
    }
    benchmark::DoNotOptimize(total);
  }
  r_state.SetItemsProcessed(r_state.iterations() * kCharacters);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeAdvances)->Unit(benchmark::kMicrosecond);

void BM_GuiFrameRecording(benchmark::State& r_state) {
  platform::VulkanDevice device;
  if (!platform::createGraphicsDevice(platform::VulkanDeviceOptions(), device)) {
    r_state.SkipWithError("no Vulkan device");
    return;
  }
  {
    // The inner block ends the lives of the style, texture and output before the device is
    // destroyed below.
    orvo::TextStyle style = orvo::defaultControlTextStyle(1.0f);
    cpr::TextureDesc desc;
    desc.width = 1024;
    desc.height = 768;
    desc.format = cpr::BGRA8;
    desc.sRGB = 1;
    desc.renderTarget = 1;
    cpr::Texture texture;
    cpr::Output output;
    if (!style.font || !orvo::GUIDraw::init(1.0f) || !texture.create(desc, nullptr, 0) ||
        !output.createFromTexture(&texture, nullptr)) {
      r_state.SkipWithError("GUI drawing cannot be set up (data/gui/font)");
    } else {
      cpr::Render::setOutput(&output);
      cpr::Mat::setMode(cpr::Mat::PROJECTION);
      cpr::Mat::ortho(0, 1024, 0, 768, -1, 1, 0);
      cpr::Mat::setMode(cpr::Mat::MODEL);
      const std::string line(100, 'x');
      for (auto _ : r_state) {
        orvo::GUIDraw::begin(false);
        for (int row = 0; row < 100; ++row) {  // 100 lines of 100 glyphs
          cpr::Mat::push();
          // Rows are 7 units apart, so the last starts at 693, inside the projection's 768.
          cpr::Mat::translate2D(4.0f, static_cast<float>(row * 7));
          orvo::drawFormattedText(style, "%s", line.c_str());
          cpr::Mat::pop();
        }
        orvo::GUIDraw::bindProgram(nullptr, 0);
        orvo::GUIQuad quad;
        for (int i = 0; i < 2000; ++i) {
          // A grid of 40 columns and 50 rows with one-unit gaps: i = 1999 is column 39, row 49,
          // spanning 975..999 by 735..749, still inside the target.
          quad.setRect(static_cast<float>(i % 40) * 25.0f, static_cast<float>(i / 40) * 15.0f,
                       static_cast<float>(i % 40) * 25.0f + 24.0f, static_cast<float>(i / 40) * 15.0f + 14.0f);
          orvo::GUIDraw::drawNineSlice(quad, 16, 16, true);
        }
        orvo::GUIDraw::flush();
        orvo::GUIDraw::end();
        // Waiting here keeps GPU time out of the result and lets one frame finish before the next
        // is recorded.
        r_state.PauseTiming();
        cpr::Render::finish(0);
        r_state.ResumeTiming();
      }
      // The output is a local, so it is unset before it goes out of scope.
      cpr::Render::setOutput(nullptr);
    }
    orvo::GUIDraw::shutdown();
    style.font = nullptr;
    orvo::clearFontSheetCache();
    orvo::releaseResourcesOfType(orvo::RESOURCE_TEXTURE);
    orvo::releaseResourcesOfType(orvo::RESOURCE_FONT);
  }
  platform::destroyGraphicsDevice(device);
}
BENCHMARK(BM_GuiFrameRecording)->Unit(benchmark::kMillisecond);

// A main-frame dock of five columns (the auto column in the middle, three rows of three
// stacks in each other column) resized back and forth by 300 units: the layout a frame edge
// drag runs on every pass, collapsing and shifting columns.
void BM_DockResize(benchmark::State& r_state) {
  platform::VulkanDevice device;
  if (!platform::createGraphicsDevice(platform::VulkanDeviceOptions(), device)) {
    r_state.SkipWithError("no Vulkan device");
    return;
  }
  {
    auto rect = [](float p_x0, float p_y0, float p_x1, float p_y1) {
      orvo::GUIQuad q;
      q.setRect(p_x0, p_y0, p_x1, p_y1);
      return q;
    };
    orvo::SmartReference<orvo::WindowDock> dock(new orvo::WindowDock(1.0f));
    dock->setQuad(rect(0, 0, 1600, 900));
    int names = 0;
    for (int c = 0; c < 5; ++c) {
      const float x = static_cast<float>(c) * 320.0f, w = 317.0f;
      orvo::SmartReference<orvo::WindowColumn> column(new orvo::WindowColumn(1.0f));
      dock->addColumn(column, x, w);
      const int rows = c == 2 ? 1 : 3;
      for (int r = 0; r < rows; ++r) {
        // Three rows of 298 at a pitch of 301 end at exactly 900: the last covers 602..900.
        const float h = rows == 1 ? 900.0f : 298.0f, y = static_cast<float>(r) * 301.0f;
        orvo::SmartReference<orvo::WindowRow> row(new orvo::WindowRow(1.0f));
        row->setQuad(rect(0, y, w, y + h));
        const int stacks = c == 2 ? 1 : 3;
        // The width left after the 3-unit gaps, shared evenly: (317 - 6) / 3 is about 103.7 for
        // three stacks, and the full 317 for one.
        const float sw = (w - static_cast<float>(stacks - 1) * 3.0f) / static_cast<float>(stacks);
        for (int s = 0; s < stacks; ++s) {
          orvo::SmartReference<orvo::WindowStack> stack(new orvo::WindowStack);
          orvo::SmartReference<orvo::Window> window(new orvo::Window("panel"));
          window->setName("panel" + std::to_string(names++));
          stack->addWindow(window);
          stack->setAuto(c == 2);
          const float sx = static_cast<float>(s) * (sw + 3.0f);
          stack->setQuad(rect(sx, 0, sx + sw, h));
          row->addStack(stack);
        }
        column->addRow(row);
      }
      column->rebuildRowDividers();
      for (const orvo::SmartReference<orvo::WindowRow>& row : column->getRows()) row->buildSeparators();
    }
    dock->rebuildSeparators();
    bool wide = true;
    for (auto _ : r_state) {
      // Flipping the size makes each pass a real change, 1600 x 900 to 1300 x 800 and back, so the
      // time is an average of shrinking and growing.
      dock->resize(rect(0, 0, wide ? 1300.0f : 1600.0f, wide ? 800.0f : 900.0f), true, 0);
      wide = !wide;
    }
    // The dock is let go before the resources and the device it was built with.
    dock = nullptr;
    orvo::clearFontSheetCache();
    orvo::releaseAllResources();
  }
  platform::destroyGraphicsDevice(device);
}
BENCHMARK(BM_DockResize)->Unit(benchmark::kMicrosecond);

}  // namespace

KV_BENCHMARK_MAIN();
