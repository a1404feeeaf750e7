// What the texture-project panel's controls hold of their object instead of a counted
// reference: the object's destruction clears it, so a control that outlives its object (a panel
// still shown, a dialog or window callback) does nothing and never keeps the object alive.
#pragma once

#include "core/smartreference.h"

namespace orvo {

class PainterSceneObject;

class PanelObjectRef {
 public:
  PanelObjectRef() = default;
  explicit PanelObjectRef(PainterSceneObject* p_object);

  // The object, or null once it was destroyed.
  PainterSceneObject* get() const;
  explicit operator bool() const { return get() != nullptr; }

  // One shared record per living object.
  struct Life : SmartReferenceObject {
    PainterSceneObject* object = nullptr;
  };

 private:
  SmartReference<Life> m_life;
};

// The object is being destroyed: every reference to it reads null from now on.
void forgetPanelObject(const PainterSceneObject& p_object);

}  // namespace orvo
