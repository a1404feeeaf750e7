// The base of every posted change notice (a material changed, a mesh changed, an object got a
// new name, ...). Each kind derives from it, adds its own fields and is recognised by receivers
// through its dynamic type. Events are shared through SmartReference handles.
#pragma once

#include "core/smartreference.h"

namespace orvo {

class Event : public SmartReferenceObject {
 public:
  Event() = default;
  ~Event() override;
};

}  // namespace orvo
