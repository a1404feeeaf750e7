#include "gui/pictureimagebox.h"

#include <algorithm>
#include <cmath>

#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/guidraw.h"
#include "gui/texturedcontrol.h"

namespace orvo {

PictureImageBox::~PictureImageBox() {
  texture = nullptr;
  sampler.destroy();
}

void PictureImageBox::recreateSampler(float p_mipBias) {
  if (!std::isfinite(p_mipBias)) return;
  mipBias = p_mipBias;
  if (sampler.valid()) sampler.destroy();
}

bool PictureImageBox::ensureSampler() {
  if (sampler.valid()) return true;
  cpr::SamplerDesc desc;
  desc.minifyFilter = cpr::FILTER_LINEAR;
  desc.mipFilter = cpr::FILTER_LINEAR;
  desc.magnifyFilter = cpr::FILTER_POINT;
  desc.wrap[0] = desc.wrap[1] = desc.wrap[2] = cpr::WRAP_CLAMP;
  desc.lodBias = mipBias;
  return sampler.create(desc);
}

void PictureImageBox::setChannelMask(float p_r, float p_g, float p_b, float p_a) {
  channelMask[0] = p_r;
  channelMask[1] = p_g;
  channelMask[2] = p_b;
  channelMask[3] = p_a;
}

PictureImageBox::CanvasInputParams PictureImageBox::getCanvasInputParams() const {
  CanvasInputParams params;
  params.button = button;
  params.dx = dx;
  params.dy = dy;
  params.width = quad.width();
  params.height = quad.height();
  return params;
}

void PictureImageBox::pan(float p_dx, float p_dy) {
  if (!std::isfinite(p_dx) || !std::isfinite(p_dy)) return;
  viewX += p_dx;
  viewY += p_dy;
  clampView();
}

void PictureImageBox::zoomAt(float p_x, float p_y, float p_zoom) {
  if (!std::isfinite(p_x) || !std::isfinite(p_y) || std::isnan(p_zoom) || zoom <= 0.0f) return;
  const float next = std::min(std::max(p_zoom, kMinZoom), kMaxZoom);
  const float w = quad.width(), h = quad.height();
  if (w <= 0.0f || h <= 0.0f) {
    zoom = next;
    return;
  }
  // The picture's centre lies at the box centre minus the view offset; scaling its distance to
  // the pointer by next / zoom keeps the point under the pointer fixed.
  const float k = next / zoom;
  const float cx = quad.centreX() - viewX * w, cy = quad.centreY() - viewY * h;
  const float ncx = p_x - (p_x - cx) * k, ncy = p_y - (p_y - cy) * k;
  zoom = next;
  viewX = (quad.centreX() - ncx) / w;
  viewY = (quad.centreY() - ncy) / h;
  clampView();
}

bool PictureImageBox::onMouseWheel(float p_delta, const Input& p_input) {
  InputSurface::onMouseWheel(p_delta, p_input);
  // The pointer snapshot is in root space; the picture is placed in the parent's.
  float ox = 0.0f, oy = 0.0f;
  Control::toRoot(parent, ox, oy);
  zoomAt(x - ox, y - oy, zoom * std::pow(p_delta > 0.0f ? 1.01f : 0.99f, std::fabs(p_delta)));
  return true;
}

GUIQuad PictureImageBox::fittedQuad() const {
  GUIQuad q;
  if (!texture) return q;
  q.setRect(0.0f, 0.0f, static_cast<float>(texture->desc().width), static_cast<float>(texture->desc().height));
  q.fitAspect(quad);
  return q;
}

void PictureImageBox::clampView() {
  const float w = quad.width(), h = quad.height();
  const GUIQuad q = fittedQuad();
  // Half the box plus half the picture, less the margin: the farthest the centres may part.
  const float maxX = w > 0.0f ? std::max(0.0f, (w * 0.5f + q.width() * zoom * 0.5f - kPanMargin) / w) : 0.0f;
  const float maxY = h > 0.0f ? std::max(0.0f, (h * 0.5f + q.height() * zoom * 0.5f - kPanMargin) / h) : 0.0f;
  viewX = std::min(std::max(viewX, -maxX), maxX);
  viewY = std::min(std::max(viewY, -maxY), maxY);
}

void PictureImageBox::resetView() {
  zoom = 1.0f;
  viewX = viewY = 0.0f;
}

GUIQuad PictureImageBox::pictureQuad() const {
  GUIQuad q = fittedQuad();
  if (!texture) return q;
  const float cx = q.centreX() - viewX * quad.width(), cy = q.centreY() - viewY * quad.height();
  const float w = q.width() * zoom * 0.5f, h = q.height() * zoom * 0.5f;
  q.setPositions(cx - w, cy - h, cx + w, cy + h);
  return q;
}

void PictureImageBox::drawSelf() {
  if (quad.width() <= 0.0f || quad.height() <= 0.0f) return;
  float x = 0.0f, y = 0.0f;
  Control::toRoot(parent, x, y);
  x += quad.left();
  y += quad.bottom();
  GUIRect clip;
  clip.x = static_cast<uint32_t>(x > 0.0f ? x : 0.0f);
  clip.y = static_cast<uint32_t>(y > 0.0f ? y : 0.0f);
  clip.width = static_cast<uint32_t>(quad.width());
  clip.height = static_cast<uint32_t>(quad.height());
  GUIDraw::pushScissor(clip, true);
  if (TextureResource* checkers = checkerboardTexture()) {
    GUIQuad q = quad;
    q.setUV(0.0f, 0.0f, quad.width() / static_cast<float>(checkers->desc().width),
            quad.height() / static_cast<float>(checkers->desc().height));
    GUIDraw::bindProgram(&checkers->texture(), 1);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  if (texture && texture->texture().valid()) {
    GUIQuad q = pictureQuad();
    q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
    q.setColour(channelMask[0], channelMask[1], channelMask[2], 1.0f);
    const uint8_t type = texture->desc().type;
    // A one-channel picture (a grey PNG, a height or roughness map) is shown grey, as the
    // texture canvas shows it, not as the red of its only channel.
    const int program = type == cpr::TEXTURE_3D     ? 6
                        : type == cpr::TEXTURE_CUBE ? 5
                        : cpr::isSingleChannelFormat(texture->desc().format) ? 2
                                                                               : 0;
    // With the alpha display the picture is blended by its alpha over the checkerboard,
    // otherwise drawn opaque.
    GUIDraw::setBlendMode(alphaDisplay ? 2 : 0);
    GUIDraw::bindProgram(&texture->texture(), program);
    if (ensureSampler()) cpr::Render::setSampler("tTexture", &sampler);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
    GUIDraw::setBlendMode(1);
  }
  GUIDraw::popScissor();
}

}  // namespace orvo
