// One entry of the texture-project selector: a rendered preview of the project's material and
// the object's name. It holds the object's uid, not the object, and looks it up again whenever
// it needs it, so an object deleted meanwhile is simply not there. The preview is rendered again
// whenever the project has recomposited since.
#pragma once

#include <cstdint>

#include "gui/control.h"
#include "layerui/newlayerwindow.h"

namespace orvo {

class LayerProject;
class MaterialPreviewer;
class SceneObject;
class TextureResource;

class PSListEntry : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PSLE");

  PSListEntry(uint64_t p_objectUid, const LayersWindowHooks& p_hooks, MaterialPreviewer* p_previewer);
  uint32_t typeCode() const override { return kTypeCode; }

  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override;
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

  // The project of the entry's object, or null.
  LayerProject* findProject() const;

  MaterialPreviewer* previewer;  // the selector's, not counted
  uint64_t objectUid;
  SmartReference<TextureResource> preview;
  bool pressed = false;
  int previewRevision = -1;

 private:
  const LayersWindowHooks* hooks;
};

// The project's material rendered by the previewer into a new 512 x 512 texture; null for a
// null project, one that never recomposited, or when nothing can be rendered.
SmartReference<TextureResource> renderProjectPreview(LayerProject* p_project, MaterialPreviewer* p_previewer);

}  // namespace orvo
