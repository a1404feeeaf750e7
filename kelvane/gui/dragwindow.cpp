/*
 * Wraps a drag preview, or a background image, in a window and passes mouse drags and the release
 * on to the move of the frame that holds it.
 */
#include "gui/dragwindow.h"

#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/imagebox.h"
#include "gui/uiframe.h"

namespace orvo {

DragWindow::DragWindow(SmartReference<Control> p_preview) : Window(nullptr) {
  if (!p_preview) {
    SmartReference<ImageBox> background(new ImageBox(true));
    background->setTexture(loadControlImageSRGB("windowbg.tga"));
    addChild(SmartReference<Control>(background.get()));
    // A plain pointer is enough because the child list holds the reference.
    m_background = background.get();
  } else {
    addChild(std::move(p_preview));
  }
  clearDockingFlags();
}

DragWindow::~DragWindow() = default;

void DragWindow::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  // Minimum and preferred size are set to the same values, so layout is asked for exactly the size
  // of the dragged item.
  setMinWidth(p_quad.width());
  setPreferredWidth(p_quad.width());
  setMinHeight(p_quad.height());
  setPreferredHeight(p_quad.height());
  // Without a preview the background image fills the window.
  if (m_background) m_background->setQuad(GUIQuad::rect(0.0f, 0.0f, p_quad.width(), p_quad.height()));
}

// Climbs to the topmost control on each call. The result is null while the window is not under a
// GUIRoot, and the mouse handlers then do nothing.
UIFrame* DragWindow::rootFrame() const {
  const Control* top = this;
  while (top->parentControl()) top = top->parentControl();
  const GUIRoot* root = dynamic_cast<const GUIRoot*>(top);
  return root ? root->getFrame() : nullptr;
}

void DragWindow::onMouseDrag(MouseButton, float, float, float, float, const Input&) {
  if (UIFrame* frame = rootFrame()) frame->updateMove();
}

void DragWindow::onMouseUp(MouseButton, float, float, const Input&) {
  if (UIFrame* frame = rootFrame()) frame->endMove();
}

}  // namespace orvo
