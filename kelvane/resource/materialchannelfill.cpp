// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/materialchannelfill.h"

#include <cstring>
#include <vector>

#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "resource/layerpassbinding.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

// Fills a pass with one flat colour, chosen by the pass's channel. Colours live in a static table
// shared by all surfaces and searched by material pointer. render looks the channel up there,
// falls back to the surface's own defaults and makes the shader current; renderQuad builds on it
// to draw and to restore the matrix stacks. A surface keeps the shader between renders but no
// table colour, so a changed colour shows at the next render.
constexpr const char* kFillVertex = "data/shader/material/fill.vert";
constexpr const char* kFillFragment = "data/shader/material/fill.frag";

uint32_t g_renders = 0;

// Leaves p_mode as the current matrix mode, so render saves the mode before its two calls and
// restores it afterwards.
void pushIdentity(uint32_t p_mode) {
  float identity[16];
  cpr::Mat::identity(identity);
  cpr::Mat::setMode(p_mode);
  cpr::Mat::pushMatrix(identity);
}

}  // namespace

// --- Channel colours --------------------------------------------------------------------------

namespace {
struct ChannelColors {
  // The counted reference keeps the material alive, so its address, which is the search key,
  // cannot pass to another resource while the entry exists.
  SmartReference<Resource> material;
  float colors[MATERIAL_CHANNEL_COUNT][4] = {};
  // Decides whether a colour counts; clearing a channel resets this flag and leaves the old floats
  // in place.
  bool set[MATERIAL_CHANNEL_COUNT] = {};
};

std::vector<ChannelColors>& channelTable() {
  static std::vector<ChannelColors> s_table;
  return s_table;
}

// Linear search. The result points into the vector, so it is valid only until an entry is added or
// the table is cleared.
ChannelColors* findColors(const Resource* p_material) {
  for (ChannelColors& entry : channelTable())
    if (entry.material.get() == p_material) return &entry;
  return nullptr;
}
}  // namespace

void MaterialChannelFill::setChannelColor(Resource* p_material, uint32_t p_channel, float p_red, float p_green,
                                      float p_blue, float p_alpha) {
  if (!p_material || p_channel >= MATERIAL_CHANNEL_COUNT) return;
  ChannelColors* entry = findColors(p_material);
  if (!entry) {
    channelTable().emplace_back();
    entry = &channelTable().back();
    entry->material = p_material;
  }
  const float color[4] = {p_red, p_green, p_blue, p_alpha};
  std::memcpy(entry->colors[p_channel], color, sizeof(color));
  entry->set[p_channel] = true;
}

// Keeps the entry and its reference even when no channel remains set. A null material matches
// nothing, since setChannelColor refuses null.
void MaterialChannelFill::clearChannel(const Resource* p_material, uint32_t p_channel) {
  ChannelColors* entry = findColors(p_material);
  if (entry && p_channel < MATERIAL_CHANNEL_COUNT) entry->set[p_channel] = false;
}

// The pointer leads into the table: use or copy it before a call that adds another material or
// clears the table.
const float* MaterialChannelFill::channelColor(const Resource* p_material, uint32_t p_channel) {
  const ChannelColors* entry = p_material ? findColors(p_material) : nullptr;
  if (!entry || p_channel >= MATERIAL_CHANNEL_COUNT || !entry->set[p_channel]) return nullptr;
  return entry->colors[p_channel];
}

void MaterialChannelFill::clearChannelColors() { channelTable().clear(); }

// --- MaterialChannelFill --------------------------------------------------------------------------

MaterialChannelFill::MaterialChannelFill(Resource* p_material) : m_material(p_material) {
  // Default channels: opaque black.
  for (auto& color : m_defaults) {
    color[0] = color[1] = color[2] = 0.0f;
    color[3] = 1.0f;
  }
}

MaterialChannelFill::~MaterialChannelFill() = default;

void MaterialChannelFill::setMaterial(Resource* p_material, bool p_invalidate) {
  m_material = p_material;
  if (p_invalidate) m_fill = nullptr;
}

cpr::Shader* MaterialChannelFill::render(const LayerPassBinding& p_pass, const MaterialRenderOptions& p_options,
                                     MaterialRenderInfo& r_info) {
  (void)p_options;  // the flat fill looks the same under every option
  // Counted before the early returns, so renders that end up returning null are included.
  ++g_renders;
  r_info = MaterialRenderInfo();
  const uint32_t mode = cpr::Mat::getMode();
  // Pushed before anything can fail, so the caller's two pops balance on every path.
  pushIdentity(cpr::Mat::MODEL);
  pushIdentity(cpr::Mat::VIEW);
  cpr::Mat::setMode(mode);

  // A negative channel wraps to a large unsigned value (-1 becomes 4294967295) and is rejected by
  // the range test below.
  const uint32_t channel = uint32_t(p_pass.passChannel());
  if (!m_material || channel >= MATERIAL_CHANNEL_COUNT) return nullptr;
  if (!m_fill) m_fill = getShaderResource(kFillVertex, kFillFragment);
  if (!m_fill || !m_fill->waitForShader()) {
    logError("material fill shader (%s, %s) is not usable\n", kFillVertex, kFillFragment);
    return nullptr;
  }
  const float* color = channelColor(m_material.get(), channel);
  r_info.fromMaterial = color != nullptr;
  // Copies the four floats, so r_info stays valid when the table changes later.
  std::memcpy(r_info.color, color ? color : m_defaults[channel], sizeof(r_info.color));
  cpr::Render::setShader(&m_fill->shader());
  cpr::Render::setVec4Array("uFillColor", r_info.color, 1);
  return cpr::Render::getShader();
}

bool MaterialChannelFill::renderQuad(const LayerPassBinding& p_pass, const MaterialRenderOptions& p_options,
                                 MaterialRenderInfo& r_info, const float p_scaleBias[4],
                                 const float* p_computeOffset) {
  const bool drawn = render(p_pass, p_options, r_info) != nullptr;
  if (drawn) {
    const float quad[4] = {0, 0, 1, 1};
    cpr::Render::setVec4Array("uViewportScaleBias", p_scaleBias, 1);
    if (p_computeOffset) cpr::Render::setVec2Array("uComputeOffset", p_computeOffset, 1);
    cpr::Render::setVec4Array("uQuads", quad, 1);
    // Must follow render, because the pass binds onto whichever shader is current.
    p_pass.bindUniforms();
    cpr::Render::pushBlendState(nullptr);
    cpr::Render::pushDepthStencilState(nullptr);
    cpr::Render::pushRasterState(nullptr);
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::draw(6);
    cpr::Render::popRasterState();
    cpr::Render::popDepthStencilState();
    cpr::Render::popBlendState();
  }
  // render pushed one level on the model and view stacks.
  const uint32_t mode = cpr::Mat::getMode();
  // Runs after failed renders too, then puts back the mode found on entry.
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
  return drawn;
}

uint32_t MaterialChannelFill::renderCount() { return g_renders; }

}  // namespace orvo
