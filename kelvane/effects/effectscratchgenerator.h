// The scratch generator ("Scratch", tag SCRT): a scratch mask per enabled channel from the
// project's occlusion (input map 0) and curvature (input map 1) maps, an edge term and two
// patterns sampled from user textures (the scratch and grunge surfaces' channel 5), combined by
// layer blend-mode codes (15: the pattern is off), then post-processed (intensity, contrast,
// blur or sharpen) and coloured through the channel's gradient.
//
// Two passes per channel: pass A draws the raw mask into a pooled buffer (Replace), the
// processor may blur it (negative sharpness), pass B post-processes it into the output through
// the layer's blend. The projection is Tri-Planar from construction and neither stored nor
// shown. Stored as "EfBase", "EfSCRT" (26 fields), "GradMap", "ScrtcSrf", "GrungSrf".
#pragma once

#include <memory>

#include "cpr/sampler.h"
#include "effects/effect3d.h"
#include "effects/gradientmap.h"
#include "layers/inputmapprocessor.h"
#include "layers/layershaderlibrary.h"
#include "material/materialsurface.h"

namespace orvo {

class Control;
class TextureBox;

class EffectScratchGenerator : public Effect3D {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kGeneratorShader = "data/shader/paint/layer/effectscratchgenerator.frag";
  static constexpr const char* kPostProcessorShader = "data/shader/paint/layer/effectpostprocessor.frag";
  static constexpr int kPatternChannel = 5;
  static constexpr int32_t kPatternOff = 15;
  // The six blend modes the scratch and grunge lists offer, in list order.
  static const int32_t kListModes[6];

  EffectScratchGenerator();
  ~EffectScratchGenerator() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void setGradientGray(int p_channel, bool p_gray) override;
  bool usesPositionalData() const override { return true; }
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("SCRT"); }
  std::string displayName() const override { return "Scratch"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override;
  void collectTextures(std::vector<SmartReference<Resource>>& r_list) const override;
  void collectMaterials(std::vector<SmartReference<Resource>>& r_list) const override;
  void reportMemory(ProjectMemoryReport& r_report) const override;
  void storeToStasis() override;

  // Every plain default back (not the enable and tri-planar flags), the gradients and the
  // projector's settings; with a button the previews refresh and the project is marked dirty.
  void resetDefaults(Control* p_sender);
  // The list position of a mode code (-1 for a code the lists do not offer).
  static int32_t listPosition(int32_t p_mode);
  // Blend-list changes: the position's code becomes the mode (a position outside the list
  // changes nothing).
  void onScratchBlendModeChanged(int32_t p_position);
  void onGrungeBlendModeChanged(int32_t p_position);
  // A texture field's texture or enable changed.
  void onScratchMapChanged(TextureBox* p_box);
  void onGrungeMapChanged(TextureBox* p_box);

  // The pattern matrix S(scale) T(0.5) Rz(degrees) T(-0.5), column-major as the shader takes it.
  static void patternMatrix(float p_scale, float p_degrees, float r_matrix[16]);
  // The processor's sample margin in pixels for an output of that size.
  int32_t sampleMargin(int32_t p_width, int32_t p_height) const;
  // The textures the passes sample (none when the surface holds none).
  TextureResource* scratchTexture() const;
  TextureResource* grungeTexture() const;

  bool invert = false;
  float intensity = 1.0f;
  float contrast = 1.0f;
  float sharpness = 0.0f;
  int32_t scratchMode = 2;
  int32_t mScratchModeSelection = 1;
  bool scratchInvert = false;
  bool scratchEnabled = true;
  float scratchIntensity = 1.0f;
  float scratchContrast = 1.0f;
  float scratchScale = 1.0f;
  float scratchRotation = 0.0f;
  int32_t grungeMode = 5;
  int32_t mGrungeModeSelection = 2;
  bool grungeInvert = false;
  bool grungeEnabled = true;
  float grungeIntensity = 1.0f;
  float grungeContrast = 1.0f;
  float grungeScale = 1.0f;
  float grungeRotation = 0.0f;
  int32_t occlusionMode = 5;
  float occlusionIntensity = 1.0f;
  float occlusionContrast = 1.0f;
  float edgeIntensity = 1.0f;
  float edgeThickness = 0.0f;
  float edgeContrast = 1.3f;
  bool triPlanarGrunge = true;
  bool triPlanarScratch = true;
  MaterialSurface scratchSurface;
  MaterialSurface grungeSurface;
  GradientMap gradients;
  int32_t textureRevision = 0;
  InputMapProcessor processor;

 private:
  LayerShaderLibrary m_generator;
  // Pass A over the project's meshes (a tri-planar pattern on a project with linked meshes).
  LayerShaderLibrary m_generatorMeshes;
  LayerShaderLibrary m_postProcessor;
  // Slots the texture fields write into; the surfaces take them on a change.
  SmartReference<TextureResource> m_scratchSlot, m_grungeSlot;
  InputMapProcessor m_occlusionInput, m_curvatureInput;
  // The patterns' samplers: each bound texture's own settings without anisotropy.
  std::shared_ptr<cpr::Sampler> m_scratchSampler, m_grungeSampler;
};

}  // namespace orvo
