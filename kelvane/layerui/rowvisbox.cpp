#include "layerui/rowvisbox.h"

#include <algorithm>

#include "layerui/newlayerwindow.h"
#include "layerui/rowitem.h"

namespace orvo {

bool RowVisBox::painting = false;
bool RowVisBox::paintedValue = true;
float RowVisBox::lastPaintY = 0.0f;

void RowVisBox::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (p_button != LEFT) {
    CheckBox::onMouseDown(p_button, p_x, p_y, p_input);
    return;
  }
  if (!enabled) return;
  SmartReference<Control> keep(this);
  recordUndoLabel();
  setChecked(!isChecked());
  paintedValue = isChecked();
  clickCallback.invokeWithSender(this, this);
  painting = true;
  lastPaintY = p_y;
}

void RowVisBox::onMouseUp(MouseButton p_button, float, float, const Input&) {
  // The press already toggled; the release only ends the painting.
  if (p_button == LEFT) painting = false;
}

void RowVisBox::onMouseDrag(MouseButton p_button, float, float p_y, float, float, const Input&) {
  if (p_button != LEFT || !painting) return;
  NewLayerWindow* window = nullptr;
  for (Control* c = parent; c && !window; c = c->parentControl())
    if (c->typeCode() == NewLayerWindow::kTypeCode) window = static_cast<NewLayerWindow*>(c);
  if (!window) return;
  // The pointer may pass several rows between two frames: every row between the height of the
  // last drag and this one takes the value. Rows scrolled out of the list's view lie above and
  // below it; the pointer passing there (over the window's buttons, outside the window) paints
  // none of them, only rows the user can see.
  float low = std::min(lastPaintY, p_y), high = std::max(lastPaintY, p_y);
  lastPaintY = p_y;
  if (ScrollBox* box = window->scrollBox.get()) {
    float bx = 0, by = 0;
    Control::toRoot(box, bx, by);
    low = std::max(low, by);
    high = std::min(high, by + box->getQuad().height());
    if (low > high) return;
  }
  for (const SmartReference<RowItem>& row : window->rows) {
    if (!row || !row->layer) continue;
    float x = 0, y = 0;
    if (Control* pane = row->parentControl()) Control::toRoot(pane, x, y);
    const GUIQuad& q = row->getQuad();
    if (high < q.bottom() + y || low >= q.top() + y) continue;
    row->layer->visible = paintedValue;
  }
}

}  // namespace orvo
