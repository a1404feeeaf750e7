// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/cursorstandin.h"

#include <vector>

namespace orvo {

namespace {

// The local static is built on first use, so a push during static initialisation already finds a
// stack.
std::vector<int32_t>& stack() {
  static std::vector<int32_t> shapes;
  return shapes;
}

}  // namespace

void pushCursor(int32_t p_shape) { stack().push_back(p_shape); }

void popCursor() {
  // pop_back on an empty vector is undefined, hence the check.
  if (!stack().empty()) stack().pop_back();
}

int32_t currentCursor() { return stack().empty() ? 0 : stack().back(); }

uint32_t cursorDepth() { return uint32_t(stack().size()); }

}  // namespace orvo
