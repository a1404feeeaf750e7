// The tiles procedural ("Tiles", tag TILE): rows of tiles separated by grout, with bevelled and
// rounded tile edges, a shadow along the grout, per-tile random tilt and depth, and per-channel
// tile, grout and shadow colours; Displacement and Bump colour the tiles' height through the
// channel gradient. One pass, projected through the effect's projector (UV at construction; the
// panel offers UV and Tri-Planar). Stored as "EfBase", "Ef3D", "EfTILE", then "GradMap".
#pragma once

#include "effects/effect3d.h"
#include "effects/gradientmap.h"
#include "layers/layershaderlibrary.h"

namespace orvo {

class Button;
class Control;

class EffectTiles : public Effect3D {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effecttiles.frag";
  // Stored colour arrays hold at most this many entries.
  static constexpr int32_t kMaxStoredChannels = 256;

  EffectTiles();
  ~EffectTiles() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void setGradientGray(int p_channel, bool p_gray) override;
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("TILE"); }
  std::string displayName() const override { return "Tiles"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override;
  void storeToStasis() override;
  bool supportsCompute() const override { return true; }

  void resetDefaults(Control* p_sender);
  // The scale uniform: the tile count (at least 1), x 0.5 (Tri-Planar) or x 0.25 (3D, Planar)
  // when the pass projects positionally.
  float passScale(int p_passMode) const;
  // The derived uniforms of the grout and bevel.
  struct Derived {
    float borderU = 0.0f, borderV = 0.0f, t = 1.0f, m = 0.0f;
    float bevelWidth = 0.0f, cornerRoundness = 0.0f, shadowLength = 0.0f;
  };
  Derived derived() const;

  float intensity = 1.0f;
  int32_t tileCount = 8;
  float tileOffset = 0.5f;
  float tileWidth = 2.0f;
  float tileHeight = 1.0f;
  float tileDepth = 0.5f;
  bool invert = false;
  float groutWidth = 0.1f;
  float groutX = 1.0f;
  float groutY = 1.0f;
  float groutDepth = 0.3f;
  float shadowDepth = 0.1f;
  float shadowWidth = 0.1f;
  float bevelWidth = 0.1f;
  float bevelRoundness = 0.0f;
  float bevelDepth = 1.0f;
  float cornerRoundness = 0.1f;
  float randomRotation = 0.0f;
  float rotationMax[3] = {5.0f, 5.0f, 5.0f};
  float blockRotation[3] = {0.0f, 0.0f, 0.0f};
  float randomScale = 0.0f;
  float randomDepth = 0.0f;
  int32_t seed = 0;
  vect tileColors[kEffectChannels];
  vect bevelColors[kEffectChannels];
  vect groutColors[kEffectChannels];
  vect shadowColors[kEffectChannels];
  GradientMap gradients;

  // Whether the panels' "Tiles" and "Grout" drawers are open, shared by every tiles effect.
  static bool tilesDrawerOpen;
  static bool groutDrawerOpen;

 private:
  LayerShaderLibrary m_shaders;
  LayerShaderLibrary m_meshShaders;  // the same passes drawn over the project's meshes
};

}  // namespace orvo
