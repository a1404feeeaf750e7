// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "render/gaussianblur.h"

#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"

namespace orvo {

GaussianBlur::GaussianBlur() {
  ShaderDefines horizontal, vertical;
  horizontal.addDefine({"HORIZONTAL", "", ""});
  vertical.addDefine({"VERTICAL", "", ""});
  m_horizontal = getShaderResource(std::string("data/shader/post/gaussianblur.comp"), horizontal);
  m_vertical = getShaderResource(std::string("data/shader/post/gaussianblur.comp"), vertical);
}

GaussianBlur::~GaussianBlur() {
  m_horizontal = nullptr;
  m_vertical = nullptr;
}

void GaussianBlur::apply(cpr::Texture& r_texture) {
  const uint32_t w = r_texture.getDesc().width, h = r_texture.getDesc().height;
  // The lookup inserts an empty texture for a new size. If creating it fails, the invalid entry
  // stays in the map and the next call with that size tries again.
  cpr::Texture& scratch = m_scratch[{w, h}];
  if (!scratch.valid()) {
    cpr::TextureDesc scratchDesc;
    scratchDesc.width = uint16_t(w);
    scratchDesc.height = uint16_t(h);
    scratchDesc.format = r_texture.getDesc().format;
    scratchDesc.loadStore = 1;
    if (!scratch.createWithData(scratchDesc, nullptr)) return;
  }
  cpr::OutputDesc desc;
  desc.loadStore[0].texture = &r_texture;
  desc.loadStore[1].texture = &scratch;
  cpr::Output output;
  // Both early returns come before setOutput, so on failure the texture keeps its contents and the
  // caller's output stays current.
  if (!output.create(desc)) return;
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&output);
  const int32_t resolution[2] = {int32_t(w), int32_t(h)};
  if (m_horizontal && m_horizontal->waitForShader()) {
    cpr::Render::setShader(&m_horizontal->shader());
    cpr::Render::setInt2Array("resolution", resolution, 1);
    // Rounded up so that a partial group covers the row's end: a width of 257 gives 2 groups, 256
    // gives 1. Each row has its own groups.
    cpr::Render::dispatch((w + 255) / 256, h, 1);
  }
  if (m_vertical && m_vertical->waitForShader()) {
    cpr::Render::setShader(&m_vertical->shader());
    cpr::Render::setInt2Array("resolution", resolution, 1);
    cpr::Render::dispatch(w, (h + 255) / 256, 1);
  }
  // The local output must not stay current once this function returns and destroys it.
  cpr::Render::setOutput(previous);
}

}  // namespace orvo
