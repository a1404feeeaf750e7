// The dirt generator ("Dirt", tag DIRT): a dirt mask built from the project's baked maps
// (occlusion, curvature, both normal maps) and an optional grunge texture, coloured through the
// channel gradients in a first pass into a buffer of its own, then blurred or sharpened by a
// post-process pass that blends the result into the layer. Stored as "EfBase", "EfDIRT",
// "GradMap", then the grunge channel as "GrungSrf".
#pragma once

#include "effects/effect3d.h"
#include "effects/gradientmap.h"
#include "layers/inputmapprocessor.h"
#include "layers/layershaderlibrary.h"
#include "material/materialsurface.h"

namespace orvo {

class AutoWindow;
class Button;
class Control;
class MatFieldTexture;

class EffectDirtGenerator : public Effect3D {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kDirtShader = "data/shader/paint/layer/effectdirtgenerator.frag";
  static constexpr const char* kPostShader = "data/shader/paint/layer/effectpostprocessor.frag";
  // The grunge blend modes offered, as layer blend-mode numbers, and their names.
  static constexpr int32_t kGrungeModes[6] = {0, 2, 5, 6, 10, 11};
  static constexpr const char* kGrungeModeNames[6] = {"Standard", "Add", "Multiply", "Overlay", "Color Dodge",
                                                      "Color Burn"};
  // The grunge surface channel holding the grunge map.
  static constexpr int kGrungeChannel = 5;

  EffectDirtGenerator();
  ~EffectDirtGenerator() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void setGradientGray(int p_channel, bool p_gray) override;
  bool usesPositionalData() const override { return true; }
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  // A sharpness set by name is held to the slider's -1 to 1, as a file reads it back.
  void parameterChanged(const std::string& p_name) override;
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("DIRT"); }
  std::string displayName() const override { return "Dirt"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override;
  void collectTextures(std::vector<SmartReference<Resource>>& r_list) const override;
  void collectMaterials(std::vector<SmartReference<Resource>>& r_list) const override;
  void reportMemory(ProjectMemoryReport& r_report) const override;
  void storeToStasis() override;
  bool supportsCompute() const override { return true; }

  // Every setting to its default but tri-planar grunge, grunge enabled and the grunge
  // revision; black-to-white gradients; the projection's defaults but its mode. With notify the
  // previews refresh and the project is marked dirty.
  void resetDefaults(bool p_notify);
  // The sharpness held to the slider's -1 to 1 (a read, a typed value, a parameter).
  void holdSharpness();
  // sparsePadding of the dirt pass for a target of that size: what the blur or sharpen reads.
  int32_t sparsePaddingFor(int32_t p_width, int32_t p_height) const;
  // The grunge texture matrix (rows in order) for the grunge scale and rotation.
  void grungeMatrix(float r_rows[16]) const;
  // The grunge map (channel 5 of the grunge surface), or none.
  SmartReference<TextureResource> grungeTexture() const;
  // The grunge box's callbacks: a texture set or cleared, and the enable check alone.
  void onGrungeTextureChanged(SmartReference<TextureResource> p_texture, bool p_enabled);
  void onGrungeEnableChanged(bool p_enabled);
  // The list index of a blend mode, -1 for a mode outside the list.
  static int32_t grungeIndexOf(int32_t p_mode);

  InputMapProcessor processor;
  bool invert = false;
  float brightness = 1.0f;
  float contrast = 1.0f;
  bool triPlanarGrunge = true;
  MaterialSurface grungeSurface;
  int32_t grungeListIndex = 2;
  int32_t grungeMode = 5;
  bool grungeInvert = false;
  bool grungeEnabled = true;
  float grungeIntensity = 1.0f;
  float grungeContrast = 1.0f;
  float grungeScale = 1.0f;
  float grungeRotation = 0.0f;
  int32_t directionMode = 2;
  bool directionInvert = true;
  float directionIntensity = 0.5f;
  float directionContrast = 1.0f;
  int32_t creviceMode = 2;
  bool creviceInvert = false;
  float creviceIntensity = 0.5f;
  float creviceThickness = 0.75f;
  float creviceContrast = 1.3f;
  bool occlusionInvert = true;
  float occlusionIntensity = 1.0f;
  float occlusionContrast = 1.0f;
  uint32_t grungeRevision = 0;
  GradientMap gradients;

 private:
  // The texture slot the panel's grunge box edits.
  SmartReference<TextureResource> m_grungeBoxSlot;
  LayerShaderLibrary m_dirtShaders;
  LayerShaderLibrary m_dirtMeshShaders;  // the dirt pass drawn over the project's meshes
  LayerShaderLibrary m_postShaders;
};

}  // namespace orvo
