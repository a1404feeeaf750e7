// The payload of one material swatch dragged from the material palette, and its preview: the
// swatch's thumbnail drawn over the whole preview control.
#pragma once

#include <string>

#include "gui/control.h"
#include "gui/ownedcallback.h"
#include "resource/textureresource.h"

namespace orvo {

class MaterialResource;

class DragPayloadMaterial : public DragPayload {
 public:
  DragPayloadMaterial();
  // The palette's callables go before the name and the material.
  ~DragPayloadMaterial() override;

  SmartReference<MaterialResource> material;
  std::string name;
  // The material palette's two callables: the first bound to the palette and the material,
  // the second to the material.
  OwnedCallback<void()> firstCallable;
  OwnedCallback<void()> secondCallable;
};

// Shows a swatch's thumbnail (not owned: the swatch keeps the texture handle the pointer names,
// which may be empty) over the control's quad.
class MaterialDrag : public Control {
 public:
  explicit MaterialDrag(const SmartReference<TextureResource>* p_thumbnail) : thumbnail(p_thumbnail) {}

  void drawSelf() override;

  const SmartReference<TextureResource>* thumbnail;
};

}  // namespace orvo
