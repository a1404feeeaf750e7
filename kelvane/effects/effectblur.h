// The blur adjustment ("Blur", tag BLUR): blurs the content below its layer, one channel at a
// time, by a radius that is a fraction of the texture width (radius in pixels at width W is
// floor(size x 0.005 x W)), so one setting blurs alike at every resolution. Two paths:
//
//   seamless (default, with a valid paint G-buffer and not at reduced resolution): pads the
//     input, builds the colour and scatter mask of the working size from the padding lookup
//     and the surface crawler's tables, then runs scatter passes whose taps follow the surface
//     across UV seams;
//   plain: pads the input and its skirts when the padding data exists, then blurs in texture
//     space.
//
// From a reference radius of 8 pixels at 4096 wide the passes run at half resolution (scatter
// mode, BlurScatterTables). Stored as "EfBase", then "EfBLUR" ("size", "scatter"); the
// projection block is neither shown, stored nor hashed (its 3D mode only makes the blur follow
// the mesh's geometry hash). A size that is negative or not finite reads as 0 and one above
// the panel's 25 as 25.
#pragma once

#include "core/smartreference.h"
#include "effects/blurscattertables.h"
#include "effects/effect3d.h"
#include "layers/layershaderlibrary.h"
#include "resource/shaderresource.h"

namespace orvo {

class AutoWindow;
class Control;

class EffectBlur : public Effect3D {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kScatterShader = "data/shader/paint/layer/effectblurscatterall.frag";
  static constexpr const char* kScatter2DShader = "data/shader/paint/layer/effectblurscatterall2d.frag";
  static constexpr const char* kScatterNormalsShader = "data/shader/paint/layer/effectblurscatternormalsall.frag";
  static constexpr const char* kSimpleVertex = "data/shader/paint/simple.vert";
  static constexpr const char* kScatterMaskShader = "data/shader/paint/layer/generatescattermask.frag";
  static constexpr const char* kSkirtShader = "data/shader/paint/layer/padSkirts.frag";
  static constexpr float kDefaultSize = 0.390625f;
  static constexpr float kMaximumSize = 25.0f;

  EffectBlur();
  ~EffectBlur() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  // The settings drawer: "Blur Radius", the pixel box, "Seamless", "Reset Defaults".
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  // No projector tools.
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("BLUR"); }
  std::string displayName() const override { return "Blur"; }
  // The base hash (with the geometry hash), then the four bytes of size and the seamless byte.
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override {}
  // A read blur knows its project now: its pixel count follows the size it was saved with.
  void resolveResources() override;
  bool isAdjustment() const override { return true; }
  bool isNeighbourhoodFilter() const override { return true; }
  // "px" written by name applies the pixel box's rule.
  void parameterChanged(const std::string& p_name) override;
  // The blur's own query; always true.
  bool blursAcrossSeams() const { return true; }

  void rebuildControls();
  // Defaults back, the projection too; from the panel it rebuilds the panel.
  void resetDefaults(bool p_fromPanel);
  // The pixel box's rule: size = pixels x 200 / project width.
  void applyPixelSize();
  // pixelSize from size at the project width.
  void refreshPixelSize();
  // The size a render uses: 0 for negative or non-finite, at most 25.
  float effectiveSize() const;
  int32_t projectWidth() const;

  float size = kDefaultSize;
  uint32_t pixelSize = 0;
  bool seamless = true;
  SmartReference<AutoWindow> panel;

 private:
  struct PathBuffers;
  bool runPlain(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_input,
                BufferPool::Buffer& r_output, const BlurScatterParameters& p_params);
  bool runSeamless(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_input,
                   BufferPool::Buffer& r_output, const BlurScatterParameters& p_params);
  bool runScatterPasses(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_source,
                        BufferPool::Buffer& r_output, const BlurScatterParameters& p_params,
                        BufferPool::Buffer* p_mask, bool p_seamless);
  bool padSkirts(LayerRenderer& r_renderer, BufferPool::Buffer& r_target, BufferPool::Buffer& r_source,
                 int p_channel);
  bool generateScatterMask(LayerRenderer& r_renderer, BufferPool::Buffer& r_color, BufferPool::Buffer& r_mask,
                           BufferPool::Buffer& r_source, const BlurScatterParameters& p_params, int p_channel);

  LayerShaderLibrary m_scatter;
  LayerShaderLibrary m_scatter2D;
  LayerShaderLibrary m_scatterNormals;
  SmartReference<ShaderResource> m_scatterPrepass;
  SmartReference<ShaderResource> m_scatter2DPrepass;
  SmartReference<ShaderResource> m_scatterNormalsPrepass;
  SmartReference<ShaderResource> m_scatterMask;
  SmartReference<ShaderResource> m_skirtPadding;
  SmartReference<ShaderResource> m_scatterPrepassBackground;
  SmartReference<ShaderResource> m_scatterNormalsPrepassBackground;
};

}  // namespace orvo
