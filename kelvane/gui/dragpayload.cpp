/*
 * Renders dragged controls into a texture that becomes the payload's preview, and finds and arms
 * the control a press may drag. renderPreview measures the joint bounds of the controls in root
 * space, draws them through a projection fitted to those bounds and wraps the texture in an
 * ImageBox. It borrows the global render output, GUI scale and projection, so no return may come
 * between switching them and putting them back.
 */
#include "gui/dragpayload.h"

#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "gui/dragstate.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/uiframe.h"

namespace orvo {

namespace {

// A preview texture never exceeds this many pixels a side (nor goes below one).
constexpr int32_t kMaxPreviewPixels = 4096;

// Starts inside out, so the first control within these limits sets all four sides, and bounds that
// no control touched keep right below left.
struct PreviewBounds {
  float left = 9999.0f, bottom = 9999.0f, right = -9999.0f, top = -9999.0f;
};

// The control's bottom-left corner in root space.
void rootOrigin(const Control* p_control, float& r_x, float& r_y) {
  r_x = p_control->getQuad().left();
  r_y = p_control->getQuad().bottom();
  // Without a parent the quad is already in root space.
  if (const Control* parent = p_control->parentControl()) Control::toRoot(parent, r_x, r_y);
}

// Each control on its backing, drawn where it sits in root space; the projection maps the
// bounds onto the target.
void drawPreviewControls(Control* const* p_controls, uint32_t p_count) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (uint32_t i = 0; i < p_count; ++i) {
    Control* c = p_controls[i];
    if (!c) continue;
    SmartReference<Control> keep(c);
    float ox = 0.0f, oy = 0.0f;
    rootOrigin(c, ox, oy);
    // Starts from identity, so no model transform in effect at the call shifts the preview.
    cpr::Mat::pushMatrix(kIdentity);
    // The control's quad lies in its parent's space: translate by that space's root origin.
    cpr::Mat::translate2D(ox - c->getQuad().left(), oy - c->getQuad().bottom());
    GUIQuad backing = GUIQuad::rect(c->getQuad().left(), c->getQuad().bottom(), c->getQuad().right(),
                                    c->getQuad().top());
    backing.setColour(0.03f, 0.03f, 0.03f, 1.0f);
    GUIDraw::bindProgram(nullptr, 0);
    GUIDraw::addQuad(backing);
    // Sent out before the tree is drawn, so that the backing lies beneath the control.
    GUIDraw::flush();
    Control::drawTree(c);
    cpr::Mat::pop();
  }
}

}  // namespace

DragPayload::DragPayload() = default;

DragPayload::~DragPayload() = default;

void DragPayload::renderPreview(Control* const* p_controls, uint32_t p_count) {
  if (!p_controls || p_count == 0 || !GUIDraw::isInitialized()) return;
  PreviewBounds b;
  for (uint32_t i = 0; i < p_count; ++i) {
    const Control* c = p_controls[i];
    if (!c) continue;
    float ox = 0.0f, oy = 0.0f;
    rootOrigin(c, ox, oy);
    b.left = std::min(b.left, ox);
    b.bottom = std::min(b.bottom, oy);
    b.right = std::max(b.right, ox + c->getQuad().width());
    b.top = std::max(b.top, oy + c->getQuad().height());
  }
  if (b.right < b.left || b.top < b.bottom) return;  // only null controls

  UIFrame* main = UIFrame::getMainFrame();
  const float s = main ? main->getDpiScale() : 1.0f;
  // The size is bounded so that a huge selection cannot ask for a texture the device refuses.
  const auto pixels = [s](float p_units) {
    const float px = std::floor(p_units * s);
    // At scale 1.5, 160 units become 240 pixels. An empty extent still gives 1, and the upper
    // limit fits the 16-bit result.
    return static_cast<uint16_t>(std::clamp(px, 1.0f, static_cast<float>(kMaxPreviewPixels)));
  };
  cpr::TextureDesc desc;
  desc.width = pixels(b.right - b.left);
  desc.height = pixels(b.top - b.bottom);
  desc.format = cpr::BGRA8;
  desc.sRGB = 1;
  desc.renderTarget = 1;
  SmartReference<TextureResource> texture = createTextureResource(desc, ImageHandle(), 0);
  if (!texture) return;
  cpr::Output output;
  if (!output.createFromTexture(&texture->texture(), nullptr)) return;

  // Nothing global has changed up to here, so the returns above have nothing to restore.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const float previousScale = GUIDraw::getScale();
  cpr::Render::setOutput(&output);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0, 0, 0, 0, 1, 0);
  cpr::Render::setScissor({0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)});
  GUIDraw::setScale(s);
  GUIDraw::begin(false);
  // The rendered area is the part of the bounds the clamped texture covers.
  const float shownRight = b.left + static_cast<float>(desc.width) / s;
  // Bounds 5000 units high at scale 1 show only their lowest 4096, cropped and not squeezed.
  const float shownTop = b.bottom + static_cast<float>(desc.height) / s;
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::push();
  cpr::Mat::ortho(b.left, shownRight, b.bottom, shownTop, -1, 1, 0);
  cpr::Mat::setMode(cpr::Mat::MODEL);
  drawPreviewControls(p_controls, p_count);
  // The matrix mode is global: the pop must act on the projection pushed above, and the mode then
  // goes back to MODEL.
  cpr::Mat::setMode(cpr::Mat::PROJECTION);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  // Ended while the texture is still the output and s still the scale, since this drawing belongs
  // to both.
  GUIDraw::end();
  GUIDraw::setScale(previousScale);
  cpr::Render::setOutput(previous, previousLayer);

  SmartReference<ImageBox> box(new ImageBox(true));
  // Back from pixels to units: 240 pixels at scale 1.5 make a box 160 wide, so the preview appears
  // at the controls' own size.
  const float w = static_cast<float>(desc.width) / s, h = static_cast<float>(desc.height) / s;
  GUIQuad q;
  q.setRectUV(0.0f, 0.0f, w, h, 0.0f, 0.0f, 1.0f, 1.0f);
  box->setQuad(q);
  box->setTexture(std::move(texture));
  preview = SmartReference<Control>(box.get());
}

bool isDragging() { return getDragPayload().get() != nullptr; }

SmartReference<Control> findDragSource(Control* p_control, float p_x, float p_y) {
  for (SmartReference<Control> c(p_control); c; c = c->getParent())
    if (c->isDragSource(p_x, p_y)) return c;
  return nullptr;
}

SmartReference<Control> beginDragCandidate(Control* p_control, float p_x, float p_y) {
  SmartReference<Control> source = findDragSource(p_control, p_x, p_y);
  // When no source is found, an earlier candidate is left as it was.
  if (source) setDragCandidate(source, p_x, p_y);
  return source;
}

void cancelDragNow() { endDragFrame(); }

}  // namespace orvo
