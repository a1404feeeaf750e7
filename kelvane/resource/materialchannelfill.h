// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material channel fill below the material library: it fills a layer render pass with one
// flat colour per channel of a material, the colours kept here per material (set by the caller).
// It is what the texture cache's material averages and the colour sampler draw with, since they
// sit below the material library; the editable surface of fill layers and paint tools is
// material/materialsurface.h. Materials are any resource of kind RESOURCE_MATERIAL.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "resource/resource.h"

namespace cpr {
class Shader;
}

namespace orvo {

class LayerPassBinding;
class ShaderResource;

constexpr uint32_t MATERIAL_CHANNEL_COUNT = 24;

// The options of a render: the first byte is 0, the second the caller's flag.
struct MaterialRenderOptions {
  uint8_t reserved = 0;
  uint8_t flag = 0;
};

// What a render used.
struct MaterialRenderInfo {
  bool fromMaterial = false;  // the colour is the material's own, not the surface's default
  float color[4] = {0, 0, 0, 0};
};

class MaterialChannelFill {
 public:
  // A surface with the default channels and the optional material.
  explicit MaterialChannelFill(Resource* p_material = nullptr);
  ~MaterialChannelFill();
  MaterialChannelFill(const MaterialChannelFill&) = delete;
  MaterialChannelFill& operator=(const MaterialChannelFill&) = delete;

  // Sets the material; with p_invalidate the surface's prepared state is dropped.
  void setMaterial(Resource* p_material, bool p_invalidate);
  Resource* material() const { return m_material.get(); }

  // The flat colours of a material, per channel: either an RGBA colour or nothing (the
  // surface's default). The table holds a reference on each material it has colours for, until
  // clearChannelColors. Channels at or beyond MATERIAL_CHANNEL_COUNT are ignored.
  static void setChannelColor(Resource* p_material, uint32_t p_channel, float p_red, float p_green, float p_blue,
                              float p_alpha);
  static void clearChannel(const Resource* p_material, uint32_t p_channel);
  // The channel's colour (RGBA); null for a channel the material does not set.
  static const float* channelColor(const Resource* p_material, uint32_t p_channel);
  // Forgets every material's colours.
  static void clearChannelColors();

  // Pushes one level on the cpr::Mat MODEL and VIEW stacks (the caller pops both, whether or not
  // anything was drawn), makes the fill shader current and sets its colour to the pass's channel
  // of the material (or the surface's default for a channel the material leaves unset). Returns
  // the current shader, or null when there is nothing to draw: no material, a channel beyond the
  // surface's channels, or a fill shader that failed to compile. Drawing is the caller's.
  cpr::Shader* render(const LayerPassBinding& p_pass, const MaterialRenderOptions& p_options,
                      MaterialRenderInfo& r_info);
  // render, then, when it gave a shader, the pass's uniforms and one quad of two triangles with
  // the default blend, depth and raster states, placed by p_scaleBias ("uViewportScaleBias") and
  // p_computeOffset ("uComputeOffset", not set when null); the levels render pushed are popped
  // either way. False when nothing was drawn.
  bool renderQuad(const LayerPassBinding& p_pass, const MaterialRenderOptions& p_options, MaterialRenderInfo& r_info,
                  const float p_scaleBias[4], const float* p_computeOffset = nullptr);

  // Renders asked of every surface since start-up (tests and tools).
  static uint32_t renderCount();

 private:
  SmartReference<Resource> m_material;
  SmartReference<ShaderResource> m_fill;
  float m_defaults[MATERIAL_CHANNEL_COUNT][4];
};

}  // namespace orvo
