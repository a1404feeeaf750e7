// The direction generator ("Direction", tag gDIR): how much the surface faces a chosen axis
// (Up-Down, Left-Right, Front-Back or a custom rotation), read from the project's object-space
// normal map (slot 3), else its tangent-space map (slot 2), through the input-map adjustments
// and the channel gradients. Stored as "EfBase", "gDIR" (the processor's fields, "dtype",
// "dir"), "GradMap".
#pragma once

#include "effects/effectgenerator.h"

namespace orvo {

class AutoWindow;

class EffectDirection : public EffectGenerator {
 public:
  static constexpr const char* kVertexShader3D = "data/shader/paint/layer/genbase3d.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectdirection.frag";
  static constexpr const char* kTypeNames[4] = {"Up-Down", "Left-Right", "Front-Back", "Custom"};

  EffectDirection();
  ~EffectDirection() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  bool usesPositionalData() const override { return true; }
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("gDIR"); }
  std::string displayName() const override { return "Direction"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  // The gradients' textures are parked in the project's stasis locker around undo.
  void restoreFromStasis() override;
  void storeToStasis() override;
  void bindPassInputs(LayerRenderPass& r_pass) override;
  bool supportsCompute() const override { return true; }
  cpr::Shader* getShader(const LayerRenderPass& p_pass) override;
  void bindUniforms(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, int p_channel) override;
  void preparePass(LayerRenderPass& r_pass) override;
  const char* blockName() const override { return "gDIR"; }
  void writeExtra(Serializer::WriteBlock& r_block) const override;
  void readExtra(Serializer::ReadBlock& r_block) override;

  // The rotation for the type: (0, 0, 0), (0, 0, 90), (90, 0, 0) or the custom rotation; any
  // other type leaves it. The type is stored.
  void applyDirectionType(int32_t p_type);
  // Processor defaults, Up-Down with zero rotations, black-to-white gradients and the
  // projection's defaults but for its mode; with refresh the previews and the panel follow.
  void resetDefaults(bool p_refresh);
  void refreshUI();
  // The direction tool over the custom rotation (with a project only): its target is live for
  // the custom type alone.
  void createDirectionTool();
  void onAxisChanged();
  // The Custom Direction fields' edit: the typed angles, each brought into [0, 360) (a
  // non-finite one 0), become the custom rotation, the undo step named "Change Direction" as the
  // direction tool names its edits.
  void customRotationTyped();
  // The axis the shader compares the normals with: the Y axis of I Ry(y) Rx(x) Rz(z), the
  // custom rotation for type 3, else the rotation.
  void directionVector(float r_direction[4]) const;
  // The normal map slot the effect reads: 3 when the object-space map has a texture, else 2
  // when the tangent-space one has, else -1.
  int32_t normalSlot() const;

  int32_t directionType = 0;
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  float customRotation[3] = {0.0f, 0.0f, 0.0f};
  // The viewport's direction tool over the custom rotation is requested by its code (ROT8); these
  // record that it was built and hold its target's two flags (locked, enabled), which the tool
  // reads as they change.
  bool directionTool = false;
  bool toolTargetFlags[2] = {false, false};
  // Set when collecting tools asked the editor to select the rotation tool.
  uint32_t requestedToolType = 0;

 private:
  SmartReference<AutoWindow> m_settingsWindow;
};

// The editor's hook asked to select a viewport tool by its code on its next update (set by the
// application; none in tools without viewports).
Function<void(uint32_t)>& effectToolSelectionHook();
// The editor's hook asked to rebuild the tool bar's list on its next update (set by the
// application; none in tools without viewports).
Function<void()>& effectToolListRefreshHook();

}  // namespace orvo
