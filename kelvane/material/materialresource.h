// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MaterialResource: the material asset ("MATL"), sixteen subroutine slots and the shaders of
// its fifteen render passes.
//
//   fromString / setSubroutine ──> compileShaders(mask): requirements merged, then per pass p:
//       defines gathered from slot 15 down to 0 (addShaderSources), wanted = mask | enabled
//       passes, excluded = disabled passes; a wanted, not excluded pass keeps its defines and
//       gets its shader from getShaderResource on first use (compiled in the background, shared
//       by identical requests), so a pass nothing draws costs nothing; the prepass and the
//       lighting pass, which draw every shown mesh, start together
//   draw ──> getShaderVariant(pass, context, permutation): the pass shader, or with a
//       permutation only its variant for the permutation's key, its compile waited for, made
//       current, then every subroutine binds its uniforms, slot 0 up to 15
//
// Pass files: passes 0-6, 8, 13, 14 use "mat.vert" + "mat.frag"; 7 "mat.vert" + "matpaint.frag"
// (compute "matpaint.frag" alone when the defines hold "LAYER_COMPUTE"); 9 compute
// "matDeform.comp"; 10 and 12 compute "mat.comp"; 11 "mat.vert" + "mat.comp" as its fragment
// stage. Passes 10-12 get the ray-tracing defines and "ORVO_RAYTRACING".
//
// Every compileShaders call rebuilds every pass, so a pass asked for only by an earlier call's
// mask is dropped. Changing a field value never recompiles: subroutines read their variables
// when they bind.
//
// Does not: build the editor panel (the GUI's, through material/materialgui.h) or apply
// animation (the animator does).
// Main thread only; compiles and texture loads run as background jobs.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/smartreference.h"
#include "material/materialsubroutine.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"

namespace cpr {
class Shader;
}

namespace orvo {

class AutoWindow;
class MaterialAnimator;
class MaterialGroup;
class SceneRenderContext;
class ShaderPermutation;

// The define naming each render pass ("MATERIAL_PASS_PREPASS" ... ); null outside 0 to 14.
const char* materialPassName(uint32_t p_pass);

class MaterialResource : public Resource {
 public:
  MaterialResource();
  ~MaterialResource() override;

  uint32_t typeCode() const override { return RESOURCE_MATERIAL; }

  // The slot's subroutine; null for an empty slot or one outside 0 to 15.
  SmartReference<MaterialSubroutine> getSubroutine(int32_t p_slot) const;
  // Puts a new subroutine of the label into the slot (null label, "", "None" or an unknown
  // label empty it), carrying the old one's values over; r_changed tells whether the slot now
  // holds another object. With p_recompile a change compiles with mask 0.
  void setSubroutine(const char* p_label, int32_t p_slot, bool& r_changed, bool p_recompile);
  // Puts an existing subroutine (made for this material and slot) into the slot, replacing
  // what was there; the animator's properties are bound again. No recompile.
  void placeSubroutine(int32_t p_slot, SmartReference<MaterialSubroutine> p_subroutine);

  // Recomputes the merged requirements and every pass shader (see above).
  void compileShaders(uint32_t p_passMask, bool p_forceRecompile);
  // Makes the pass's shader (or its variant) current and binds every subroutine's uniforms;
  // false when there is no usable shader (the caller skips the draw). A shader that does not
  // compile (a custom shader being edited) is reported once as an error, and the pass draws
  // with the last shader of the same pass and permutation that worked, if any.
  bool getShaderVariant(uint32_t p_pass, SceneRenderContext& p_context, const ShaderPermutation* p_permutation);
  // After a draw of the pass: afterDraw of every subroutine, slots 0 to 15.
  void afterDraw(uint32_t p_pass);
  // The GPU shader of the lowest compiled pass, its compile finished; null when none is usable.
  cpr::Shader* firstPassShader();
  // False while a pass shader is still compiling.
  bool isReady() const;
  // The largest width and height among the textures of all texture fields; false when none.
  bool getMaxTextureSize(uint32_t& r_width, uint32_t& r_height) const;
  // FNV-1 over each present subroutine's hash (eight bytes, least significant first), slots 0
  // to 15. 0xcbf29ce484222325 for an empty material.
  uint64_t computeHash() const;
  // Leaves the old group and joins the new one (null: none).
  void setMaterialGroup(MaterialGroup* p_group);

  // The material text (materialtext.cpp).
  std::string toString() const;
  bool fromString(const char* p_text);
  // The slot of a slot name of material text: identifiers, display names, then older names.
  static bool findSlotByName(const std::string& p_name, int32_t& r_slot);

  // The material editor panel: the merge slot's "Texture" drawer, then a drawer per slot 0 to 14
  // with its choice list (built by the GUI hook; nothing without one).
  void placeGUI(AutoWindow& r_window);
  // Remembers the slot's drawer as open (or closed) for every material's panel and, with p_open,
  // opens this material's drawer.
  void openSlotDrawer(int32_t p_slot, bool p_open);
  // The panel records of the most recent panel built (an object of the GUI's), or null.
  SmartReferenceObject* panelState() const { return m_panel.get(); }
  void setPanelState(SmartReference<SmartReferenceObject> p_state) { m_panel = std::move(p_state); }

  int32_t getDrawOrder() const { return m_drawOrder; }
  int32_t getDrawFlags() const { return m_drawFlags; }
  int32_t getTraceFlags() const { return m_traceFlags; }
  // The ray tracer's view: the transparency subroutine's mode (0 without one), whether the
  // transmission subroutine scatters in the volume, and the OR of every subroutine's trace
  // feature bits.
  int32_t traceTransparencyMode() const;
  bool scattersInVolume() const;
  uint32_t traceFeatureFlags() const;
  MaterialGroup* getMaterialGroup() const { return m_group.get(); }
  // The animator of the material's animated fields, made with the material.
  MaterialAnimator* getAnimator() const { return m_animator.get(); }

  // Whether the pass has a shader, made or still to be made on first use; never builds it.
  bool hasPass(uint32_t p_pass) const;
  // The shader of a pass, made on the first call (null when the pass is not compiled or its
  // stage files cannot be read), and its number of variants. The prepass and the lighting pass
  // are made together: the first call for the lighting pass also starts the prepass's compile,
  // the first for the prepass the lighting variant of a plain frame (no indirect lighting,
  // screen occlusion or shadow-mask lights), which lit meshes draw with instead of the pass's
  // own shader.
  ShaderResource* passShader(uint32_t p_pass) const;
  // Starts the compiles of the prepass and of the plain frame's lighting variant, what a shown
  // mesh draws with, before anything asks for them.
  void startCompiling();
  size_t variantCount(uint32_t p_pass) const;
  // The define set pass p_pass is built from, files and flags applied: what compileShaders
  // gathers for it (tools and tests).
  ShaderDefines gatherPassDefines(uint32_t p_pass) const;
  // The six stage files of a pass for these defines.
  static void passFiles(uint32_t p_pass, const ShaderDefines& p_defines, std::string (&r_files)[SHADER_STAGE_COUNT]);

 private:
  // The defines of the subroutines, slots 15 down to 0; wanted and excluded passes.
  ShaderDefines collectDefines(uint32_t p_pass, uint16_t* r_wanted, uint16_t* r_excluded) const;
  SmartReference<ShaderResource> buildPassShader(uint32_t p_pass, ShaderDefines p_defines) const;
  // Builds the shader of a pass still waiting for its first use; nothing otherwise.
  void buildPendingPass(uint32_t p_pass) const;
  // The pass's variant for the permutation's key, made (and its compile started) on the first
  // call; null when it cannot be built.
  ShaderResource* variantShader(uint32_t p_pass, const ShaderPermutation& p_permutation) const;
  // p_shader once its compile is done when it works (remembered as the last that worked for
  // the pass and key), else that last one (null when there is none), the failure reported.
  ShaderResource* workingShader(uint32_t p_pass, const uint64_t* p_variantKey, ShaderResource* p_shader) const;
  void reportFailedShader(uint32_t p_pass, bool p_keepsLastWorking) const;

  // Passes compileShaders asked for whose shader is made on first use, from these defines.
  mutable SmartReference<ShaderResource> m_passShaders[MATERIAL_PASS_COUNT];
  mutable ShaderDefines m_pendingDefines[MATERIAL_PASS_COUNT];
  mutable uint16_t m_pendingPasses = 0;
  mutable std::map<uint64_t, SmartReference<ShaderResource>> m_variantShaders[MATERIAL_PASS_COUNT];
  // The last shaders that compiled, per pass and per variant key; kept across compileShaders, so
  // that a change that does not compile leaves the look the material had.
  mutable SmartReference<ShaderResource> m_workingPassShaders[MATERIAL_PASS_COUNT];
  mutable std::map<uint64_t, SmartReference<ShaderResource>> m_workingVariantShaders[MATERIAL_PASS_COUNT];
  // A shader that failed was reported since the last compileShaders: one error per change.
  mutable bool m_failureReported = false;
  SmartReference<MaterialSubroutine> m_subroutines[MATERIAL_SLOT_COUNT];
  int32_t m_drawOrder = 0;
  int32_t m_drawFlags = 0;
  int32_t m_traceFlags = 0;
  SmartReference<MaterialGroup> m_group;
  SmartReference<MaterialAnimator> m_animator;
  SmartReference<SmartReferenceObject> m_panel;
};

}  // namespace orvo
