// The standard compositor (tag "FULL"): every dirty channel evaluates the project's whole layer
// tree into a pooled buffer, which is then padded (with a mesh G-buffer) or copied into the
// channel buffer. A channel whose evaluation fails keeps its previous buffer and stays dirty.
#pragma once

#include <string>

#include "layers/compositor.h"

namespace orvo {

class FullCompositor : public Compositor {
 public:
  explicit FullCompositor(LayerProject* p_project) : Compositor(p_project) {}

  uint32_t composite(const cpr::Texture* p_clipMask) override;
  uint32_t typeTag() const override;
  void reapplyPadding(uint32_t p_mask) override;
  void fillAverageColor(uint32_t p_mask) override;
  bool RenderChannel(int p_channel, const cpr::Texture* p_clipMask) override;
  // Moves one evaluated channel into its channel buffer ("Limit Padding").
  bool limitPadding(int p_channel, SmartReference<BufferPool::Buffer> p_result, const cpr::Texture* p_clipMask);

  // The channel whose next rendering is traced (-1: none), and the folder the trace goes to
  // (empty: the project's export folder). traceSteps and traceFiles count the steps and files of the last dump.
  int32_t traceChannel = -1;
  std::string traceFolder;
  int32_t traceFiles = 0;
  int32_t traceSteps = 0;
  // Why the last RenderChannel failed; empty when it succeeded or had nothing to draw.
  std::string failureCause;
};

}  // namespace orvo
