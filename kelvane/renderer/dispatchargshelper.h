// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// DispatchArgsHelper: turns a counter written by one GPU pass into the indirect dispatch
// arguments of the next, and clears counters, in one dispatch of one thread
// (data/shader/common/dispatch.comp). The output's load/store attachments 0 and 1 are the
// counters and the arguments; the arguments of counter word k are three words at byte 4k.
//
// The three programs (calc-args, clear, both) are built once per process on first use, safely
// against concurrent first use, and shared by every helper; the resource cache owns them, so
// they go with it when the device is torn down.
//
// Main thread only for run().
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "resource/shaderresource.h"

namespace cpr {
class Output;
}

namespace orvo {

class DispatchArgsHelper {
 public:
  // Takes references on the three shared programs (building them on first use).
  DispatchArgsHelper();

  void setGroupSize(uint32_t p_x, uint32_t p_y, uint32_t p_z);
  // -1: none.
  void setCountArgsOffset(int32_t p_word) { m_countOffset = p_word; }
  void setClear(int32_t p_word, uint32_t p_count) {
    m_clearOffset = p_word;
    m_clearCount = p_count;
  }

  // The program for the offsets set: both operations, calc-args only or clear only; null when
  // neither offset is set.
  ShaderResource* program() const;
  // Sets the output with the layer and dispatches one group; nothing when neither offset is
  // set or the program did not compile.
  void run(cpr::Output* p_output, int64_t p_layer);

 private:
  SmartReference<ShaderResource> m_programs[3];  // calc-args, clear, both
  uint32_t m_groupSize[3] = {1, 1, 1};
  int32_t m_countOffset = -1;
  int32_t m_clearOffset = -1;
  uint32_t m_clearCount = 0;
};

}  // namespace orvo
