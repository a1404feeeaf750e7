// Loading bitmap font sheets and the process-wide font cache.
//
// A sheet is a texture of 16 x 16 glyph cells (glyph n in column n % 16, row n / 16 from the
// top) and a glyph file: a header line, then "n=w" lines giving glyph n's width in texture
// pixels. Glyphs no line names keep the unit quad.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "resource/fontsheet.h"
#include "resource/textstyle.h"
#include "resource/textureresource.h"

namespace orvo {

// The sheet registered in the resource cache under p_iniPath, or a new one built from the glyph
// file and the texture and registered there. Null for a null or empty path, no texture, a
// glyph file that cannot be opened, or a texture not made of 16 x 16 whole cells (logged).
// Widths are clamped to the cell.
SmartReference<FontSheet> loadFontSheet(const char* p_iniPath, SmartReference<TextureResource>&& p_texture,
                                        float p_sheetScale, float p_inset);

// The cache key of a request: 64-bit FNV-1 over the padding x 1000 (four bytes, least
// significant first), both paths and the scale x 1000 (four bytes).
uint64_t fontSheetKey(const char* p_iniPath, const char* p_tgaPath, float p_displayScale, float p_glyphPadding);

// The shared sheet of that font at that display scale: at 1.75 and above the "_2_0x" files
// (drawn at 2x), from 1.25 the "_1_5x" files, when both variant files exist; else the given
// files at 1x. The texture is loaded through the resource cache (not sRGB, nearest-neighbour
// magnification). One sheet per key for the whole run.
SmartReference<FontSheet> getFontSheet(const char* p_iniPath, const char* p_tgaPath, float p_displayScale,
                                       float p_glyphPadding);

// Lets go of every cached sheet (before the GPU device goes away).
void clearFontSheetCache();

// The process's GUI scale: the scale controls ask their default font at (1 until the frames
// set the largest monitor scale).
float guiFontScale();
void setGuiFontScale(float p_scale);

// The style every control starts with: the "segoeUI9" sheet at p_scale, one GUI unit of letter
// overlap (letter spacing -1 / size) and colour (0.6, 0.6, 0.6, 1).
TextStyle defaultControlTextStyle(float p_scale);

}  // namespace orvo
