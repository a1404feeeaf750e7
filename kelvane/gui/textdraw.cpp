#include "gui/textdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/autobuffer.h"
#include "gui/guidraw.h"
#include "gui/textlayout.h"
#include "cpr/mat.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// printf-style text, formatted through the growing buffer (ordinary lines stay in its inline
// bytes); empty when formatting fails.
std::string formatText(const char* p_format, va_list p_args) {
  AutoBuffer<1024, char> buffer;
  if (!buffer.formatV(p_format, p_args)) return std::string();
  return std::string(buffer.data());
}

// At a fractional GUI scale, moves the transform's origin onto the nearest whole pixel.
void snapOrigin() {
  const float scale = GUIDraw::getScale();
  if (scale == std::floor(scale)) return;
  const float* mvp = cpr::Mat::getModelViewProjection();
  const cpr::Rect& viewport = cpr::Render::getViewport();
  const float w = mvp[15] != 0.0f ? mvp[15] : 1.0f;
  const float px = (mvp[12] / w * 0.5f + 0.5f) * static_cast<float>(viewport.width);
  const float py = (mvp[13] / w * 0.5f + 0.5f) * static_cast<float>(viewport.height);
  // Pixels per unit of the transform's translation, through view and projection.
  const float* vp = cpr::Mat::getViewProjection();
  const float unitX = vp[0] * 0.5f * static_cast<float>(viewport.width);
  const float unitY = vp[5] * 0.5f * static_cast<float>(viewport.height);
  if (unitX == 0.0f || unitY == 0.0f) return;
  float top[16];
  for (int i = 0; i < 16; ++i) top[i] = cpr::Mat::getTop(cpr::Mat::MODEL)[i];
  top[12] += (std::round(px) - px) / unitX;
  top[13] += (std::round(py) - py) / unitY;
  cpr::Mat::pop();
  cpr::Mat::pushMatrix(top);
}

void drawWrapped(const TextStyle& p_style, const Function<matrix(float, float, float, float, float)>* p_transform,
                 const std::string& p_text);

void drawText(const TextStyle& p_style, const Function<matrix(float, float, float, float, float)>* p_transform,
              std::string p_text) {
  if (!p_style.font || !p_style.font->getTextureResource()) return;
  wrapText(p_style, p_text);
  drawWrapped(p_style, p_transform, p_text);
}

// Draws a text whose line breaks are final (already wrapped to the style's box).
void drawWrapped(const TextStyle& p_style, const Function<matrix(float, float, float, float, float)>* p_transform,
                 const std::string& p_text) {
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::push();
  snapOrigin();
  cpr::Mat::scale(p_style.size * p_style.widthScale, p_style.size, 1.0f);
  const bool transformed = p_transform && !p_transform->empty();
  float width = 0.0f, height = 0.0f;
  // The whole text's size is what a glyph transform is given; plain text does not need it.
  if (transformed) {
    measureText(p_style, width, height, p_text.c_str());
    width /= p_style.size;
    height /= p_style.size;
  }
  GUIDraw::bindProgram(&p_style.font->getTexture(), 0);
  const float* colour = p_style.getColor();
  float penX = 0.0f, penY = 0.0f;
  const uint32_t length = static_cast<uint32_t>(p_text.size());
  uint32_t count = 0;
  // Whether the line starting at the pen lies wholly above or below the scissor: its glyphs are
  // passed over without quads, so a long text in a scrolled view costs only its visible lines.
  // Only where a line's screen height does not depend on x (no rotation, no perspective).
  // A copy: the matrix read afterwards must be this one whatever the flushes on the way do.
  float mvp[16];
  std::memcpy(mvp, cpr::Mat::getModelViewProjection(), sizeof(mvp));
  const bool cullable = !transformed && mvp[1] == 0.0f && mvp[3] == 0.0f && mvp[7] == 0.0f && mvp[15] > 0.0f;
  auto lineHidden = [cullable](float p_penY) {
    if (!cullable) return false;
    GUIQuad band{};
    band.setPositions(0.0f, p_penY - 1.0f, 1.0f, p_penY + 2.0f);
    return !GUIDraw::isQuadVisible(band);
  };
  // Whether a glyph at the pen starts right of the scissor: the rest of its line is passed over
  // too (a line without breaks may be millions of glyphs long). Only without a shear or a
  // mirror, where x on the screen grows with the pen.
  const bool rightCullable = cullable && mvp[4] == 0.0f && mvp[0] > 0.0f;
  const cpr::Rect& viewport = cpr::Render::getViewport();
  const cpr::Rect& scissor = cpr::Render::getScissor();
  auto pastRight = [&mvp, &viewport, &scissor](float p_penX, float p_penY) {
    const float clipX = (mvp[0] * p_penX + mvp[4] * p_penY + mvp[12]) / mvp[15];
    const float pixel = static_cast<float>(viewport.x) + (clipX * 0.5f + 0.5f) * static_cast<float>(viewport.width);
    return pixel > static_cast<float>(scissor.x + scissor.width) + 1.0f;
  };
  // On to the line break, counting the characters against the limit as drawing would; without
  // a limit the count cannot reach it and the break is searched for directly.
  auto skipToLineBreak = [&](uint32_t& r_i, uint32_t& r_count) {
    if (p_style.characterLimit == 0xFFFFFFFFu) {
      const void* found = std::memchr(p_text.data() + r_i, '\n', length - r_i);
      r_i = found ? static_cast<uint32_t>(static_cast<const char*>(found) - p_text.data()) : length;
      return;
    }
    while (r_i < length && r_count < p_style.characterLimit && p_text[r_i] != '\n') {
      r_i += decodeTextChar(p_text.c_str(), r_i, length).bytes;
      ++r_count;
    }
  };
  bool lineStart = true;
  for (uint32_t i = 0; i < length && count < p_style.characterLimit; ++count) {
    if (rightCullable && !lineStart && p_text[i] != '\n' && pastRight(penX, penY)) {
      skipToLineBreak(i, count);
      if (i >= length || count >= p_style.characterLimit) break;
    }
    if (lineStart && lineHidden(penY)) {
      skipToLineBreak(i, count);
      if (i >= length || count >= p_style.characterLimit) break;
    }
    lineStart = false;
    const TextChar c = decodeTextChar(p_text.c_str(), i, length);
    i += c.bytes;
    if (c.glyph == '\n') {
      penX = 0.0f;
      penY -= p_style.lineSpacing;
      lineStart = true;
      continue;
    }
    if (c.glyph == '\t') {
      penX += 2.0f - (penX - 2.0f * std::floor(penX / 2.0f));
      continue;
    }
    const FontGlyph* glyph = p_style.font->getGlyph(static_cast<char>(c.glyph));
    GUIQuad* quad = GUIDraw::allocQuad();
    for (int v = 0; v < 4; ++v)
      for (int k = 0; k < 8; ++k) quad->v[v][k] = glyph->vertices[v][k];
    quad->setColour(colour);
    if (transformed) {
      const matrix m = (*p_transform)(penX, penY, p_style.size, width, height);
      for (int v = 0; v < 4; ++v) {
        const float x = quad->v[v][0], y = quad->v[v][1];
        quad->v[v][0] = m[0] * x + m[4] * y + m[12];
        quad->v[v][1] = m[1] * x + m[5] * y + m[13];
      }
      const float dx = quad->v[GUIQuad::BOTTOM_RIGHT][0] - quad->v[GUIQuad::BOTTOM_LEFT][0];
      const float dy = quad->v[GUIQuad::BOTTOM_RIGHT][1] - quad->v[GUIQuad::BOTTOM_LEFT][1];
      penX += std::sqrt(dx * dx + dy * dy) + p_style.letterSpacing;
    } else {
      quad->translate(penX, penY);
      penX += glyph->advance() + p_style.letterSpacing;
    }
  }
  GUIDraw::flush();
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
}

}  // namespace

void drawWrappedText(const TextStyle& p_style, const std::string& p_wrapped) {
  if (!p_style.font || !p_style.font->getTextureResource()) return;
  drawWrapped(p_style, nullptr, p_wrapped);
}

void drawFormattedText(const TextStyle& p_style, const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  std::string text = formatText(p_format, args);
  va_end(args);
  drawText(p_style, nullptr, std::move(text));
}

void drawFormattedTextTransformed(const TextStyle& p_style,
                                  const Function<matrix(float, float, float, float, float)>* p_glyphTransform,
                                  const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  std::string text = formatText(p_format, args);
  va_end(args);
  drawText(p_style, p_glyphTransform, std::move(text));
}

void drawTextSelection(const TextStyle& p_style, int32_t p_from, int32_t p_to, const cpr::Texture* p_texture,
                       const char* p_format, ...) {
  if (p_from == p_to || !p_texture || !p_format || !p_style.font) return;
  va_list args;
  va_start(args, p_format);
  std::string text = formatText(p_format, args);
  va_end(args);
  wrapText(p_style, text);
  const uint32_t first = static_cast<uint32_t>(std::max(0, std::min(p_from, p_to)));
  const uint32_t last = static_cast<uint32_t>(std::max(0, std::max(p_from, p_to)));  // one past
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::push();
  cpr::Mat::scale(p_style.size * p_style.widthScale, p_style.size, 1.0f);
  GUIDraw::bindProgram(p_texture, 0);
  const float* colour = p_style.getColor();
  float penX = 0.0f, penY = 0.0f, startX = 0.0f;
  bool open = false;
  // A line's rectangle wholly above or below the scissor is left out (a selection over a long
  // log draws only what shows); not under a perspective, where that test does not hold.
  const float* mvp = cpr::Mat::getModelViewProjection();
  const bool cullable = mvp[3] == 0.0f && mvp[7] == 0.0f && mvp[15] > 0.0f;
  // Closes the rectangle of the current line at x.
  auto closeAt = [&](float p_x) {
    if (open && p_x > startX) {
      GUIQuad rect;
      rect.setRect(startX, penY, p_x, penY + p_style.lineSpacing);
      rect.setColour(colour);
      if (!cullable || GUIDraw::isQuadVisible(rect)) *GUIDraw::allocQuad() = rect;
    }
    open = false;
  };
  const uint32_t length = static_cast<uint32_t>(text.size());
  uint32_t count = 0, i = 0;
  for (; i < length && count < p_style.characterLimit; ++count) {
    if (i >= first && i < last && !open) {
      open = true;
      startX = penX;
    }
    if (i >= last) break;
    const TextChar c = decodeTextChar(text.c_str(), i, length);
    i += c.bytes;
    if (c.glyph == '\n') {
      closeAt(penX);
      penX = 0.0f;
      penY -= p_style.lineSpacing;
      continue;
    }
    if (c.glyph == '\t') {
      penX += 2.0f - (penX - 2.0f * std::floor(penX / 2.0f));
    } else {
      penX += p_style.font->getGlyph(static_cast<char>(c.glyph))->advance() + p_style.letterSpacing;
    }
  }
  closeAt(penX);
  GUIDraw::flush();
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
}

void drawTextCentredLines(const TextStyle& p_style, const char* p_format, ...) {
  va_list args;
  va_start(args, p_format);
  std::string text = formatText(p_format, args);
  va_end(args);
  if (!p_style.font) return;
  wrapText(p_style, text);
  TextStyle line = p_style;
  line.setBoxWidth(-1.0f);
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::push();
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    cpr::Mat::push();
    cpr::Mat::translate2D(std::floor((p_style.boxWidth - measureTextWidth(line, piece.c_str())) / 2.0f), 0.0f);
    drawFormattedText(line, "%s", piece.c_str());
    cpr::Mat::pop();
    cpr::Mat::translate2D(0.0f, -(p_style.size + p_style.lineSpacing));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
}

}  // namespace orvo
