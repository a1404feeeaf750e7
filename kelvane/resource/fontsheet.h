// FontSheet: a bitmap font. The sheet texture is a 16 x 16 grid of equal glyph cells, one per
// byte value (column = byte % 16, row = byte / 16); every glyph is a ready-made textured quad
// that text drawing copies, moves to the pen position and colours.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace orvo {

// One glyph quad: four vertices of eight floats (x, y, u, v, r, g, b, a). Positions are in
// units of the cell height: (0, 1), (0, 0), (w, 0), (w, 1) for a glyph of width w; the texture
// coordinates cover the glyph's width from the left edge of its cell.
struct FontGlyph {
  float vertices[4][8];

  // The pen advance of the glyph: the x distance from the second vertex to the third.
  float advance() const { return vertices[2][0] - vertices[1][0]; }
};
static_assert(sizeof(FontGlyph) == 128, "glyph records are 128 bytes");

class FontSheet : public Resource {
 public:
  static constexpr uint32_t kGlyphCount = 256;

  FontSheet() = default;

  uint32_t typeCode() const override { return RESOURCE_FONT; }

  // A counted reference to the sheet texture (null when the sheet has none).
  SmartReference<TextureResource> getTextureResource() const { return m_texture; }
  // The sheet texture's GPU texture; the sheet must have a texture.
  cpr::Texture& getTexture() const { return m_texture->texture(); }
  // The glyph of the character's byte value taken as unsigned (0 to 255).
  const FontGlyph* getGlyph(char p_character) const { return &m_glyphs[static_cast<uint8_t>(p_character)]; }
  // The display scale the sheet was drawn for (1.0, 1.5 or 2.0).
  float getScale() const { return m_scale; }

  // For the loader: the sheet texture, the glyph table and the scale.
  void setTextureResource(const SmartReference<TextureResource>& p_texture) { m_texture = p_texture; }
  FontGlyph* glyphTable() { return m_glyphs; }
  void setScale(float p_scale) { m_scale = p_scale; }

 private:
  SmartReference<TextureResource> m_texture;
  FontGlyph m_glyphs[kGlyphCount] = {};
  float m_scale = 1.0f;
};

}  // namespace orvo
