#include "core/event.h"

namespace orvo {

Event::~Event() = default;

}  // namespace orvo
