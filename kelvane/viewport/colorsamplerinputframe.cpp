// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/colorsamplerinputframe.h"

#include <algorithm>
#include <cmath>

#include "gui/editorservices.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/screenshot.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "image/image.h"
#include "viewport/colorsampler.h"
#include "viewport/colorsampleroverlay.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Turns the mouse, wheel and key input that lands on the sampler's pop-up frame into calls on the
// ColorSampler, and paints the captured screen into that frame. The press, drag and wheel handlers
// first call refreshCursor, which finds the viewport under the cursor and stores the position in
// the units of that viewport's own frame. Presses, releases and zooms take new screenshots, which
// drawSelf notices by the capture count. Alt suppresses the loupe in handleShortcut; its release
// ends that there or in animateSelf. The window sits behind one static handle that its users
// share.
SmartReference<ColorSamplerInputFrame>& frameHandle() {
  static SmartReference<ColorSamplerInputFrame> s_window;
  return s_window;
}

// Escape cancels only without a modifier, so a chord such as Ctrl+Escape leaves the run going.
bool modifierDown(const Input& p_input) {
  return p_input.key(Input::KEY_SHIFT).down || p_input.key(Input::KEY_CTRL).down || p_input.key(Input::KEY_ALT).down ||
         p_input.key(Input::KEY_CMD).down;
}

}  // namespace

ColorSamplerInputFrame::ColorSamplerInputFrame() : Window("ColorSamplerOverlay") {
  // Matches the 50 × 50 frame and dock that createOverlayAndFrame makes; change them together.
  minWidth = minHeight = preferredWidth = preferredHeight = 50.0f;
  frameImage.reset();
  backgroundImage.reset();
  drawFrame = false;
  movable = fixed = dockable = pinned = hideOnClose = false;
}

void ColorSamplerInputFrame::drawSelf() {
  if (!frame) return;
  // The quad is in GUI units, the screenshots in screen pixels: at a scale of 1.5, 50 units ask
  // for 75 pixels. A scale of zero or less counts as 1.
  const float scale = frame->getDpiScale() > 0.0f ? frame->getDpiScale() : 1.0f;
  const int32_t rect[4] = {frame->getWindowX(), frame->getWindowY(),
                           std::max(1, int32_t(std::lround(quad.width() * scale))),
                           std::max(1, int32_t(std::lround(quad.height() * scale)))};
  if (rect[2] > 4096 || rect[3] > 4096) return;
  if (!std::equal(rect, rect + 4, m_beneathRect) || m_beneathCaptures != ScreenShot::captureCount()) {
    // The key is stored before the picture is made, so a failed copy is not tried again on each
    // draw, only after the area changes or a new capture is taken. Until then m_beneath stays null
    // and nothing is drawn.
    std::copy(rect, rect + 4, m_beneathRect);
    m_beneathCaptures = ScreenShot::captureCount();
    m_beneath = nullptr;
    ImageDesc desc;
    desc.width = uint32_t(rect[2]);
    desc.height = uint32_t(rect[3]);
    desc.format = cpr::BGRA8;
    ImageHandle image = createImage(desc);
    if (hasLevels(image)) {
      ImageLevel& level = image->level(0, 0);
      std::fill(level.data, level.data + level.byteSize, uint8_t(0));
      // Alpha is the fourth byte of a BGRA8 pixel, so the buffer starts as opaque black.
      for (uint64_t i = 3; i < level.byteSize; i += 4) level.data[i] = 255;
      if (ScreenShot::copyRect(rect[0], rect[1], rect[2], rect[3], level.data)) {
        // The captured bytes are what the screen shows: an sRGB texture passes them through.
        cpr::TextureDesc texture;
        texture.sRGB = 1;
        texture.sampler.minifyFilter = texture.sampler.magnifyFilter = cpr::FILTER_POINT;
        m_beneath = createTextureResource(texture, image, TEXTURE_FLAG_SRGB | TEXTURE_FLAG_SINGLE_LEVEL);
      }
    }
  }
  if (!m_beneath || !m_beneath->texture().valid()) return;
  // The picture's first row is the screen's top one: it goes at the top of the quad.
  GUIQuad q = quad;
  q.setUV(0.0f, 1.0f, 1.0f, 0.0f);
  q.setColour(1.0f, 1.0f, 1.0f, 1.0f);
  GUIDraw::setBlendMode(0);
  GUIDraw::bindProgram(&m_beneath->texture(), 0);
  GUIDraw::addQuad(q);
  // Flushed while blend mode 0 is still set, so that the quad is not drawn with the mode restored
  // next.
  GUIDraw::flush();
  GUIDraw::setBlendMode(1);
}

ColorSamplerInputFrame* ColorSamplerInputFrame::instance() {
  SmartReference<ColorSamplerInputFrame>& window = frameHandle();
  if (!window) {
    window = SmartReference<ColorSamplerInputFrame>(new ColorSamplerInputFrame);
    window->setName("colorsampleroverlay");
    WindowRegistry::registerWindow("colorsampleroverlay", SmartReference<Window>(window.get()));
  }
  return window.get();
}

ColorSamplerInputFrame* ColorSamplerInputFrame::existing() { return frameHandle().get(); }

// Afterwards existing returns null, and a further call of instance would make and register a new
// window.
void ColorSamplerInputFrame::releaseInstance() { frameHandle().reset(); }

// Off a viewport guiX and guiY keep their last values, so a drag there measures no movement; the
// first step back over one carries the whole distance at once.
Viewport* ColorSamplerInputFrame::refreshCursor() {
  ColorSampler* sampler = ColorSampler::get();
  if (!sampler) return nullptr;
  float gx = 0.0f, gy = 0.0f;
  bool onMain = false;
  Viewport* viewport = sampler->findViewportUnderCursor(gx, gy, onMain);
  if (viewport) {
    guiX = gx;
    guiY = gy;
  }
  return viewport;
}

void ColorSamplerInputFrame::onMouseDown(MouseButton p_button, float, float, const Input&) {
  ColorSampler* sampler = ColorSampler::get();
  Viewport* viewport = refreshCursor();
  // Set on a press of any button, so that the first drag step measures from here and not from an
  // earlier drag.
  m_previousGuiX = guiX;
  if (!sampler) return;
  if (p_button == LEFT && shown) {
    sampler->notifyChanged();
    sampler->captureScreenshots();
  } else if (p_button == MIDDLE && viewport && viewport->typeCode() == ViewportScene::kTypeCode) {
    // The point in the GUI of the viewport's own frame (a floating viewport is no part of the
    // main frame's); a click on empty sky changes nothing and leaves no step to undo.
    if (static_cast<ViewportScene*>(viewport)->setCameraFocusAt(guiX, guiY)) {
      addSceneModification();
      requestCommit();
    }
    sampler->captureScreenshots();
  }
}

void ColorSamplerInputFrame::onMouseUp(MouseButton p_button, float, float, const Input&) {
  ColorSampler* sampler = ColorSampler::get();
  if (p_button != LEFT || !sampler) return;
  sampler->captureScreenshots();
  // The run is asked again here, so a release that arrives after it stopped picks nothing.
  if (shown && sampler->waitingForInput()) sampler->notifyPicked();
}

void ColorSamplerInputFrame::onMouseDrag(MouseButton p_button, float, float, float, float, const Input& p_input) {
  ColorSampler* sampler = ColorSampler::get();
  Viewport* viewport = refreshCursor();
  const float movedX = guiX - m_previousGuiX;
  m_previousGuiX = guiX;
  if (!sampler) return;
  if (p_button == LEFT && shown) {
    sampler->notifyChanged();
  } else if (p_button == RIGHT && p_input.key(Input::KEY_SHIFT).down && viewport &&
             viewport->typeCode() == ViewportScene::kTypeCode) {
    // Half of the sideways movement: 40 GUI units pass 20 to the sky.
    static_cast<ViewportScene*>(viewport)->rotateSceneSky(movedX * 0.5f);
  }
}

bool ColorSamplerInputFrame::onMouseWheel(float p_delta, const Input& p_input) {
  ColorSampler* sampler = ColorSampler::get();
  Viewport* viewport = refreshCursor();
  // The type code is tested before the cast, since the viewport found may also be a canvas.
  if (sampler && viewport && viewport->typeCode() == ViewportScene::kTypeCode) {
    static_cast<ViewportScene*>(viewport)->zoomStep(p_delta, p_input.key(Input::KEY_CTRL).down != 0);
    sampler->captureScreenshots();
    sampler->requestRefresh();
  } else if (sampler && viewport && viewport->typeCode() == ViewportCanvas::kTypeCode) {
    // The texture canvas zooms about the point under the cursor, as its own wheel does.
    static_cast<ViewportCanvas*>(viewport)->surface().wheelZoomAt(p_delta, guiX, guiY);
    sampler->captureScreenshots();
    sampler->requestRefresh();
  }
  // The wheel never reaches anything else while sampling.
  return true;
}

void ColorSamplerInputFrame::animateSelf() {
  Window::animateSelf();
  ColorSampler* sampler = ColorSampler::get();
  if (!sampler || !sampler->waitingForInput() || !isOverlaySuppressed()) return;
  UIFrame* active = UIFrame::findActiveFrame();
  // Without an active frame there is no keyboard to ask, so the loupe stays suppressed until there
  // is one.
  if (!active || active->getInput().key(Input::KEY_ALT).down) return;
  sampler->captureScreenshots();
  // Suppression has to end before update, because updateOverlayAndCursor keeps the loupe hidden
  // while it is set.
  setOverlaySuppressed(false);
  sampler->requestRefresh();
  sampler->update();
}

void ColorSamplerInputFrame::handleShortcut(const Input& p_input) {
  ColorSampler* sampler = ColorSampler::get();
  if (!sampler) return;
  if (ColorSamplerOverlay* overlay = getOverlay()) overlay->altHeld = p_input.key(Input::KEY_ALT).down != 0;
  if (p_input.releasedSeen) sampler->update();
  if (p_input.key(Input::KEY_ALT).pressed && shown) {
    // Suppressed first, so that update hides the loupe and moves this frame away from the cursor,
    // leaving the viewport beneath open to the mouse.
    setOverlaySuppressed(true);
    sampler->requestRefresh();
    sampler->update();
    // The mouse goes to the main frame, so that the viewport beneath starts its Alt navigation.
    if (UIFrame* main = UIFrame::getMainFrame()) {
      Input& target = main->getInput();
      const int32_t x = int32_t(sampler->cursorGuiX), y = int32_t(sampler->cursorGuiY);
      // Current and previous positions are set alike, so that the main frame sees no jump from
      // where it last had the cursor.
      target.mouse.x = target.previous.x = x;
      target.mouse.y = target.previous.y = y;
      target.pen.x = target.previousPen.x = float(x);
      target.pen.y = target.previousPen.y = float(y);
      target.mouse.buttons[0] = p_input.mouse.buttons[0];
      // Alt is entered both as held and as newly pressed, so code there that tests either one sees
      // it.
      target.key(Input::KEY_ALT).down = 1;
      target.key(Input::KEY_ALT).pressed = 1;
    }
  }
  if (p_input.key(Input::KEY_ALT).released) {
    sampler->captureScreenshots();
    setOverlaySuppressed(false);
    sampler->requestRefresh();
    sampler->update();
  }
  if (p_input.key(Input::KEY_ESCAPE).down && !modifierDown(p_input) && sampler->waitingForInput())
    sampler->notifyCancelled();
}

}  // namespace orvo
