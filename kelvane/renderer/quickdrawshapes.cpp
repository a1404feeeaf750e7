// QuickDraw's composite operations: circles and ellipses, rectangles, rotated images, text in
// the drawer's space and colour, and drawing into a CPU image instead of the screen. Shapes
// replace the batch and draw at once through buildDrawList and submitDrawList, so the drawer's
// depth, scissor, culling, size and raster transform apply to them; the batch keeps their
// vertices afterwards.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/log.h"
#include "gui/guidraw.h"
#include "paintsupport/layerpaintsupport.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "image/imageops.h"
#include "renderer/quickdraw.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "cpr/texture.h"

namespace orvo {

namespace {

// The circle operations' full turn (not 2 pi in full precision): vertex n repeats vertex 0.
constexpr float kTurn = 6.28318f;

// Column-major orthographic projection of space Screen: x 0..w, y 0..h, z' = 0.5 - 0.05 z.
matrix screenProjection(float p_width, float p_height) {
  matrix m = matrix::identity();
  m[0] = 2.0f / p_width;
  m[5] = 2.0f / p_height;
  m[12] = -1.0f;
  m[13] = -1.0f;
  m[10] = -0.05f;
  m[14] = 0.5f;
  return m;
}

}  // namespace

// ---- Circles and rectangles ----

void QuickDraw::drawCircle(const Vector3& p_centre, const Vector3& p_axisU, const Vector3& p_axisV,
                           int32_t p_segments, bool p_filled) {
  begin(p_filled ? TriangleFan : LineLoop);
  if (p_filled) {
    texCoord[0] = texCoord[1] = 0.5f;
    addVertex(p_centre.x, p_centre.y, p_centre.z);
  }
  const int32_t n = p_segments < 2 ? 2 : p_segments;
  const int32_t last = p_filled ? n : n - 1;
  for (int32_t i = 0; i <= last; ++i) {
    const float theta = (static_cast<float>(i) - 0.5f) / static_cast<float>(n) * kTurn;
    const float c = std::cos(theta), s = std::sin(theta);
    texCoord[0] = c * 0.5f + 0.5f;
    texCoord[1] = s * 0.5f + 0.5f;
    addVertex(p_centre.x + c * p_axisU.x + s * p_axisV.x, p_centre.y + c * p_axisU.y + s * p_axisV.y,
              p_centre.z + c * p_axisU.z + s * p_axisV.z);
  }
  end();
}

void QuickDraw::drawCircle2D(float p_x, float p_y, float p_radius) {
  begin(LineLoop);
  for (int32_t i = 0; i < 32; ++i) {
    const float theta = (static_cast<float>(i) - 0.5f) * 0.03125f * kTurn;
    const float c = std::cos(theta), s = std::sin(theta);
    texCoord[0] = c * 0.5f + 0.5f;
    texCoord[1] = s * 0.5f + 0.5f;
    addVertex(p_x + c * p_radius, p_y + s * p_radius, 0.0f);
  }
  end();
}

void QuickDraw::drawRect(float p_x, float p_y, float p_width, float p_height, bool p_filled) {
  begin(p_filled ? Quads : LineLoop);
  const float corners[4][4] = {{p_x, p_y, 0, 0},
                               {p_x + p_width, p_y, 1, 0},
                               {p_x + p_width, p_y + p_height, 1, 1},
                               {p_x, p_y + p_height, 0, 1}};
  for (const float(&corner)[4] : corners) {
    texCoord[0] = corner[2];
    texCoord[1] = corner[3];
    addVertex(corner[0], corner[1], 0.0f);
  }
  end();
}

// ---- Images ----

void QuickDraw::drawImage(const Vector4& p_position, SmartReference<TextureResource> p_image, bool p_premultiplied,
                          float p_angleDegrees, float p_scale) {
  if (!p_image) return;
  const Vector4 o = toScreen({0.0f, 0.0f, 0.0f, 1.0f});
  Vector4 p = toScreen(p_position);
  p = {p.x - o.x, p.y - o.y, p.z - o.z, p.w - o.w};
  // The raster transform acts about the screen position of the drawer's origin.
  matrix& top = transformStack.back();
  top[12] += o.x;
  top[13] += o.y;
  const int32_t savedSpace = spaceMode;
  SmartReference<TextureResource> savedTexture = std::move(texture);
  const bool savedPremultiplied = premultipliedAlpha;
  if (spaceMode != Pixels) spaceMode = Screen;
  const float width = static_cast<float>(p_image->desc().width), height = static_cast<float>(p_image->desc().height);
  texture = std::move(p_image);
  premultipliedAlpha = p_premultiplied;

  const float a = p_angleDegrees / 180.0f * 3.14159f;
  const float c = std::cos(a), s = std::sin(a);
  const float hw = width * 0.5f * p_scale, hh = height * 0.5f * p_scale;
  const float corners[4][4] = {{p.x - hw * c + hh * s, p.y - hh * c - hw * s, 0, 0},
                               {p.x + hw * c + hh * s, p.y - hh * c + hw * s, 1, 0},
                               {p.x + hw * c - hh * s, p.y + hh * c + hw * s, 1, 1},
                               {p.x - hw * c - hh * s, p.y + hh * c - hw * s, 0, 1}};
  begin(Quads);
  for (const float(&corner)[4] : corners) {
    texCoord[0] = corner[2];
    texCoord[1] = corner[3];
    addVertex(corner[0], corner[1], 0.0f);
  }
  end();

  spaceMode = savedSpace;
  transformStack.back()[12] -= o.x;
  transformStack.back()[13] -= o.y;
  texture = std::move(savedTexture);
  premultipliedAlpha = savedPremultiplied;
}

// ---- Text ----

void QuickDraw::setTextSize(float p_size) {
  textStyle.setSize(p_size);
  textStyle.setLetterSpacing(-1.0f / p_size);
}

void QuickDraw::drawText(const Vector4& p_position, const std::string& p_text, const GlyphTransformer* p_transformer,
                         float p_xOffset, float p_yOffset) {
  // Each line is one line height further down the drawer's space: lower y in the bottom-up
  // spaces, higher y in ScreenTopDown, whose offsets the single-line path turns over.
  const float lineStep = textStyle.lineSpacing * textStyle.size * (spaceMode == ScreenTopDown ? -1.0f : 1.0f);
  size_t start = 0;
  for (size_t k = p_text.find('\n'); k != std::string::npos; k = p_text.find('\n', start)) {
    if (k > start) drawTextLine(p_position, p_text.data() + start, k - start, nullptr, p_xOffset, p_yOffset);
    p_yOffset -= lineStep;
    start = k + 1;
  }
  drawTextLine(p_position, p_text.data() + start, p_text.size() - start, p_transformer, p_xOffset, p_yOffset);
}

void QuickDraw::drawTextLine(const Vector4& p_position, const char* p_text, size_t p_length,
                             const GlyphTransformer* p_transformer, float p_xOffset, float p_yOffset) {
  if (!textStyle.font) return;
  cpr::Output* previousOutput = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect previousViewport = cpr::Render::getViewport();
  const bool annotating = isAnnotating() && annotationOutput.valid();
  if (annotating) cpr::Render::setOutput(&annotationOutput, -1);
  if (!cpr::Render::getOutput()) {
    if (annotating) cpr::Render::setOutput(previousOutput, previousLayer);
    return;
  }
  const Vector4 p = toScreen(p_position);
  const float s = spaceScale();
  if (spaceMode == ScreenTopDown) p_yOffset = -p_yOffset - textStyle.size;
  const Vector4 o = toScreen({0.0f, 0.0f, 0.0f, 1.0f});

  cpr::Shader* previousShader = cpr::Render::getShader();
  const cpr::VertexLayout* previousLayout = cpr::Render::getVertexLayout();
  // The GUI drawer's states and layout, with the whole viewport as scissor.
  GUIDraw::begin(false);
  const cpr::Rect viewport = cpr::Render::getViewport();
  cpr::Render::setScissor(viewport);

  const uint32_t mode = cpr::Mat::getMode();
  const matrix identity = matrix::identity();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(identity.m);
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::push();
  loadMatrix(screenProjection(static_cast<float>(static_cast<uint32_t>(viewport.width)) / s,
                              static_cast<float>(static_cast<uint32_t>(viewport.height)) / s));
  cpr::Mat::setMode(cpr::Mat::MODEL);
  textStyle.setColor(color);
  cpr::Mat::push();
  loadMatrix(identity);
  cpr::Mat::translate(o.x, o.y, 0.0f);
  cpr::Mat::postMultiply(transformStack.back().m);
  const std::string line(p_text, p_length);
  float x0 = 0.0f;
  if (textAlignment != 0) {
    float width = 0.0f, height = 0.0f;
    measureText(textStyle, width, height, line.c_str());
    x0 = textAlignment == 2 ? -width : -width / 2.0f;
  }
  cpr::Mat::translate(x0 + p_xOffset + p.x, p_yOffset + p.y, 0.0f);
  cpr::Mat::translate(-o.x, -o.y, 0.0f);
  // The text goes through as an argument: a '%' in it is drawn, never read as a directive.
  drawFormattedTextTransformed(textStyle, p_transformer, "%s", line.c_str());
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);

  GUIDraw::end();
  cpr::Render::setVertexLayout(previousLayout);
  cpr::Render::setShader(previousShader);
  if (annotating) {
    cpr::Render::setOutput(previousOutput, previousLayer);
    cpr::Render::setViewport(previousViewport);
  }
}

// ---- Annotation ----

void QuickDraw::annotateImage(ImageHandle p_image, bool p_srgb) {
  annotationOutput.destroy();
  annotationTexture = nullptr;
  annotationImage = std::move(p_image);
  if (!annotationImage) return;
  cpr::TextureDesc desc;
  desc.width = static_cast<uint16_t>(annotationImage->width());
  desc.height = static_cast<uint16_t>(annotationImage->height());
  desc.format = 0;
  desc.sRGB = p_srgb ? 1 : 0;
  desc.renderTarget = 1;
  // Images keep their bottom row first, render targets their top row: the picture is uploaded
  // turned over, so that drawing upright in the target is upright in the image and the
  // read-back (bottom row first again) needs no further flip. The upload works on a copy, so
  // the caller's image is never touched until finishAnnotation.
  if (hasLevels(annotationImage) && annotationImage->width() <= 0xFFFF && annotationImage->height() <= 0xFFFF)
    annotationTexture = createTextureResource(desc, duplicateImage(annotationImage), TEXTURE_FLAG_FLIP);
  if (!annotationTexture || !annotationTexture->texture().valid() ||
      !annotationOutput.createFromTexture(&annotationTexture->texture(), nullptr)) {
    annotationImage = nullptr;
    annotationTexture = nullptr;
    logError("Attempting to annotate invalid image");
    annotationOutput.destroy();
  }
}

void QuickDraw::finishAnnotation() {
  if (!annotationTexture) return;
  // The image was flipped for the upload, so the read-back in image order matches it.
  ImageHandle readBack = LayerPaintSupport::textureToImageRows(annotationTexture.get());
  annotationOutput.destroy();
  annotationTexture = nullptr;
  ImageHandle target = std::move(annotationImage);
  if (!hasLevels(readBack) || !hasLevels(target)) return;
  ImageHandle converted = convertImageFormat(readBack, target->format());
  if (!hasLevels(converted)) return;
  ImageLevel& to = target->level(0, 0);
  const ImageLevel& from = converted->level(0, 0);
  std::memcpy(to.data, from.data, static_cast<size_t>(std::min(to.byteSize, from.byteSize)));
}

}  // namespace orvo
