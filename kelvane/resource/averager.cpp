// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The GPU averager: a texture, optionally masked, reduced to its average colour in a 16-byte
// buffer by the compute program "data/shader/paint/averager.comp" (with "USE_PIXEL_MASK" when a
// mask is given).
#include <algorithm>

#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "resource/shadervariantset.h"
#include "cpr/texture.h"

namespace orvo {

namespace {

struct Averager {
  ShaderVariantSet set;
  uint32_t maskBit = 0;
  bool ready = false;
};

Averager& averager() {
  static Averager* s_averager = new Averager;  // process lifetime
  return *s_averager;
}

}  // namespace

void computeAverageColor(cpr::Buffer& r_buffer, const cpr::Texture* p_source, const cpr::Texture* p_mask) {
  Averager& state = averager();
  if (!state.ready) {
    state.set = ShaderVariantSet();
    state.set.setComputeShader("data/shader/paint/averager.comp");
    state.maskBit = state.set.addDefine("USE_PIXEL_MASK");
    state.ready = true;
  }
  cpr::Render::beginDebugEvent("Averager");
  cpr::Shader* shader = state.set.getShader(p_mask ? state.maskBit : 0);
  if (shader && shader->valid(false) && p_source && p_source->valid()) {
    const uint32_t cleared[4] = {0, 0, 0, 1};
    setAverageColorBuffer(r_buffer, cleared);
    cpr::OutputDesc desc;
    desc.loadStore[0].buffer = &r_buffer;
    // The dispatch keeps what it uses alive; the output lets go of the render state when it
    // goes out of scope, so the caller finds no current output of ours afterwards.
    cpr::Output output;
    output.create(desc);
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(shader);
    cpr::Render::setTexture("tSrc", p_source);
    if (p_mask) cpr::Render::setTexture("tPixelMask", p_mask);
    const int32_t resolution[2] = {int32_t(p_source->getDesc().width), int32_t(p_source->getDesc().height)};
    cpr::Render::setInt2Array("uResolution", resolution, 1);
    const uint32_t w = std::max(1u, uint32_t(resolution[0]) / 4);
    const uint32_t h = std::max(1u, uint32_t(resolution[1]) / 4);
    cpr::Render::dispatch((w + 7) / 8, (h + 7) / 8, 1);
  }
  cpr::Render::endDebugEvent();
}

void releaseAverager() {
  Averager& state = averager();
  state.set.clearVariants();
  state.ready = false;
}

}  // namespace orvo
