// The light passes: complete, diffuse, specular and indirect lighting, path traced per texel.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "bake/bakerpassraycast.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "render/postrender.h"
#include "render/scenerenderoptions.h"
#include "renderer/scenerender.h"

namespace orvo {

class DenoiseBackend;
class MaterialResource;
struct SubMeshDrawItem;

// Each texel's hit on the sources (the raycast base) becomes a primary hit of the scene
// renderer's path tracer (bakeLight writes it into the renderer's bake hit buffers), which
// lights it with the scene's lights and sky over many accumulated frames; the accumulation is
// tone-mapped with the pass's exposure into the map, and the finished map is denoised on the
// CPU. With ignoreGroups, consecutive groups not excluded from it share one accumulation, lit
// by the sources of all such groups. The diffuse and specular maps render with edited copies
// of the sources' materials, which exist only during one render.
class BakerPassLight : public BakerPassRaycast {
 public:
  ~BakerPassLight() override;
  void storedFields(std::vector<StoredField>& r_fields) override;
  // Colour target 0 only, to (0, 0, 0, 0).
  void clearOutput() override;
  void finishBake(BakeContext& r_context) override;
  // The denoise of the finished map.
  void finishOutput(BakeContext& r_context) override;
  bool buildIntersectionScene(RaycastCallContext& r_call) override;
  void addIntersectionDefines(ShaderDefines& r_defines) override;
  void setIntersectionParams(RaycastCallContext& r_call) override;
  void endIntersection(RaycastCallContext& r_call) override;
  // The raycast bake, failing when a render's material copies could not be made.
  bool bake(BakeContext& r_context) override;
  bool skipsStencilFill() override { return true; }
  // The hits name their sub-mesh, whose lighting-scene number the index translation holds.
  bool drawsPerSourceItem() override { return true; }

  // Whether group p_index (with sources and destinations; groups without are skipped) adds
  // its hits to the accumulation of the group before, and whether the lighting is rendered
  // after it: with p_ignoreGroups, consecutive groups not excluded from it share one.
  static bool continuesAccumulation(const BakeGroupInput* p_groups, uint32_t p_count, uint32_t p_index,
                                    bool p_ignoreGroups);
  static bool endsAccumulation(const BakeGroupInput* p_groups, uint32_t p_count, uint32_t p_index,
                               bool p_ignoreGroups);
  // The lighting-scene numbers of the intersection step's sub-meshes in its order; one missing
  // from the lighting scene is logged and gets 0xFFFFFFFF (its texels stay empty), so that the
  // numbers after it stay in place.
  std::vector<uint32_t> translateSourceItems(const std::vector<SubMeshDrawItem*>& p_items) const;
  // Accumulated frames at a supersampling level: samples / 4^level, at least 4.
  static uint32_t framesAt(uint32_t p_samples, int32_t p_level);
  // The view mode of the map's render.
  uint32_t viewMode() const;
  // The render options of a frame of p_width x p_height at the supersampling level.
  SceneRenderOptions renderOptions(uint32_t p_width, uint32_t p_height, int32_t p_level) const;
  // The edited copy of a material for this map (null when its text cannot be read again).
  SmartReference<MaterialResource> editedMaterialCopy(const MaterialResource& p_material) const;
  // Gives every sub-mesh of the lighting scene its edited copy; r_saved keeps each one's own
  // material. False (every material given back) when a copy cannot be made.
  bool swapMaterials(TraceableSceneView& r_scene, std::vector<std::pair<SubMeshDrawItem*,
                     SmartReference<MaterialResource>>>& r_saved) const;
  static void restoreMaterials(std::vector<std::pair<SubMeshDrawItem*, SmartReference<MaterialResource>>>& r_saved);

  int32_t lightMode = 4;  // 0 complete, 1 diffuse, 2 specular, 3 indirect
  int32_t bounces = 4;
  int16_t indirectComponent = 0;  // 0 full, 1 diffuse, 2 specular
  bool useMaterials = true;       // not stored
  bool ignoreGroups = true;
  float denoiseStrength = 1.0f;
  float exposure = 1.0f;
  uint32_t samples = 256;
  // Position of each source sub-mesh in the lighting scene.
  std::map<const SubMeshDrawItem*, uint32_t> lightingSceneIndex;

 protected:
  BakerPassLight(int32_t p_mode, const char* p_displayName, const char* p_settingsKey, const char* p_longId,
                 const char* p_shortCode);

 private:
  // Every source mesh of the groups lit together with the group (all groups not excluded
  // when ignoring groups, else the group's own), as the trace scene; with p_number the
  // lighting-scene numbers are taken anew.
  bool buildLightingScene(RaycastCallContext& r_call, bool p_ignoreGroups, bool p_number);
  void renderLighting(RaycastCallContext& r_call);
  void releaseRenderers();

  SmartReference<SceneRender> m_sceneRender;
  SmartReference<PostRender> m_postRender;
  std::shared_ptr<DenoiseBackend> m_denoiser;
  cpr::Output m_renderOutput;
  cpr::Buffer m_indexTranslation;
  cpr::Buffer* m_hitBuffers[3] = {nullptr, nullptr, nullptr};
  cpr::BlendState m_blendState;
  uint32_t m_width = 0, m_height = 0;
  bool m_failed = false;  // the edited material copies could not be made
};

class BakerPassLightFull : public BakerPassLight {
 public:
  BakerPassLightFull();
};
class BakerPassLightDiffuse : public BakerPassLight {
 public:
  BakerPassLightDiffuse();
};
class BakerPassLightSpecular : public BakerPassLight {
 public:
  BakerPassLightSpecular();
};
class BakerPassLightIndirect : public BakerPassLight {
 public:
  BakerPassLightIndirect();
};

}  // namespace orvo
