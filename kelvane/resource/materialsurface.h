// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Stand-ins for the material subsystem: a material resource holding one flat colour per channel
// and the material surface that fills a layer render pass with the colour of the pass's
// channel. They carry only what the material statistics need and will be replaced by the
// material editing subsystem's own types, with the same names and calls.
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

class LayerRenderPass;
class ShaderResource;

constexpr uint32_t MATERIAL_CHANNEL_COUNT = 24;

// A material: per channel either a flat RGBA colour or nothing (the surface's default).
class MaterialResource : public Resource {
 public:
  MaterialResource();
  uint32_t typeCode() const override { return RESOURCE_MATERIAL; }

  // Channels at or beyond MATERIAL_CHANNEL_COUNT are ignored.
  void setChannelColor(uint32_t p_channel, float p_red, float p_green, float p_blue, float p_alpha);
  void clearChannel(uint32_t p_channel);
  bool hasChannel(uint32_t p_channel) const;
  // The channel's colour (RGBA); null for a channel the material does not set.
  const float* channelColor(uint32_t p_channel) const;

 private:
  float m_colors[MATERIAL_CHANNEL_COUNT][4];
  bool m_set[MATERIAL_CHANNEL_COUNT];
};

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

class MaterialSurface {
 public:
  // A surface with the default channels and the optional material.
  explicit MaterialSurface(MaterialResource* p_material = nullptr);
  ~MaterialSurface();
  MaterialSurface(const MaterialSurface&) = delete;
  MaterialSurface& operator=(const MaterialSurface&) = delete;

  // Sets the material; with p_invalidate the surface's prepared state is dropped.
  void setMaterial(MaterialResource* p_material, bool p_invalidate);
  MaterialResource* material() const { return m_material.get(); }

  // Pushes one level on the cpr::Mat MODEL and VIEW stacks (the caller pops both, whether or not
  // anything was drawn), makes the fill shader current and sets its colour to the pass's channel
  // of the material (or the surface's default for a channel the material leaves unset). Returns
  // the current shader, or null when there is nothing to draw: no material, a channel beyond the
  // surface's channels, or a fill shader that failed to compile. Drawing is the caller's.
  cpr::Shader* render(const LayerRenderPass& p_pass, const MaterialRenderOptions& p_options,
                      MaterialRenderInfo& r_info);

  // Renders asked of every surface since start-up (tests and tools).
  static uint32_t renderCount();

 private:
  SmartReference<MaterialResource> m_material;
  SmartReference<ShaderResource> m_fill;
  float m_defaults[MATERIAL_CHANNEL_COUNT][4];
};

}  // namespace orvo
