// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// TextureResource::sampleColor: one texel read back through a one-thread compute dispatch.
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

struct TexelReadback {
  bool made = false;
  bool outputMade = false;
  bool noShader = false;  // the program could not be had: every later sample fails at once
  cpr::Buffer buffer;
  cpr::Output output;
  SmartReference<ShaderResource> mUVSamplerShader;
};

TexelReadback& readback() {
  static TexelReadback* s_readback = new TexelReadback;  // process lifetime
  return *s_readback;
}

void setZero(float r_rgba[4]) { r_rgba[0] = r_rgba[1] = r_rgba[2] = r_rgba[3] = 0.0f; }

}  // namespace

void TextureResource::sampleColor(SmartReference<TextureResource> p_texture, float p_u, float p_v, float r_rgba[4]) {
  setZero(r_rgba);
  if (!p_texture) return;
  TexelReadback& state = readback();
  if (!state.made) {
    state.made = true;
    const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    cpr::BufferDesc desc;
    desc.data = zeros;
    desc.size = sizeof(zeros);
    desc.shaderStride = sizeof(zeros);
    desc.type = cpr::BUFFER_LOAD_STORE;
    if (!state.buffer.create(desc)) logError("TextureResource::sampleColor - !buffer.create");
    cpr::OutputDesc outputDesc;
    outputDesc.loadStore[0].buffer = &state.buffer;
    state.outputMade = state.buffer.valid() && state.output.create(outputDesc);
    if (state.outputMade) {
      state.mUVSamplerShader = getShaderResource(std::string("data/shader/editor/singleSample.comp"));
      state.noShader = !state.mUVSamplerShader;
    }
  }
  if (!state.outputMade) {
    logError("TextureResource::sampleColor - !create output mesh buffer");
    return;
  }
  if (state.noShader || !state.mUVSamplerShader->waitForShader()) {
    // A failed compile leaves the resource cache, so the program is never asked for again.
    state.noShader = true;
    logError("TextureResource::sampleColor - !mUVSamplerShader");
    return;
  }
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  cpr::Render::setOutput(&state.output);
  cpr::Render::setShader(&state.mUVSamplerShader->shader());
  cpr::Render::setTexture("tTexture", &p_texture->texture());
  const float texCoord[2] = {p_u, p_v};
  cpr::Render::setVec2Array("uTexCoord", texCoord, 1);
  cpr::Render::dispatch(1, 1, 1);
  cpr::Render::setOutput(previous, previousLayer);
  const void* mapped = state.buffer.map(cpr::BUFFER_MAP_READ);
  if (!mapped) {
    logError("TextureResource::sampleColor - can't sample");
    return;
  }
  float values[4];
  std::memcpy(values, mapped, sizeof(values));
  state.buffer.unmap();
  // A texel that is not a number or beyond every float (a float map's hole) has no colour a
  // client could compare or keep: it reads as a failed sample.
  if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2])) {
    logWarning("TextureResource::sampleColor - the texel at (%g, %g) is not a number", double(p_u), double(p_v));
    return;
  }
  r_rgba[0] = values[0];
  r_rgba[1] = values[1];
  r_rgba[2] = values[2];
  r_rgba[3] = 1.0f;
}

void releaseTextureSampler() {
  TexelReadback& state = readback();
  state.mUVSamplerShader.reset();
  state.output = cpr::Output();
  state.buffer = cpr::Buffer();
  state.made = state.outputMade = state.noShader = false;
}

}  // namespace orvo
