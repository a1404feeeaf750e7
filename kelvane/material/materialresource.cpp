// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialresource.h"

#include <algorithm>

#include "core/log.h"
#include "material/materialanimator.h"
#include "material/materialevents.h"
#include "material/materialgui.h"
#include "material/matfieldtexture.h"
#include "material/raytracingservices.h"
#include "material/srcustom.h"
#include "render/passpermutations.h"
#include "render/scenerendercontext.h"
#include "render/shaderpermutation.h"
#include "material/subroutineslots.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// Holds a material as a table of subroutine slots and turns them into shader programs, one for
// each pass in use plus variants keyed by permutation. compileShaders only decides which passes
// are wanted and stores their defines; a program is requested when its pass is first needed.
// getShaderVariant then waits for the program, falls back to the last one that worked, binds it
// and lets the subroutines set their uniforms. Programs already requested do not follow a change
// of slots until compileShaders runs again.
const char* const kPassNames[MATERIAL_PASS_COUNT] = {
    "MATERIAL_PASS_PREPASS",        "MATERIAL_PASS_PREPASS_RT",     "MATERIAL_PASS_PREPASS_RTAO",
    "MATERIAL_PASS_LIGHT",          "MATERIAL_PASS_WIREFRAME",      "MATERIAL_PASS_SHADOWMAP",
    "MATERIAL_PASS_EXPORT",         "MATERIAL_PASS_PAINT",          "MATERIAL_PASS_SCATTER",
    "MATERIAL_PASS_DEFORM",         "MATERIAL_PASS_RT_PRIMARYHIT",  "MATERIAL_PASS_RT_PRIMARYHIT_RASTER",
    "MATERIAL_PASS_RT_SECONDARYHIT", "MATERIAL_PASS_COMPONENTVIEW", "MATERIAL_PASS_RENDERTOTEXTURE"};

constexpr const char* kVertex = "data/shader/mat/mat.vert";
constexpr const char* kFragment = "data/shader/mat/mat.frag";
constexpr const char* kPaint = "data/shader/mat/matpaint.frag";
constexpr const char* kDeform = "data/shader/mat/matDeform.comp";
constexpr const char* kTrace = "data/shader/mat/mat.comp";

bool hasDefine(const ShaderDefines& p_defines, const char* p_name) {
  return std::any_of(p_defines.defines.begin(), p_defines.defines.end(),
                     [p_name](const ShaderDefine& p_define) { return p_define.name == p_name; });
}

// Passes 10 and 12 run as compute and 11 is rasterised, but all three take the ray-tracing
// defines.
bool isTracePass(uint32_t p_pass) { return p_pass >= 10 && p_pass <= 12; }

// These two, like the pass numbers written out in the switches below, are positions in kPassNames
// and must move with it.
constexpr uint32_t kPrepassPass = 0;
constexpr uint32_t kLightingPass = 3;

// The lit pass of a frame without indirect lighting, screen occlusion or shadow-mask lights (a
// material preview, a plain view): the variant a shown mesh is most likely lit with first.
SPLighting plainFrameLighting() {
  SPLighting lighting(false);
  lighting.withoutOcclusion = true;
  lighting.withoutShadowMasks = true;
  return lighting;
}

}  // namespace

const char* materialPassName(uint32_t p_pass) { return p_pass < MATERIAL_PASS_COUNT ? kPassNames[p_pass] : nullptr; }

// The animator gets a plain pointer back to this material, which the destructor clears.
MaterialResource::MaterialResource() : m_animator(makeReference<MaterialAnimator>(this)) {}

MaterialResource::~MaterialResource() {
  m_panel = nullptr;
  // Leaves the group first, so that its member list does not keep a pointer to a destroyed
  // material.
  if (m_group) m_group->removeMember(this);
  m_group = nullptr;
  for (auto& subroutine : m_subroutines) subroutine = nullptr;
  for (auto& variants : m_variantShaders) variants.clear();
  for (auto& shader : m_passShaders) shader = nullptr;
  // The animator is reference counted and can outlive the material, so its back pointer is cleared
  // before the reference is dropped.
  if (m_animator) m_animator->material = nullptr;
  m_animator = nullptr;
}

SmartReference<MaterialSubroutine> MaterialResource::getSubroutine(int32_t p_slot) const {
  if (p_slot < 0 || p_slot >= int32_t(MATERIAL_SLOT_COUNT)) return nullptr;
  return m_subroutines[p_slot];
}

void MaterialResource::setSubroutine(const char* p_label, int32_t p_slot, bool& r_changed, bool p_recompile) {
  r_changed = false;
  if (p_slot < 0 || p_slot >= int32_t(MATERIAL_SLOT_COUNT)) return;
  SubroutinePlacement placement{this, p_slot};
  SmartReference<MaterialSubroutine> created = createSubroutineBySlot(placement, p_label);
  SmartReference<MaterialSubroutine> previous = m_subroutines[p_slot];
  // Copied before the old subroutine is replaced, so that values the user has set carry over to
  // the new one.
  if (created && previous) created->copyFieldsFrom(*previous);
  m_subroutines[p_slot] = created;
  // Compares objects, not labels: a newly created subroutine counts as a change, while an empty
  // slot that stays empty does not.
  r_changed = created.get() != previous.get();
  if (!r_changed) return;
  // The old subroutine's fields have left the material, so the animator has to link to those now
  // in the slots.
  m_animator->reLinkProperties();
  // A mask of 0 asks for no extra passes; the subroutines' own enabled passes decide.
  if (p_recompile) compileShaders(0, false);
}

// Unlike setSubroutine, this copies no fields and starts no recompile, so the caller has to run
// compileShaders once its slots are filled.
void MaterialResource::placeSubroutine(int32_t p_slot, SmartReference<MaterialSubroutine> p_subroutine) {
  if (p_slot < 0 || p_slot >= int32_t(MATERIAL_SLOT_COUNT)) return;
  if (m_subroutines[p_slot].get() == p_subroutine.get()) return;
  m_subroutines[p_slot] = std::move(p_subroutine);
  m_animator->reLinkProperties();
}

// Goes from the last slot to the first, so later slots add their sources ahead of earlier ones.
// The two masks are optional and are only added to, so the caller sets their starting values.
ShaderDefines MaterialResource::collectDefines(uint32_t p_pass, uint16_t* r_wanted, uint16_t* r_excluded) const {
  ShaderDefines defines;
  for (int32_t slot = int32_t(MATERIAL_SLOT_COUNT) - 1; slot >= 0; --slot) {
    MaterialSubroutine* subroutine = m_subroutines[slot].get();
    if (!subroutine) continue;
    subroutine->addShaderSources(p_pass, defines);
    if (r_wanted) *r_wanted |= subroutine->enabledPasses();
    if (r_excluded) *r_excluded |= subroutine->disabledPasses();
  }
  return defines;
}

// Stage 0 takes the vertex file, 4 the fragment file and 5 the compute file; the other stages stay
// empty. p_defines matters only to the paint pass.
void MaterialResource::passFiles(uint32_t p_pass, const ShaderDefines& p_defines,
                                 std::string (&r_files)[SHADER_STAGE_COUNT]) {
  for (std::string& file : r_files) file.clear();
  switch (p_pass) {
    case 7:
      // The same paint file serves as compute or fragment stage. applyPassTable tests the same
      // define to set the compute flag, so the two conditions must stay alike.
      if (hasDefine(p_defines, "LAYER_COMPUTE")) {
        r_files[5] = kPaint;
      } else {
        r_files[0] = kVertex;
        r_files[4] = kPaint;
      }
      break;
    case 9:
      r_files[5] = kDeform;
      break;
    case 10:
    case 12:
      r_files[5] = kTrace;
      break;
    case 11:
      r_files[0] = kVertex;
      // The trace code runs here as a fragment shader over rasterised geometry, which is why
      // applyPassTable leaves the compute flag off for this pass.
      r_files[4] = kTrace;
      break;
    default:
      r_files[0] = kVertex;
      r_files[4] = kFragment;
      break;
  }
}

namespace {
// The pass table's additions: the ray-tracing defines and the compute flag.
void applyPassTable(uint32_t p_pass, ShaderDefines& r_defines) {
  if (isTracePass(p_pass)) {
    addRayTracingDefines(r_defines);
    r_defines.addDefine({"ORVO_RAYTRACING", "", ""});
  }
  if (p_pass == 10 || p_pass == 12 || (p_pass == 7 && hasDefine(r_defines, "LAYER_COMPUTE")))
    r_defines.fragmentGroupsForCompute = true;
}
}  // namespace

ShaderDefines MaterialResource::gatherPassDefines(uint32_t p_pass) const {
  ShaderDefines defines = collectDefines(p_pass, nullptr, nullptr);
  applyPassTable(p_pass, defines);
  return defines;
}

// Expects defines as collectDefines gives them, with a permutation's added if there is one. The
// pass table goes in here, before passFiles reads the defines, so callers must not apply it
// themselves.
SmartReference<ShaderResource> MaterialResource::buildPassShader(uint32_t p_pass, ShaderDefines p_defines) const {
  applyPassTable(p_pass, p_defines);
  std::string files[SHADER_STAGE_COUNT];
  passFiles(p_pass, p_defines, files);
  return getShaderResource(files, p_defines);
}

int32_t MaterialResource::traceTransparencyMode() const {
  const MaterialSubroutine* transparency = m_subroutines[13].get();
  return transparency ? transparency->traceTransparencyMode() : 0;
}

bool MaterialResource::scattersInVolume() const {
  const MaterialSubroutine* transmission = m_subroutines[4].get();
  return transmission && transmission->scattersInVolume();
}

uint32_t MaterialResource::traceFeatureFlags() const {
  uint32_t flags = 0;
  for (const SmartReference<MaterialSubroutine>& subroutine : m_subroutines)
    if (subroutine) flags |= subroutine->traceFeatureFlags();
  return flags;
}

void MaterialResource::compileShaders(uint32_t p_passMask, bool p_forceRecompile) {
  // Rebuilt from nothing, so flags of a subroutine that has left its slot do not linger. The draw
  // order is the highest of any slot, and the flags are the union.
  m_drawOrder = m_drawFlags = m_traceFlags = 0;
  for (int32_t slot = int32_t(MATERIAL_SLOT_COUNT) - 1; slot >= 0; --slot) {
    const MaterialSubroutine* subroutine = m_subroutines[slot].get();
    if (!subroutine) continue;
    m_drawOrder = std::max(m_drawOrder, subroutine->getDrawOrder());
    m_drawFlags |= subroutine->getDrawFlags();
    m_traceFlags |= subroutine->getTraceFlags();
  }
  m_pendingPasses = 0;
  // Lets a failure be logged again, once for each call of compileShaders.
  m_failureReported = false;
  for (uint32_t pass = 0; pass < MATERIAL_PASS_COUNT; ++pass) {
    // Only the current programs are dropped. The last working ones are kept apart and stay, so
    // workingShader can still draw with them if the new ones fail.
    m_variantShaders[pass].clear();
    m_pendingDefines[pass] = ShaderDefines();
    uint16_t wanted = uint16_t(p_passMask);
    uint16_t excluded = 0;
    ShaderDefines defines = collectDefines(pass, &wanted, &excluded);
    // Exclusion wins: if subroutines enable passes 0 and 3 (mask 0x9) and one disables pass 3
    // (0x8), only pass 0 is built.
    const bool build = (wanted & (1u << pass)) && !(excluded & (1u << pass));
    // A forced recompile takes the program out of the shared cache, so its next request
    // compiles it again from the files.
    if (build && p_forceRecompile && m_passShaders[pass]) releaseResource(m_passShaders[pass].get());
    m_passShaders[pass] = nullptr;
    if (build) {
      // Stored rather than built, so a pass that is never drawn costs no compile.
      m_pendingDefines[pass] = std::move(defines);
      m_pendingPasses |= uint16_t(1u << pass);
    }
  }
}

// A pending pass counts, although its program has not been requested yet.
bool MaterialResource::hasPass(uint32_t p_pass) const {
  return p_pass < MATERIAL_PASS_COUNT && (m_passShaders[p_pass] || (m_pendingPasses & (1u << p_pass)));
}

bool MaterialResource::getShaderVariant(uint32_t p_pass, SceneRenderContext& p_context,
                                        const ShaderPermutation* p_permutation) {
  if (p_pass >= MATERIAL_PASS_COUNT) return false;
  // A pass drawn through a permutation never draws with its plain program: only the variant is
  // made (the lighting pass still starts the prepass beside it).
  if (p_permutation && p_pass == kLightingPass && hasPass(kLightingPass)) buildPendingPass(kPrepassPass);
  ShaderResource* shader = p_permutation ? variantShader(p_pass, *p_permutation) : passShader(p_pass);
  if (!shader) return false;
  const uint64_t key = p_permutation ? p_permutation->getKey() : 0;
  // The key is passed only for a variant, so a variant falls back to its own last working program
  // and never to the plain one.
  shader = workingShader(p_pass, p_permutation ? &key : nullptr, shader);
  if (!shader) return false;
  cpr::Render::setShader(&shader->shader());
  // Runs after setShader, so the uniforms go to the program just bound.
  for (auto& subroutine : m_subroutines)
    if (subroutine) subroutine->bindUniforms(p_pass, p_context);
  return true;
}

void MaterialResource::afterDraw(uint32_t p_pass) {
  if (!hasPass(p_pass)) return;
  for (auto& subroutine : m_subroutines)
    if (subroutine) subroutine->afterDraw(p_pass);
}

cpr::Shader* MaterialResource::firstPassShader() {
  for (uint32_t pass = 0; pass < MATERIAL_PASS_COUNT; ++pass) {
    ShaderResource* shader = hasPass(pass) ? passShader(pass) : nullptr;
    if (!shader) continue;
    shader = workingShader(pass, nullptr, shader);
    // The first pass that yields a program settles the answer: if it fails and has no earlier
    // working one, the result is null and later passes are not tried.
    return shader ? &shader->shader() : nullptr;
  }
  return nullptr;
}

// Looks only at plain pass programs already requested; pending passes and variants do not hold it
// back.
bool MaterialResource::isReady() const {
  for (const auto& shader : m_passShaders)
    if (shader && !shader->isCompileDone()) return false;
  return true;
}

bool MaterialResource::getMaxTextureSize(uint32_t& r_width, uint32_t& r_height) const {
  bool found = false;
  r_width = r_height = 0;
  for (const auto& subroutine : m_subroutines) {
    if (!subroutine) continue;
    for (const auto& field : subroutine->fields()) {
      if (field->getTypeCode() != MATFIELD_TEXTURE) continue;
      const TextureResource* texture = static_cast<const MatFieldTexture&>(*field).box().texture();
      if (!texture) continue;
      // Width and height are maximised separately, so textures of 2048x512 and 1024x1024 give
      // 2048x1024, a size neither has.
      r_width = std::max<uint32_t>(r_width, texture->desc().width);
      r_height = std::max<uint32_t>(r_height, texture->desc().height);
      found = true;
    }
  }
  return found;
}

uint64_t MaterialResource::computeHash() const {
  uint64_t hash = FNV1_OFFSET;
  for (const auto& subroutine : m_subroutines) {
    if (!subroutine) continue;
    const uint64_t value = subroutine->computeHash();
    unsigned char bytes[8];
    // Bytes are taken lowest first by shifting, so the hash does not depend on the machine's byte
    // order.
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(value >> (8 * i));
    hash = fnv1(bytes, 8, hash);
  }
  return hash;
}

void MaterialResource::setMaterialGroup(MaterialGroup* p_group) {
  // Leaves the old group before joining the new one, so the material is never a member of both.
  // Passing null only leaves.
  if (m_group) m_group->removeMember(this);
  m_group = p_group;
  if (m_group) m_group->addMember(this);
}

ShaderResource* MaterialResource::passShader(uint32_t p_pass) const {
  if (p_pass >= MATERIAL_PASS_COUNT) return nullptr;
  // A frame that draws a mesh with one of the prepass and the lighting pass draws it with the
  // other one too: both compile from the first request on, side by side. The lighting pass is
  // drawn through its permutations, so the prepass starts the plain frame's lighting variant.
  if (p_pass == kPrepassPass && (m_pendingPasses & (1u << kPrepassPass)) && hasPass(kLightingPass))
    variantShader(kLightingPass, plainFrameLighting());
  if (p_pass == kLightingPass && (m_pendingPasses & (1u << kLightingPass))) buildPendingPass(kPrepassPass);
  // Neither buildPendingPass nor variantShader calls back into passShader, so the two passes
  // starting each other cannot loop.
  buildPendingPass(p_pass);
  return m_passShaders[p_pass].get();
}

// The map owns the program; the returned pointer holds until compileShaders clears the variants.
// p_pass must be in range, as it is not checked here.
ShaderResource* MaterialResource::variantShader(uint32_t p_pass, const ShaderPermutation& p_permutation) const {
  const uint64_t key = p_permutation.getKey();
  auto& variants = m_variantShaders[p_pass];
  auto it = variants.find(key);
  if (it != variants.end()) return it->second.get();
  // Collected afresh, because the defines stored for the pass are moved away once its plain
  // program is built.
  ShaderDefines defines = collectDefines(p_pass, nullptr, nullptr);
  p_permutation.addDefines(defines);
  SmartReference<ShaderResource> variant = buildPassShader(p_pass, std::move(defines));
  // Taken before the move below empties the reference.
  ShaderResource* shader = variant.get();
  // The variant is kept even when empty, so that a shader that cannot be built is not asked
  // for again at every draw.
  variants.emplace(key, std::move(variant));
  return shader;
}

// Waits for the compile to end, then returns p_shader if it is valid, else the last program that
// worked for the same pass and key, or null if none has. p_shader must not be null.
ShaderResource* MaterialResource::workingShader(uint32_t p_pass, const uint64_t* p_variantKey,
                                                ShaderResource* p_shader) const {
  SmartReference<ShaderResource>* working = &m_workingPassShaders[p_pass];
  if (p_variantKey) working = &m_workingVariantShaders[p_pass][*p_variantKey];
  if (p_shader->waitForShader() && p_shader->shader().valid(false)) {
    // Remembered by reference, so this program survives the next compileShaders and can stand in
    // if its successor fails.
    if (working->get() != p_shader) *working = p_shader;
    return p_shader;
  }
  reportFailedShader(p_pass, *working != nullptr);
  return working->get();
}

void MaterialResource::reportFailedShader(uint32_t p_pass, bool p_keepsLastWorking) const {
  // A broken material would otherwise log at every draw and for every pass; only the first failure
  // after a compileShaders is reported.
  if (m_failureReported) return;
  m_failureReported = true;
  const char* material = name() ? name() : "(unnamed)";
  const char* outcome = p_keepsLastWorking ? "the material keeps drawing with its last shader that compiled"
                                           : "meshes with this material are not drawn until it compiles";
  // Slot 14 is checked by type, so the message can name the custom shader's file when there is
  // one.
  const auto* custom = dynamic_cast<const SRCustom*>(m_subroutines[14].get());
  if (custom && !custom->shaderFile().empty())
    logError("Material \"%s\": the custom shader \"%s\" does not compile in pass %s (the compiler's "
             "messages above give its lines); %s",
             material, custom->getShaderPath().c_str(), kPassNames[p_pass], outcome);
  else
    logError("Material \"%s\": its shader does not compile in pass %s; %s", material, kPassNames[p_pass], outcome);
}

// Requests the programs a plain frame needs first, without waiting for them, so that they are
// under way before the first draw.
void MaterialResource::startCompiling() {
  buildPendingPass(kPrepassPass);
  if (hasPass(kLightingPass)) variantShader(kLightingPass, plainFrameLighting());
}

void MaterialResource::buildPendingPass(uint32_t p_pass) const {
  if (m_pendingPasses & (1u << p_pass)) {
    // The bit is cleared before the build, so each pass is requested once: one that gives no
    // program stays empty until the next compileShaders.
    m_pendingPasses &= uint16_t(~(1u << p_pass));
    m_passShaders[p_pass] = buildPassShader(p_pass, std::move(m_pendingDefines[p_pass]));
    // Puts the moved-from defines back into a known empty state.
    m_pendingDefines[p_pass] = ShaderDefines();
  }
}

// Includes variants kept as empty because they could not be built.
size_t MaterialResource::variantCount(uint32_t p_pass) const {
  return p_pass < MATERIAL_PASS_COUNT ? m_variantShaders[p_pass].size() : 0;
}

}  // namespace orvo

namespace orvo {

void MaterialResource::placeGUI(AutoWindow& r_window) {
  // An unset hook is skipped, since calling an empty std::function would throw; a program without
  // a GUI can thus call this freely.
  if (materialGuiHooks().placeMaterial) materialGuiHooks().placeMaterial(*this, r_window);
}

void MaterialResource::openSlotDrawer(int32_t p_slot, bool p_open) {
  if (materialGuiHooks().openSlotDrawer) materialGuiHooks().openSlotDrawer(*this, p_slot, p_open);
}

}  // namespace orvo
