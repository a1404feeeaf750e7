// Text styles and font-sheet accessors.
#include <gtest/gtest.h>

#include "resource/fontsheet.h"
#include "resource/textstyle.h"

namespace {

TEST(TextStyle, CopiesShareTheFontSheetAndAccessorsTouchOnlyTheirField) {
  orvo::SmartReference<orvo::FontSheet> sheet = orvo::makeReference<orvo::FontSheet>();
  orvo::TextStyle style(12.0f);
  EXPECT_FALSE(style.font);
  style.font = sheet;
  orvo::SmartReference<orvo::FontSheet> third = sheet;
  // Three holders by now: sheet, style.font and third.
  EXPECT_EQ(sheet->refCount(), 3);
  {
    // The inner scope ends the copy's life before the last count, so 4 must fall back to 3 there.
    orvo::TextStyle copy(style);
    EXPECT_EQ(sheet->refCount(), 4);
    EXPECT_EQ(copy.font.get(), sheet.get());
    copy.setAlpha(0.5f);
    const float* c = copy.getColor();
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_EQ(c[2], 1.0f);
    EXPECT_EQ(c[3], 0.5f);
    EXPECT_EQ(style.getColor()[3], 1.0f) << "the copy owns its colour";
  }
  EXPECT_EQ(sheet->refCount(), 3);
}

TEST(FontSheet, GlyphsByUnsignedByteAndAnEmptyTexture) {
  orvo::SmartReference<orvo::FontSheet> sheet = orvo::makeReference<orvo::FontSheet>();
  EXPECT_EQ(sheet->typeCode(), orvo::RESOURCE_FONT);
  // Where char is signed, 0xE9 is -23, and indexing with it directly would land before the table;
  // the expected slot is its unsigned value.
  EXPECT_EQ(sheet->getGlyph(static_cast<char>(0xE9)), sheet->glyphTable() + 233);
  EXPECT_EQ(sheet->getGlyph('A'), sheet->glyphTable() + 65);
  EXPECT_FALSE(sheet->getTextureResource());
  // The accessors above must leave no reference behind, so the local handle is still the sole
  // holder.
  EXPECT_EQ(sheet->refCount(), 1);
  EXPECT_EQ(sheet->getScale(), 1.0f);
}

}  // namespace
