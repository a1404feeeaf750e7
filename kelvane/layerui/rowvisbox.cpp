#include "layerui/rowvisbox.h"

#include "layerui/newlayerwindow.h"
#include "layerui/rowitem.h"

namespace orvo {

bool RowVisBox::painting = false;
bool RowVisBox::paintedValue = true;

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
  // Only the pointer's height counts, so that painting goes on beside the column.
  for (const SmartReference<RowItem>& row : window->rows) {
    if (!row || !row->layer) continue;
    float x = 0, y = 0;
    if (Control* pane = row->parentControl()) Control::toRoot(pane, x, y);
    const GUIQuad& q = row->getQuad();
    if (p_y < q.bottom() + y || p_y > q.top() + y) continue;
    row->layer->visible = paintedValue;
    break;
  }
}

}  // namespace orvo
