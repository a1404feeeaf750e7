/*
 * Builds font sheets from a texture of 16 x 16 glyph cells and a text file of glyph widths, and
 * supplies the default text style of controls. getFontSheet picks the files that suit the display
 * scale and keeps the sheets in a cache by key; loadFontSheet reads the widths, fills the table of
 * ready-made glyph quads and registers the sheet under its file path. A sheet can therefore be
 * found in two places: this cache and the resource registry.
 */
#include "gui/fontsheets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/filestream.h"
#include "core/log.h"
#include "core/path.h"
#include "resource/resource.h"

namespace orvo {

namespace {

// The unit quad: positions and texture coordinates 0 to 1, white; vertices top-left,
// bottom-left, bottom-right, top-right.
void resetGlyph(FontGlyph& r_glyph) {
  // Each corner serves as both position and texture coordinate, so an untouched glyph shows the
  // whole texture.
  static const float kCorners[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int v = 0; v < 4; ++v) {
    float* vertex = r_glyph.vertices[v];
    vertex[0] = vertex[2] = kCorners[v][0];
    vertex[1] = vertex[3] = kCorners[v][1];
    vertex[4] = vertex[5] = vertex[6] = vertex[7] = 1.0f;
  }
}

// The glyph of index n and width w pixels on a W x H sheet drawn at scale s, inset i.
void buildGlyph(FontGlyph& r_glyph, int p_index, float p_width, float p_W, float p_H, float p_s, float p_i) {
  const float cellW = p_W / 16.0f;
  const float cellH = p_H / 16.0f;
  // Glyphs run left to right from the top row, while v grows upward, hence 15 minus the row. Glyph
  // 65 is in column 1 of row 4: uLeft = 1/16 and row = 11/16.
  const float uLeft = static_cast<float>(p_index % 16) / 16.0f;
  const float uRight = uLeft + (p_width + p_s) / p_W;
  const float row = static_cast<float>(15 - p_index / 16) / 16.0f;
  const float vTop = row + 1.0f / 16.0f - p_i / p_H;
  const float vBottom = row + p_i / p_H;
  // The quad is one unit high and its width is in cell widths: on a 256 x 256 sheet a glyph 8 wide
  // at scale 1 without inset gives 9/16. An inset cuts texture off the top and bottom but leaves
  // the height at 1, so the width grows by the same stretch to keep the proportions; an inset of 1
  // gives 9/16 x 1.125.
  const float right = (p_width + p_s) * (1.0f + 2.0f * p_i / cellH) / cellW;
  resetGlyph(r_glyph);
  float(&v)[4][8] = r_glyph.vertices;
  v[0][0] = 0, v[0][1] = 1, v[0][2] = uLeft, v[0][3] = vTop;
  v[1][0] = 0, v[1][1] = 0, v[1][2] = uLeft, v[1][3] = vBottom;
  v[2][0] = right, v[2][1] = 0, v[2][2] = uRight, v[2][3] = vBottom;
  v[3][0] = right, v[3][1] = 1, v[3][2] = uRight, v[3][3] = vTop;
}

// Fails for a file over 16 MiB or a short read; an empty file succeeds with empty text. After a
// short read the text has already been resized, so it is of use only when the result is true.
bool readWholeFile(const char* p_path, std::string& r_text) {
  FileStream file(p_path, FILE_MODE_READ);
  if (!file.isOpen()) return false;
  const int64_t size = file.size();
  if (size < 0 || size > (1 << 24)) return false;
  r_text.resize(static_cast<size_t>(size));
  return size == 0 || file.read(r_text.data(), size) == size;
}

// "_2_0x" inserted before the extension: "a/segoeUI9.tga" -> "a/segoeUI9_2_0x.tga".
std::string variantPath(const char* p_path, const char* p_suffix) {
  return pathStripExtension(p_path) + p_suffix + pathExtension(p_path);
}

float g_guiFontScale = 1.0f;

// The cache holds counted references, so a sheet in it lives at least until the cache is cleared.
std::unordered_map<uint64_t, SmartReference<FontSheet>>& fontCache() {
  static std::unordered_map<uint64_t, SmartReference<FontSheet>> s_cache;
  return s_cache;
}

}  // namespace

// Takes over the texture reference even when it returns null. A font already registered under the
// path is returned as it is, and the texture, scale and inset passed in then play no part.
SmartReference<FontSheet> loadFontSheet(const char* p_iniPath, SmartReference<TextureResource>&& p_texture,
                                        float p_sheetScale, float p_inset) {
  SmartReference<TextureResource> texture = std::move(p_texture);
  if (!p_iniPath || !*p_iniPath || !texture) return nullptr;
  if (Resource* cached = findResource(p_iniPath))
    if (cached->typeCode() == RESOURCE_FONT) return SmartReference<FontSheet>(static_cast<FontSheet*>(cached));

  const uint32_t width = texture->desc().width;
  const uint32_t height = texture->desc().height;
  // Both sides must be multiples of 16, so that each of the 256 cells covers whole pixels.
  if (width < 16 || height < 16 || width % 16 != 0 || height % 16 != 0) {
    logError("font sheet %s: a %ux%u texture is not 16 x 16 whole glyph cells", p_iniPath, width, height);
    return nullptr;
  }
  std::string text;
  if (!readWholeFile(p_iniPath, text)) return nullptr;

  SmartReference<FontSheet> sheet = makeReference<FontSheet>();
  sheet->setTextureResource(texture);
  sheet->setScale(p_sheetScale);
  FontGlyph* glyphs = sheet->glyphTable();
  // Glyphs that the file does not list keep the unit quad, so the table never holds unset
  // vertices.
  for (uint32_t n = 0; n < FontSheet::kGlyphCount; ++n) resetGlyph(glyphs[n]);

  const float W = static_cast<float>(width), H = static_cast<float>(height);
  const float cellPixels = W / 16.0f;
  size_t position = text.find('\n');  // the header line is skipped
  // The position is that of the newline before the next entry. A newline that ends the text has
  // nothing behind it and stops the loop, and a text without a newline has no entries.
  while (position != std::string::npos && position + 1 < text.size()) {
    const char* line = text.c_str() + position + 1;
    position = text.find('\n', position + 1);
    int index = 0, glyphWidth = 0;
    // A line that is not "n=w" names glyph 0 with width 0.
    if (std::sscanf(line, "%d=%d", &index, &glyphWidth) != 2) index = 0, glyphWidth = 0;
    // The index comes from the file and selects a table slot, so one outside 0 to 255 is skipped.
    if (index < 0 || index > 255) continue;
    float w = static_cast<float>(glyphWidth);
    if (w < 0.0f) w = 0.0f;
    // A glyph cannot be wider than its cell: on a 256 wide sheet, a width of 20 becomes 16.
    if (w > cellPixels) w = cellPixels;
    buildGlyph(glyphs[index], index, w, W, H, p_sheetScale, p_inset);
  }
  // Registered only after the table is filled, so a load that failed leaves nothing under the
  // path.
  registerResource(sheet.get(), p_iniPath);
  return sheet;
}

// An FNV-1 hash: each step multiplies first and then mixes in the byte. Scale and padding enter as
// whole thousandths, cut off toward zero, so 1.25 counts as 1250 and differences below a
// thousandth can share a key. Null paths hash like empty ones.
uint64_t fontSheetKey(const char* p_iniPath, const char* p_tgaPath, float p_displayScale, float p_glyphPadding) {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto addByte = [&hash](uint8_t p_byte) {
    hash *= 0x100000001b3ull;
    hash ^= p_byte;
  };
  auto addInt = [&addByte](int32_t p_value) {
    const uint32_t bits = static_cast<uint32_t>(p_value);
    // Low byte first by shifting, so the key does not depend on the machine's byte order.
    for (int i = 0; i < 4; ++i) addByte(static_cast<uint8_t>(bits >> (8 * i)));
  };
  addInt(static_cast<int32_t>(p_glyphPadding * 1000.0f));
  for (const char* c = p_iniPath ? p_iniPath : ""; *c; ++c) addByte(static_cast<uint8_t>(*c));
  for (const char* c = p_tgaPath ? p_tgaPath : ""; *c; ++c) addByte(static_cast<uint8_t>(*c));
  addInt(static_cast<int32_t>(p_displayScale * 1000.0f));
  return hash;
}

SmartReference<FontSheet> getFontSheet(const char* p_iniPath, const char* p_tgaPath, float p_displayScale,
                                       float p_glyphPadding) {
  std::unordered_map<uint64_t, SmartReference<FontSheet>>& s_cache = fontCache();
  if (!p_iniPath || !p_tgaPath) return nullptr;
  const uint64_t key = fontSheetKey(p_iniPath, p_tgaPath, p_displayScale, p_glyphPadding);
  auto found = s_cache.find(key);
  // A null entry, left by a failed load, does not count as found, so the next call tries the files
  // again.
  if (found != s_cache.end() && found->second) return found->second;

  std::string ini = p_iniPath, tga = p_tgaPath;
  float density = 1.0f;
  // Scales from 1.25 to below 1.75 use the 1.5x files and those from 1.75 up the 2x files; at 1.5,
  // segoeUI9.ini becomes segoeUI9_1_5x.ini.
  const char* suffix = p_displayScale >= 1.75f ? "_2_0x" : p_displayScale >= 1.25f ? "_1_5x" : nullptr;
  if (suffix) {
    std::string variantIni = variantPath(p_iniPath, suffix);
    std::string variantTga = variantPath(p_tgaPath, suffix);
    // Both variant files must be readable, because widths and texture belong together; otherwise
    // the base pair is used with density 1.
    if (isFileReadable(variantIni.c_str()) && isFileReadable(variantTga.c_str())) {
      ini = variantIni;
      tga = variantTga;
      density = p_displayScale >= 1.75f ? 2.0f : 1.5f;
    }
  }
  cpr::TextureDesc desc;
  // Point filtering keeps enlarged glyph pixels sharp instead of blending them.
  desc.sampler.magnifyFilter = cpr::FILTER_POINT;
  SmartReference<FontSheet> sheet =
      loadFontSheet(ini.c_str(), getTextureResource(tga.c_str(), desc, 0, true), density, p_glyphPadding);
  s_cache[key] = sheet;
  return sheet;
}

// Drops only the cache's own references; sheets still held by text styles stay alive.
void clearFontSheetCache() { fontCache().clear(); }

float guiFontScale() { return g_guiFontScale; }

void setGuiFontScale(float p_scale) {
  // Zero, negative and NaN scales fail the comparison and leave the old scale in place.
  if (p_scale > 0.0f) g_guiFontScale = p_scale;
}

// The scale only chooses the font sheet. The font may be null when its files cannot be loaded, and
// the style is returned all the same.
TextStyle defaultControlTextStyle(float p_scale) {
  TextStyle style(100.0f);
  style.setFont(getFontSheet("data/gui/font/segoeUI9.ini", "data/gui/font/segoeUI9.tga", p_scale, 0.0f));
  style.letterSpacing = -1.0f / style.size;
  style.setColor(0.6f, 0.6f, 0.6f, 1.0f);
  return style;
}

}  // namespace orvo
