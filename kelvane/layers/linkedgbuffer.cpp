// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layers/linkedgbuffer.h"

namespace orvo {

namespace {

// Never deleted, so it stays usable while other statics are destroyed. The function starts empty;
// test it before calling.
LinkedGBufferMaker& maker() {
  static LinkedGBufferMaker* s_maker = new LinkedGBufferMaker;  // process lifetime
  return *s_maker;
}

}  // namespace

void setLinkedGBufferMaker(LinkedGBufferMaker p_maker) { maker() = std::move(p_maker); }

const LinkedGBufferMaker& linkedGBufferMaker() { return maker(); }

}  // namespace orvo
