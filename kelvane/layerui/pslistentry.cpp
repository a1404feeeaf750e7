#include "layerui/pslistentry.h"

#include "layers/paintersceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace orvo {

PSListEntry::PSListEntry(uint64_t p_objectUid, const LayersWindowHooks& p_hooks)
    : objectUid(p_objectUid), hooks(&p_hooks) {
  setStretch(true, false);
  if (SceneObject* object = findObject()) setText(object->name.c_str());
}

SceneObject* PSListEntry::findObject() const {
  Scene* scene = hooks->scene ? hooks->scene() : nullptr;
  if (!scene) return nullptr;
  SceneObject* object = scene->findObjectById(objectUid);
  return object && object->getTypeCode() == fourCC("PNTO") ? object : nullptr;
}

void PSListEntry::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = 64;
  r_height = 72;
  r_stretchX = true;
  r_stretchY = false;
}

void PSListEntry::drawSelf() {}

void PSListEntry::release() {
  if (!pressed) return;
  pressed = false;
  // Looked up again: an object deleted while the entry was pressed selects nothing.
  SceneObject* object = findObject();
  if (object && hooks->selectObject) hooks->selectObject(object);
}

void PSListEntry::onMouseDown(MouseButton, float, float, const Input&) { press(); }

void PSListEntry::onMouseDrag(MouseButton p_button, float p_x, float p_y, float, float, const Input&) {
  if (p_button != LEFT) return;
  float x = p_x, y = p_y;
  toParentLocal(x, y);
  const GUIQuad& q = getQuad();
  dragInside(q.left() <= x && x <= q.right() && q.bottom() <= y && y <= q.top());
}

void PSListEntry::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button != LEFT) return;
  // The release point decides too: a release off the entry selects nothing even when no drag
  // reached the entry on the way out.
  float x = p_x, y = p_y;
  toParentLocal(x, y);
  const GUIQuad& q = getQuad();
  if (!(q.left() <= x && x <= q.right() && q.bottom() <= y && y <= q.top())) pressed = false;
  release();
}

void PSListEntry::onMouseMove(float, float, float, float, const Input&) { pressed = false; }

}  // namespace orvo
