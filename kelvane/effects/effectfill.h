// The fill effect ("Fill", tag FILL): the content of fill layers. Every channel is painted from a
// material surface: a colour, a texture or the value of an assigned material, placed by the
// surface's projector (Tri-Planar for a new fill). A plain colour under a blend that lets the
// source through costs no drawing: it becomes the buffer's constant colour or a clear. Anything
// else is one pass of the surface's fill shader through the layer's pass permutation.
// Stored as "EfBase", "EfFill" (no fields), then the surface's "MatSrf" block; the surface is
// read whether "EfFill" is there or not.
#pragma once

#include "layers/effect.h"
#include "layers/layershaderlibrary.h"
#include "layers/maskbasecolor.h"
#include "material/materialsurface.h"

namespace orvo {

class EffectFill : public Effect, public MaskBaseColor {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectfill.frag";

  EffectFill();
  ~EffectFill() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  // A removed material is dropped from the surface; answers the channels that used it.
  uint32_t refreshMaterial(const MaterialResource* p_material, bool p_reload) override;
  bool usesPositionalData() const override;
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  // The projector's tools for Tri-Planar and Planar projection only.
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("FILL"); }
  std::string displayName() const override { return "Fill"; }
  // The base hash, the surface's hash of the channel, and for Tri-Planar projection the hash of
  // the project's normal input map.
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override { surface.finishTextureLoads(); }
  // The surface's textures, which a read starts loading, are in place once the layers it was
  // read with are resolved.
  void resolveResources() override { surface.finishTextureLoads(); }
  void collectTextures(std::vector<SmartReference<Resource>>& r_list) const override;
  void collectMaterials(std::vector<SmartReference<Resource>>& r_list) const override;
  // The surface's channel textures.
  void reportMemory(ProjectMemoryReport& r_report) const override;
  bool allowsSparseTarget() const override { return true; }

  void setMaterial(SmartReference<MaterialResource> p_material) { surface.setMaterial(p_material, true); }
  void setChannelColor(int p_channel, const float p_rgb[3]);
  // The texture of channel 0.
  void setTexture(SmartReference<TextureResource> p_texture) { surface.setChannelTexture(0, p_texture); }
  // No material, and the surface ignores textures or the channel has none.
  bool isPlainColor(int p_channel) const;
  // The colour a render of the channel uses: the channel's effective colour with alpha 1; green
  // and blue 1 on one- and two-component formats.
  void renderColor(int p_channel, const ChannelFormat& p_format, float r_rgba[4]) const;
  // The profiling zone's suffix of a pass: "(Triplanar, sparse)", "(Sparse)", "(Triplanar)" or "".
  static const char* zoneSuffix(bool p_sparse, bool p_triplanar);

  // The mask side (a fill used as a mask or inside a mask stack).
  float maskValue() const override;
  void setColor(int p_channel, float p_r, float p_g, float p_b) override;
  void resetColors() override;

  MaterialSurface surface;
  uint32_t editedChannelMask = 0;  // the panel's copy of the layer's channel mask

 private:
  // Binds the fill's own pass shader for a channel the surface fills from a colour or texture,
  // with the quad vertex stage or, p_overMeshes, the mesh one.
  bool bindFillShader(const LayerRenderPass& p_pass, int p_channel, const FillSwitches& p_switches, bool p_overMeshes);
  LayerShaderLibrary m_shaders;
  LayerShaderLibrary m_meshShaders;
};

}  // namespace orvo
