/*
 * Keeps a render-target texture at the control's pixel size and lets the owner's callback paint it
 * in the middle of the GUI's drawing. While dirty or forceRender is set, drawSelf first runs
 * renderIfRequested, then shows the texture fitted into the control. The render step closes the
 * GUI batch, puts the output, scissor and states aside, and restores them before the batch is
 * reopened.
 */
#include "gui/autoimagebox.h"

#include <algorithm>
#include <cmath>

#include "cpr/output.h"
#include "cpr/render.h"
#include "gui/guidraw.h"

namespace orvo {

AutoImageBox::AutoImageBox() {
  rasterState.create(cpr::RasterStateDesc());
  blendState.create(cpr::BlendStateDesc());
  depthState.create(cpr::DepthStencilStateDesc());
}

AutoImageBox::~AutoImageBox() {
  // The callbacks go first, so whatever they hold is released while the image and the GPU states
  // still exist.
  needsRedraw.reset();
  render.reset();
  dropHandler.reset();
  contextMenuProvider.reset();
  image = nullptr;
}

float AutoImageBox::heightForWidth(float p_width) const { return aspect > 0.0f ? p_width / aspect : quad.height(); }

void AutoImageBox::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = quad.width();
  r_height = heightForWidth(r_width);
  r_stretchX = true;
  r_stretchY = stretchY;
}

bool AutoImageBox::drop(float, float, SmartReference<DragPayload> p_payload) {
  if (!dropHandler) return false;
  return dropHandler(std::move(p_payload));
}

ContextMenu* AutoImageBox::getContextMenu(float p_x, float p_y, const Input& p_input) {
  return contextMenuProvider ? contextMenuProvider(p_x, p_y, p_input) : nullptr;
}

bool AutoImageBox::renderIfRequested() {
  const float scale = GUIDraw::getScale();
  const int w = static_cast<int>(quad.width() * scale), h = static_cast<int>(quad.height() * scale);
  // The lower bound of 1 gives a collapsed control a valid texture. At scale 2 a control 3000 wide
  // asks for 6000 pixels and gets 4096.
  const int tw = std::max(1, std::min(w, kMaxTextureSize)), th = std::max(1, std::min(h, kMaxTextureSize));
  bool sizeChanged = false;
  if (!image || static_cast<int>(image->desc().width) != tw || static_cast<int>(image->desc().height) != th) {
    cpr::TextureDesc desc;
    if (image) {
      // Starting from the old description keeps its other settings; just the size changes.
      desc = image->desc();
    } else {
      desc.renderTarget = 1;
    }
    desc.width = static_cast<uint16_t>(tw);
    desc.height = static_cast<uint16_t>(th);
    SmartReference<TextureResource> made = createTextureResource(desc, ImageHandle(), 0);
    // If creation fails, the old image stays in use and the size does not count as changed.
    if (made) {
      image = made;
      // A fresh texture starts transparent black.
      cpr::Output output;
      if (output.createFromTexture(&image->texture(), nullptr)) {
        cpr::Output* previous = cpr::Render::getOutput();
        const int64_t previousLayer = cpr::Render::getOutputLayer();
        cpr::Render::setOutput(&output);
        cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.0f,
                           0.0f, 0.0f, 0.0f, 1.0f, 0);
        cpr::Render::setOutput(previous, previousLayer);
      }
      sizeChanged = true;
    }
  }
  const bool asked = needsRedraw ? needsRedraw() : false;
  // Without a render callback dirty stays set, so one assigned later still gets its first run.
  if ((!sizeChanged && !asked && !dirty && !forceRender) || !render) {
    forceRender = false;
    return false;
  }
  // The owner renders with its own output and states: the GUI's are set aside meanwhile.
  GUIDraw::end();
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect scissor = cpr::Render::getScissor();
  // The GUI's clip rectangle would otherwise cut into the owner's drawing.
  cpr::Render::setScissor(cpr::Render::getViewport());
  cpr::Render::pushRasterState(&rasterState);
  cpr::Render::pushBlendState(&blendState);
  cpr::Render::pushDepthStencilState(&depthState);
  render();
  cpr::Render::popDepthStencilState();
  cpr::Render::popBlendState();
  cpr::Render::popRasterState();
  cpr::Render::setOutput(previous, previousLayer);
  cpr::Render::setScissor(scissor);
  GUIDraw::begin(true);
  // Cleared after the callback, so a request made from inside render() does not carry over to the
  // next draw.
  dirty = false;
  forceRender = false;
  return true;
}

void AutoImageBox::drawSelf() {
  if (dirty || forceRender) renderIfRequested();
  if (!image || image->desc().height == 0 || quad.height() <= 0.0f) return;
  GUIDraw::setBlendMode(2);
  GUIQuad q;
  // The texture's pixel size matters here just for its proportions; fitAspect then fits the quad
  // to the control.
  q.setRect(0.0f, 0.0f, static_cast<float>(image->desc().width), static_cast<float>(image->desc().height));
  q.fitAspect(quad);
  if (flipV) {
    q.setUV(0.0f, 1.0f, 1.0f, 0.0f);
  } else {
    q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  }
  GUIDraw::bindProgram(image->texture().valid() ? &image->texture() : nullptr, 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
  GUIDraw::setBlendMode(1);
}

}  // namespace orvo
