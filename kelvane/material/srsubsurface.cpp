// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srsubsurface.h"

#include <algorithm>

#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "render/scenerendercontext.h"
#include "resource/skyboxresource.h"

namespace orvo {

namespace {

// Supplies shader groups and uniforms for light scattering beneath a surface, with a fuzz term on
// top. The shared base class handles the raster passes 0, 3, 6, 7 and 8 and sends the common
// values, while the two concrete classes add their own groups for the trace passes 10 to 12.
// Sources are gathered from the concrete class down to SRTransmission, whereas uniforms are bound
// from SRTransmission upwards. Scatter depth is kept in millimetres and converted with the scene's
// unit: trace passes receive it converted, raster passes receive it together with the scale.
bool isTracePass(uint32_t p_pass) { return p_pass >= 10 && p_pass <= 12; }

// The render options' toggle of the current lighting view (modes 20, 22 and 23 have one);
// 1 for any other mode.
float viewToggleWeight(const SceneRenderContext& p_context) {
  const SceneRenderOptions* options = p_context.options;
  // Without options there is no view to filter, so scattering counts in full.
  if (!options) return 1.0f;
  const int32_t mode = options->viewMode;
  if (mode != 20 && mode != 22 && mode != 23) return 1.0f;
  const LightingViewFlags* flags = options->componentView.flagsOf(mode);
  // Within the three modes, missing flags count as switched off, unlike the cases above, which
  // return 1.
  return flags && flags->scatter ? 1.0f : 0.0f;
}

}  // namespace

// Does not call addFields(), which relies on a hook of the derived class. During this constructor
// the derived part does not exist yet and the hook would not reach its override, so each concrete
// constructor makes the call.
SRTransmissionSubsurface::SRTransmissionSubsurface(const SubroutinePlacement& p_placement)
    : SRTransmission(p_placement, false) {
  m_white = loadDefault("data/texture/white.tga");
  m_black = loadDefault("data/texture/black.tga");
  // Bits 3 and 8 are set, the numbers of the pass that reads the scatter buffer and the pass that
  // gets the scatterSubsurface group.
  m_enabledPasses = 0x108;
}

SRTransmissionSubsurface::~SRTransmissionSubsurface() {
  m_black = nullptr;
  m_white = nullptr;
  m_fuzzMap = nullptr;
  m_scatterMap = nullptr;
}

// Must be called once, from the constructor of a concrete class. The order of the calls is the
// order in which the fields are added.
void SRTransmissionSubsurface::addFields() {
  MatFieldTexture* scatterMap =
      addTexture("Scatter Map", &m_scatterMap, "material_subsurface_scattermap", true, "1010", true);
  // Resets the depth to 1 mm when the texture is set, so an earlier depth does not carry over to
  // the new map. The name must match the field added next.
  scatterMap->setOnTextureSet([this]() { setFloatField("Scatter Depth (mm)", 1.0f); });
  addLaidOut(makeReference<MatFieldFloat>("Scatter Depth (mm)", &scatterDepth, "material_subsurface_scatterdepth", 0.0f,
                                          100.0f, 4.0f),
             "0010");
  addLaidOut(makeReference<MatFieldColor>("Scatter Color", scatterColor, "material_subsurface_scattercolor", 14), "1110");
  // The hook sits here so that a derived class's fields land between the scatter and the fuzz
  // fields.
  addExtraScatterFields();
  MatFieldTexture* fuzzMap = addTexture("Fuzz Map", &m_fuzzMap, "material_subsurface_fuzzmap", true, "1010", true);
  fuzzMap->setOnTextureSet([this]() { setFloatField("Fuzz", 1.0f); });
  addLaidOut(makeReference<MatFieldFloat>("Fuzz", &fuzz, "material_subsurface_fuzz", 0.0f, 1.0f, 1.0f), "0010");
  addLaidOut(makeReference<MatFieldColor>("Fuzz Color", fuzzColor, "material_subsurface_fuzzColor", 17), "1110");
  addLaidOut(makeReference<MatFieldBool>("Mask Fuzz with Gloss", &fuzzMaskWithGloss,
                                         "material_subsurface_fuzzMaskWithGloss"),
             "0000");
  addLaidOut(makeReference<MatFieldBool>("Use Translucency", &useTranslucency, "material_subsurface_useTranslucency"),
             "1010");
  addMaskFields();
}

void SRTransmissionSubsurface::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  auto add = [&r_defines](const char* p_group) { r_defines.groups.push_back({p_group, {}}); };
  switch (p_pass) {
    case 0: add("transmission/prepassSubsurface"); break;
    case 3:
      add("transmission/lightSubsurface");
      add("transmissivity/subsurfaceRaster");
      break;
    case 6: add("transmission/exportSubsurface"); break;
    case 7: add("transmission/paintSubsurface"); break;
    case 8: add("transmission/scatterSubsurface"); break;
    // Trace passes end up here as well; their groups were pushed by the concrete class before it
    // called this method.
    default: break;
  }
  SRTransmission::addShaderSources(p_pass, r_defines);
}

void SRTransmissionSubsurface::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRTransmission::bindUniforms(p_pass, p_context);
  // Passes 6 and 7 take the fuzz as typed, the others four times as strong: fuzz 0.5 with a white
  // colour gives 0.5 or 2.0.
  const float q = p_pass == 6 || p_pass == 7 ? 1.0f : 4.0f;
  const float scatterFuzz[4] = {q * fuzz * fuzzColor[0], q * fuzz * fuzzColor[1], q * fuzz * fuzzColor[2],
                                fuzzMaskWithGloss ? 1.0f : 0.0f};
  cpr::Render::setVec4Array("uScatterFuzz", scatterFuzz, 1);
  const TextureResource* fuzzTexture = either(m_fuzzMap, m_white);
  cpr::Render::setTexture("tScatterFuzzMap", gpuTexture(fuzzTexture));
  cpr::Render::setInt("uScatterFuzzMapGrayscale", grayscale(fuzzTexture));
  const TextureResource* scatterTexture = either(m_scatterMap, m_white);
  cpr::Render::setTexture("tScatterMap", gpuTexture(scatterTexture));
  cpr::Render::setInt("uScatterMapGrayscale", grayscale(scatterTexture));
  // Millimetres per scene unit.
  const float millimetres = float(metresPerUnit(p_context.sceneUnit) / 0.001);
  if (isTracePass(p_pass)) {
    // The view toggle applies only while pathIteration is 0 or 1; later iterations always scatter
    // in full.
    const float w = p_context.pathIteration <= 1 ? viewToggleWeight(p_context) : 1.0f;
    // Depth per colour channel in scene units. At one metre per unit the scale is 1000, so 4 mm
    // with a colour value of 0.5 becomes 0.002.
    const float depth[4] = {scatterDepth * scatterColor[0] / millimetres, scatterDepth * scatterColor[1] / millimetres,
                            scatterDepth * scatterColor[2] / millimetres, w};
    cpr::Render::setVec4Array("uScatterDepth", depth, 1);
    // uScatterDepth is a vec4 in trace passes and a single float in the raster passes below, so
    // the two paths must not run into each other.
    return;
  }
  // The same passes as in the switch of addShaderSources(); a pass added there needs its uniforms
  // let through here.
  if (p_pass != 0 && p_pass != 3 && p_pass != 6 && p_pass != 7 && p_pass != 8) return;
  // The same texture as tScatterFuzzMap above, bound under a second name for the raster passes.
  cpr::Render::setTexture("tFuzzMap", gpuTexture(fuzzTexture));
  // The depth stays in millimetres here, and uMillimeterScale further down lets the shader convert
  // it.
  const float color[4] = {scatterColor[0], scatterColor[1], scatterColor[2], scatterDepth};
  cpr::Render::setVec4Array("uScatterColor", color, 1);
  cpr::Render::setFloat("uScatterDepth", scatterDepth);
  const float translucency[4] = {scatterColor[0], scatterColor[1], scatterColor[2], useTranslucency ? 1.0f : 0.0f};
  cpr::Render::setVec4Array("uTranslucencyColor", translucency, 1);
  cpr::Render::setFloat("uTranslucencyDepth", 3.7f * scatterDepth);
  cpr::Render::setFloat("uTranslucencyScatter", 0.1f);
  cpr::Render::setFloat("uMillimeterScale", millimetres);
  // The near distance the frame's projection was made with, so that depth reads back as it was
  // written whatever near scale was typed.
  cpr::Render::setFloat("uNearPlane", p_context.options ? p_context.options->nearDistance() : 0.0f);
  if (p_pass == 8) {
    // Nine vec4 values, 36 floats, matching the count of 9 passed below.
    float sphere[36];
    skyRadianceSphere(p_context.sky.get(), sphere);
    cpr::Render::setVec4Array("uScatterLightSphere", sphere, 9);
    // Starts as identity so that a context without a sky still yields a valid matrix: its inverse
    // is the identity again.
    matrix skyToWorld = matrix::identity();
    if (p_context.sky) std::copy(p_context.sky->worldToSky, p_context.sky->worldToSky + 16, skyToWorld.m);
    // Inverts in place, turning world-to-sky into sky-to-world. The sky's matrix must be affine
    // and invertible for this.
    invertAffineMatrix(skyToWorld);
    float lightToView[16];
    // Joins sky-to-world with the current view matrix, so the camera's view must be on the stack
    // when pass 8 is bound.
    cpr::Mat::multiplyUnaligned(skyToWorld.m, cpr::Mat::getTop(cpr::Mat::VIEW), lightToView);
    cpr::Render::setMatrix("uLightToViewMatrix", lightToView);
    cpr::Render::setMatrix("uProjectionMatrix", cpr::Mat::getTop(cpr::Mat::PROJECTION));
    return;
  }
  if (p_pass == 3) {
    // With no scatter texture in the context the black one is bound, so the pass reads no
    // scattered light instead of whatever was bound before.
    const cpr::Texture* buffer = p_context.scatterTexture ? p_context.scatterTexture : gpuTexture(m_black.get());
    cpr::Render::setTexture("tScatterBuffer", buffer);
  }
}

// --- Concrete classes -------------------------------------------------------------------------

SRTransmissionSubsurfaceDiffusion::SRTransmissionSubsurfaceDiffusion(const SubroutinePlacement& p_placement)
    : SRTransmissionSubsurface(p_placement) {
  // Safe to call from here, since the base is complete; this class adds no extra scatter field.
  addFields();
}

void SRTransmissionSubsurfaceDiffusion::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  // Pushed ahead of the base call, so these groups precede those of SRTransmission.
  if (isTracePass(p_pass)) {
    r_defines.groups.push_back({"transmission/sampleSubsurfaceDiffusion", {}});
    r_defines.groups.push_back({"transmissivity/subsurfaceDiffusion", {}});
  }
  SRTransmissionSubsurface::addShaderSources(p_pass, r_defines);
}

SRTransmissionSubsurfaceScatter::SRTransmissionSubsurfaceScatter(const SubroutinePlacement& p_placement)
    : SRTransmissionSubsurface(p_placement) {
  // The hook now reaches this class's addExtraScatterFields(), which is how Anisotropy gets in.
  addFields();
}

void SRTransmissionSubsurfaceScatter::addExtraScatterFields() {
  addLaidOut(makeReference<MatFieldFloat>("Anisotropy", &anisotropy, "material_subsurface_aniso", -1.0f, 1.0f, 1.0f),
             "1010");
}

void SRTransmissionSubsurfaceScatter::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (isTracePass(p_pass)) {
    r_defines.groups.push_back({"transmission/sampleSubsurfaceScatter", {}});
    r_defines.groups.push_back({"transmissivity/subsurfaceScatter", {}});
    // A third group that the diffusion variant does not use.
    r_defines.groups.push_back({"medium/subsurface", {}});
  }
  SRTransmissionSubsurface::addShaderSources(p_pass, r_defines);
}

void SRTransmissionSubsurfaceScatter::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRTransmissionSubsurface::bindUniforms(p_pass, p_context);
  // Runs after the base has returned early for these passes. The field allows -1 to 1, but the
  // value sent stops at 0.99 either way, so a typed 1 arrives as 0.99.
  if (isTracePass(p_pass))
    cpr::Render::setFloat("uScatterAnisotropy", std::max(-0.99f, std::min(0.99f, anisotropy)));
}

}  // namespace orvo
