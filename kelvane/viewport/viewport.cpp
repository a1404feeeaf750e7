// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/viewport.h"

#include <algorithm>

#include "core/cursor.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/inputsurface.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "scene/scene.h"
#include "scene/vptool.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportsettingswindow.h"

namespace orvo {

// Builds a viewport's own controls, lays them out, and ties hover, presses and the mouse cursor to
// the scene's current tool. The constructor creates the children that setQuad then places by hand.
// A press or wheel turn on the input surface makes the viewport active and entering it makes it
// hovered, both recorded in the shared viewportLink(). The tool is fetched from the scene's slot
// at each use and may be absent. The cursor is pushed once and popped once, with cursorPushed as
// the record of it. The matrix, pick and settings functions give neutral answers here.
Function<void(Viewport*)> Viewport::toggleSettingsWindow = [](Viewport* p_viewport) {
  ViewportSettingsWindow::toggle(p_viewport);
};

namespace {

SmartReference<Button> iconButton(const char* p_image) {
  SmartReference<Button> button(new Button());
  button->setIcon(loadControlImageClamped(p_image));
  button->setFlat(true);
  return button;
}

// getLayoutSize also fills two flags; the layout here places controls at fixed sizes, so they are
// dropped.
void preferredSize(Control& r_control, float& r_width, float& r_height) {
  bool sx = false, sy = false;
  r_control.getLayoutSize(r_width, r_height, sx, sy);
}

// Places a control by its top-left corner at its preferred size (or the given one).
void placeTopLeft(Control& r_control, float p_left, float p_top, float p_width, float p_height) {
  // Y grows upwards, so the bottom edge is the top minus the height: top 100 and height 20 span 80
  // to 100.
  r_control.setQuad(GUIQuad::rect(p_left, p_top - p_height, p_left + p_width, p_top));
}

// The returned reference keeps the tool alive through the caller's handler, even if the tool
// leaves the slot meanwhile.
SmartReference<VPTool> activeTool() {
  Scene* scene = viewportScene();
  return scene ? scene->toolSlot.currentTool() : SmartReference<VPTool>();
}

}  // namespace

Viewport::Viewport() : AutoWindow(nullptr) {
  // Tools refresh the hovered viewport's cursor through the scene layer's seam.
  setHoveredCursorRefresh(&Viewport::refreshHoveredCursor);
  inputSurface = new InputSurface();
  inputSurface->onDown = [this] { onSurfacePressBase(); };
  // The wheel counts as a press: scrolling over a viewport makes it the active one too.
  inputSurface->onWheel = [this] { onSurfacePressBase(); };
  inputSurface->onHoverEnter = [this] { onSurfaceEnter(); };
  inputSurface->onHoverLeave = [this] { onSurfaceLeave(); };
  // The qualified name calls Control's own addChild directly, here and for the controls below.
  Control::addChild(SmartReference<Control>(inputSurface));

  cameraButton = iconButton("viewportcamera.tga");
  Control::addChild(SmartReference<Control>(cameraButton));

  cameraList = new ListBox();
  cameraList->setFixedWidth(126.0f);
  cameraList->setTooltip("viewport_currentCamera", false);
  Control::addChild(SmartReference<Control>(cameraList));

  viewModeList = new ListBox();
  viewModeList->setFixedWidth(126.0f);
  Control::addChild(SmartReference<Control>(viewModeList));

  optionsButton = iconButton("viewportoptions.tga");
  optionsButton->clickCallback = [this](Button*) {
    // The hook is a replaceable static and may be empty, so it is tested at each click.
    if (toggleSettingsWindow) toggleSettingsWindow(this);
  };
  Control::addChild(SmartReference<Control>(optionsButton));

  layoutMenuButton = new MenuButton();
  layoutMenuButton->setIcon(loadControlImageClamped("viewportsplit.tga"));
  layoutMenuButton->setFlat(true);
  layoutMenuButton->setTooltip("viewport_split_viewport", false);
  layoutMenuButton->addItem("Split Vertical", loadControlImageClamped("viewportsplitvert.tga"));
  layoutMenuButton->addItem("Split Horizontal", loadControlImageClamped("viewportsplithorz.tga"));
  layoutMenuButton->addItem("Remove Viewport", loadControlImageClamped("deletecustomanimation.tga"));
  layoutMenuButton->setMarkSelected(false);
  // Offered only where they can act: a maximised viewport has no split or remove, and the only
  // viewport of a layout (whose maximise button stays disabled) cannot be removed.
  layoutMenuButton->menu->setItemEnabledCheck(0, [this](int) { return bool(splitVertical); });
  layoutMenuButton->menu->setItemEnabledCheck(1, [this](int) { return bool(splitHorizontal); });
  layoutMenuButton->menu->setItemEnabledCheck(
      2, [this](int) { return bool(removeViewport) && maximizeButton && maximizeButton->isEnabled(); });
  layoutMenuButton->selectionCallback = [this](Control*) {
    // The indices follow the order of the addItem calls above, as do those of the enabled checks;
    // an item inserted between them shifts both.
    const int index = layoutMenuButton->getSelectedIndex();
    if (index == 0 && splitVertical) splitVertical();
    if (index == 1 && splitHorizontal) splitHorizontal();
    if (index == 2 && removeViewport) removeViewport();
  };
  Control::addChild(SmartReference<Control>(layoutMenuButton));

  maximizeButton = iconButton("viewportmaximize.tga");
  maximizeButton->clickCallback = [this](Button*) {
    if (toggleMaximize) toggleMaximize();
  };
  Control::addChild(SmartReference<Control>(maximizeButton));

  undockButton = iconButton("viewportundock.tga");
  undockButton->clickCallback = [this](Button*) {
    if (undockViewport) undockViewport();
  };
  Control::addChild(SmartReference<Control>(undockButton));

  activeMarker = iconButton("viewportactive.tga");
  // The marker only shows a state; hit-testable, it could take presses meant for what lies under
  // it.
  activeMarker->setHitTestable(false);
  Control::addChild(SmartReference<Control>(activeMarker));
}

// Detaches what could still point at this viewport: its settings window, the current tool, the
// three pointers of the link and the cursor it pushed. The tool is told while the link is still
// unchanged.
Viewport::~Viewport() {
  ViewportSettingsWindow::closeFor(this);
  if (SmartReference<VPTool> tool = activeTool()) tool->viewportDestroyed(this);
  ViewportLink& link = viewportLink();
  if (link.activeViewport == this) link.activeViewport = nullptr;
  if (link.hoveredViewport == this) link.hoveredViewport = nullptr;
  if (link.drawingViewport == this) link.drawingViewport = nullptr;
  // A cursor pushed for this viewport goes with it.
  if (cursorPushed) popCursor();
  cursorPushed = false;
}

Viewport* Viewport::asViewport(Control* p_control) { return dynamic_cast<Viewport*>(p_control); }

bool Viewport::canToggleMaximize() const {
  return toggleMaximize && maximizeButton && maximizeButton->isEnabled();
}

// Places the children in coordinates local to the viewport, origin at the bottom left. The lists
// come first, because the buttons need modeRow and wrappedLeft to tell whether they would overlap
// them.
void Viewport::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  const float W = p_quad.width(), H = p_quad.height();
  inputSurface->setQuad(GUIQuad::rect(0.0f, 0.0f, W, H));

  float camW = 0.0f, camH = 0.0f;
  preferredSize(*cameraButton, camW, camH);
  placeTopLeft(*cameraButton, 2.0f, H - 2.0f, camW, camH);

  // Camera list: on the top row when it fits beside the button, else on a row below.
  const float listW = cameraList->fixedWidth, listH = 20.0f;
  cameraList->setHeight(listH);
  float listX = camW + 3.0f, listRow = 0.0f, wrappedLeft = 0.0f;
  // With a camera button 20 wide and a list of 126 the limit is 172: at 173 the list stays beside
  // the button at x 23, at 172 it moves to its own row.
  if (!(W > listW + 3.0f + 2.0f * camW + 3.0f)) {
    listX = 3.0f;
    listRow = camH + 3.0f;
    wrappedLeft = 2.0f;  // the camera button stands before the wrapped list
  }
  placeTopLeft(*cameraList, listX, H - 3.0f - listRow, listW, listH);

  // View-mode list: beside the camera list when it fits, else one row further down.
  const float modeW = viewModeList->fixedWidth, modeH = 20.0f;
  viewModeList->setHeight(modeH);
  float modeX = listX + listW + 3.0f, modeRow = listRow;
  // With the same sizes modeX is 152 and the limit 379. If the camera list has wrapped, modeX is
  // 132 and the limit 359, far above the 172 at which that happened, so this list wraps too.
  if (!(W > (modeW + 3.0f + listW + modeX) - 28.0f)) {
    modeX = 3.0f;
    modeRow = listRow + listH + 3.0f;
    wrappedLeft = listX;
  }
  placeTopLeft(*viewModeList, modeX, H - 3.0f - modeRow, modeW, modeH);

  // The four buttons from the right edge leftwards; one that would overlap the lists stacks
  // down along the right edge. In a viewport too low for the stack, a button that would leave
  // the bottom edge goes left of the one stacked last instead, on its row below the lists.
  float s = 0.0f, r = modeRow + modeH + 3.0f;
  // Stays null until a button is stacked, so the first stacked one keeps the right edge even where
  // it does not fit the height.
  const Button* stackedLast = nullptr;
  for (Button* button : {undockButton.get(), maximizeButton.get(), static_cast<Button*>(layoutMenuButton.get()),
                         optionsButton.get()}) {
    float w = 0.0f, h = 0.0f;
    preferredSize(*button, w, h);
    // s grows for stacked buttons as well, so W - s only shrinks: once one button misses the top
    // row, the later ones miss it too.
    s += w + 3.0f;
    // Say each button is 20 wide. At W 240 the mode list has wrapped and wrappedLeft is 23, so the
    // limit is 152: three buttons stand at 217, 194 and 171, and the fourth, at 148, is stacked.
    if (W - s > modeW + wrappedLeft + 3.0f) {
      placeTopLeft(*button, W - s, H - 3.0f, w, h);
      // A button on the top row lets the stack start right under that row instead of below the
      // lists.
      r = 3.0f + h + 3.0f;
    } else if (stackedLast && H - r - h < 0.0f) {
      // r is not advanced, so a following button of the same height fails the height test again
      // and goes one further left.
      const GUIQuad& beside = stackedLast->getQuad();
      placeTopLeft(*button, beside.left() - 3.0f - w, beside.top(), w, h);
      stackedLast = button;
    } else {
      placeTopLeft(*button, W - 3.0f - w, H - r, w, h);
      r += h + 3.0f;
      stackedLast = button;
    }
  }

  float markW = 0.0f, markH = 0.0f;
  preferredSize(*activeMarker, markW, markH);
  activeMarker->setQuad(GUIQuad::rect(W - markW - 12.0f, markH + 12.0f, W - 12.0f, 2.0f * markH + 12.0f));
}

void Viewport::animateSelf() {
  activeMarker->setHighlighted(viewportLink().activeViewport == this);
  SmartReference<VPTool> tool = activeTool();
  // The viewports share the scene's one tool; without the test it would be animated once for each
  // of them.
  if (tool && getActiveViewport() == this) tool->animate();
}

void Viewport::setHovered(bool p_hovered) {
  AutoWindow::setHovered(p_hovered);
  // Losing the hover does not clear the link, which may go on naming a viewport the pointer has
  // left; readers have to ask isHovered as well.
  if (p_hovered || isHovered(true)) viewportLink().hoveredViewport = this;
}

int32_t Viewport::getCursor() {
  SmartReference<VPTool> tool = activeTool();
  if (!tool) return 0;
  // The surface holds the pointer position; the tool expects it relative to this viewport.
  float x = inputSurface->x, y = inputSurface->y;
  Control::toLocal(this, x, y);
  return tool->getCursor(this, x, y);
}

void Viewport::placeSettingsGUI(AutoWindow&) {}

matrix Viewport::getViewMatrix() { return matrix::identity(); }

matrix Viewport::getProjectionMatrix() { return matrix::identity(); }

// Overwrites the caller's record, so that a hit left from an earlier pick is not taken for this
// one's.
void Viewport::pick(ViewportPickHit& r_hit, float, float, uint32_t) { r_hit = ViewportPickHit(); }

void Viewport::updateCursor() {
  const int32_t shape = getCursor();
  if (!isHovered(true)) return;
  if (!cursorPushed) {
    // If the push is refused the flag stays false and the next update tries again, instead of
    // setCursor changing an entry that is not this viewport's.
    cursorPushed = pushCursor(shape);
  } else if (shape != cursorShape) {
    setCursor(shape);
  }
  cursorShape = shape;
}

void Viewport::refreshHoveredCursor() {
  Viewport* hovered = viewportLink().hoveredViewport;
  if (hovered && hovered->isHovered(true)) hovered->updateCursor();
}

void Viewport::onSurfacePressBase() { viewportLink().activeViewport = this; }

void Viewport::onSurfaceEnter() {
  // The tool hears of the entry before updateCursor asks it for a shape, so the shape can already
  // reflect what it did here.
  if (SmartReference<VPTool> tool = activeTool()) tool->hoverEnter(this);
  viewportLink().hoveredViewport = this;
  updateCursor();
}

void Viewport::onSurfaceLeave() {
  if (SmartReference<VPTool> tool = activeTool()) tool->hoverLeave(this);
  if (cursorPushed) popCursor();
  // Cleared with the pop; otherwise the destructor would pop a second time and the next entry
  // would not push.
  cursorPushed = false;
}

}  // namespace orvo
