// The base of every posted change notice (a material changed, a mesh changed, an object got a
// new name, ...). Each kind derives from it, adds its own fields and is recognised by receivers
// through its dynamic type. Events are shared through SmartReference handles.
#pragma once

#include <cstdint>

#include "core/smartreference.h"

namespace orvo {

class Event : public SmartReferenceObject {
 public:
  Event() = default;
  ~Event() override;

  // Its place among all events ever posted, from 1 (0 until it is posted): an event whose
  // serial is at most postedEventCount() read at some moment was posted before that moment.
  uint64_t serial = 0;
};

}  // namespace orvo
