// kvtool gui make-fonts DIR: the GUI's bitmap font sheets, rendered with FreeType from the
// DejaVu fonts Debian ships (fonts-dejavu-core). The copies under data/gui/font/ are this
// verb's output byte for byte.
//
// Each sheet is a 32-bit TGA of 16 x 16 equal square cells (glyph n = Latin-1 code point n in
// column n % 16, row n / 16 from the top), white with the glyph's coverage in all four channels
// (premultiplied), every glyph drawn from its cell's left edge on one baseline per sheet. The
// .ini beside it has a header line and "n=w" for n = 0..255, w being FreeType's hinted advance
// in whole sheet pixels (0 for the control characters 0-31 and 127-159 and the soft hyphen,
// which stay empty).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvtool.h"
#include "kvtool_gui.h"

namespace {

struct SheetSpec {
  const char* name;
  const char* fontFile;
  int pixelSize;  // at scale 1
  int cell;       // at scale 1
};

const SheetSpec kSheets[] = {
    {"segoeUI9", "DejaVuSans.ttf", 12, 16},
    {"segoeUI16", "DejaVuSans.ttf", 20, 32},
    {"consolas10_bold", "DejaVuSansMono-Bold.ttf", 12, 16},
};

struct Variant {
  const char* suffix;
  int times2;  // scale x 2
};
const Variant kVariants[] = {{"", 2}, {"_1_5x", 3}, {"_2_0x", 4}};

const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// Control characters, and the soft hyphen, which text shows only where it breaks a word: no
// glyph and no advance.
bool isControlCode(int p_code) { return p_code < 32 || (p_code >= 127 && p_code < 160) || p_code == 173; }

// Writes a 32-bit TGA (run-length encoded true colour, rows bottom-up) of BGRA texels given top
// row first. Sheets are mostly empty cells, so runs keep the committed files small; packets never
// cross a row, as TGA readers expect.
bool writeTga(const std::string& p_path, int p_size, const std::vector<uint8_t>& p_topDown) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 10;
  out[12] = static_cast<uint8_t>(p_size & 0xFF);
  out[13] = static_cast<uint8_t>(p_size >> 8);
  out[14] = out[12];
  out[15] = out[13];
  out[16] = 32;
  out[17] = 8;  // eight alpha bits, bottom-left origin
  const size_t rowBytes = static_cast<size_t>(p_size) * 4;
  for (int row = p_size - 1; row >= 0; --row) {
    const uint8_t* texels = &p_topDown[row * rowBytes];
    auto same = [texels](int p_a, int p_b) { return std::memcmp(texels + p_a * 4, texels + p_b * 4, 4) == 0; };
    int x = 0;
    while (x < p_size) {
      int run = 1;
      while (x + run < p_size && run < 128 && same(x, x + run)) ++run;
      if (run > 1) {
        out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
        out.insert(out.end(), texels + x * 4, texels + x * 4 + 4);
      } else {
        // A raw packet up to the next pair of equal texels.
        int count = 1;
        while (x + count < p_size && count < 128 && !(x + count + 1 < p_size && same(x + count, x + count + 1)))
          ++count;
        out.push_back(static_cast<uint8_t>(count - 1));
        out.insert(out.end(), texels + x * 4, texels + (x + count) * 4);
        run = count;
      }
      x += run;
    }
  }
  return kvtool::writeOutput(p_path, out.data(), out.size());
}

bool makeSheet(FT_Library p_library, const SheetSpec& p_spec, const Variant& p_variant, const std::string& p_folder,
               std::string& r_error) {
  const std::string fontPath = std::string(kFontFolder) + p_spec.fontFile;
  FT_Face face = nullptr;
  if (FT_New_Face(p_library, fontPath.c_str(), 0, &face) != 0) {
    r_error = "cannot open the font " + fontPath + " (package fonts-dejavu-core)";
    return false;
  }
  const int pixelSize = p_spec.pixelSize * p_variant.times2 / 2;
  const int cell = p_spec.cell * p_variant.times2 / 2;
  const int size = cell * 16;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  // One baseline for the sheet: the font's line box centred in the cell.
  const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  const int baseline = (cell - ascender - descender) / 2 + ascender;

  std::vector<uint8_t> texels(static_cast<size_t>(size) * size * 4, 0);
  std::string ini = std::string("[") + p_spec.name + p_variant.suffix + "] " + p_spec.fontFile + " " +
                    std::to_string(pixelSize) + "px, cell " + std::to_string(cell) + "\n";
  for (int code = 0; code < 256; ++code) {
    int advance = 0;
    if (!isControlCode(code) && FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) == 0) {
      FT_GlyphSlot glyph = face->glyph;
      advance = static_cast<int>((glyph->advance.x + 32) >> 6);
      const int cellX = (code % 16) * cell;
      const int cellY = (code / 16) * cell;  // from the top
      const FT_Bitmap& bitmap = glyph->bitmap;
      for (unsigned y = 0; y < bitmap.rows; ++y) {
        const int py = baseline - glyph->bitmap_top + static_cast<int>(y);
        if (py < 0 || py >= cell) continue;
        for (unsigned x = 0; x < bitmap.width; ++x) {
          const int px = glyph->bitmap_left + static_cast<int>(x);
          if (px < 0 || px >= cell) continue;
          const uint8_t coverage = bitmap.buffer[y * static_cast<unsigned>(bitmap.pitch) + x];
          uint8_t* texel = &texels[((static_cast<size_t>(cellY + py) * size) + cellX + px) * 4];
          texel[0] = texel[1] = texel[2] = texel[3] = coverage;
        }
      }
    }
    ini += std::to_string(code) + "=" + std::to_string(advance) + "\n";
  }
  FT_Done_Face(face);

  const std::string base = p_folder + "/" + p_spec.name + p_variant.suffix;
  if (!writeTga(base + ".tga", size, texels)) {
    r_error = "cannot write " + base + ".tga";
    return false;
  }
  if (!kvtool::writeOutput(base + ".ini", ini.data(), ini.size())) {
    r_error = "cannot write " + base + ".ini";
    return false;
  }
  std::printf("%s %dx%d\n", (base + ".tga").c_str(), size, size);
  return true;
}

}  // namespace

namespace kvtool {

int runGuiMakeFonts(const Args& p_args) {
  if (p_args.size() != 2) return fail("gui: usage: kvtool gui make-fonts DIR");
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return fail("gui: FreeType cannot start");
  int made = 0;
  std::string error;
  for (const SheetSpec& spec : kSheets) {
    for (const Variant& variant : kVariants) {
      if (!makeSheet(library, spec, variant, p_args[1], error)) {
        FT_Done_FreeType(library);
        return fail("gui: make-fonts: " + error);
      }
      ++made;
    }
  }
  FT_Done_FreeType(library);
  std::printf("fonts %d\n", made);
  return 0;
}

}  // namespace kvtool
