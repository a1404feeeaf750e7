// One entry of the texture-project selector: the object's name (and preview). It holds the
// object's uid, not the object, and looks it up again whenever it needs it, so an object deleted
// meanwhile is simply not there.
#pragma once

#include <cstdint>

#include "gui/control.h"
#include "layerui/newlayerwindow.h"

namespace orvo {

class SceneObject;

class PSListEntry : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PSLE");

  PSListEntry(uint64_t p_objectUid, const LayersWindowHooks& p_hooks);
  uint32_t typeCode() const override { return kTypeCode; }

  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;

  // The texture-project object with the entry's uid in the current scene, or null.
  SceneObject* findObject() const;
  // Press/drag/release without pointer coordinates: whether the pointer is on the entry.
  void press() { pressed = true; }
  void dragInside(bool p_inside) { pressed = p_inside; }
  void release();

  uint64_t objectUid;
  bool pressed = false;
  int previewRevision = -1;

 private:
  const LayersWindowHooks* hooks;
};

}  // namespace orvo
