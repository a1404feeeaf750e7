// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srreflection.h"

#include <cmath>
#include <cstring>

#include "render/scenerendercontext.h"
#include "cpr/render.h"
#include "resource/skyboxresource.h"

namespace orvo {

namespace {

// Supplies the specular lobes and the thin-film tint with their shader groups, sample tables,
// lookup textures and uniforms. The lobe classes first call the base, which sets the reflection
// define and binds the Fresnel lookup in passes 10 to 12; in pass 3 they bind the sky and their
// sample table instead. Sample tables are filled in the constructors and merely uploaded at bind
// time. Names passed through uniformName can differ between the two slots, while the rest are
// shared, so both slots must bind the same thing to them. The thin-film class stands apart from
// that base and handles its own passes.
bool isTracePass(uint32_t p_pass) { return p_pass >= 10 && p_pass <= 12; }

// Describes a cube of 16 texels a side with a single level. Linear filtering lets the shader read
// blended values between the entries.
cpr::TextureDesc fresnelLookupDesc() {
  cpr::TextureDesc desc;
  desc.width = desc.height = desc.depth = 16;
  desc.mipLevels = 1;
  desc.type = 2;
  desc.format = 19;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_LINEAR;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
  desc.sampler.anisotropy = 1;
  return desc;
}

}  // namespace

// --- Base -------------------------------------------------------------------------------------

SRReflection::SRReflection(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_secondarySlot = 8;
  m_fresnelGGX = loadDefault("data/texture/bsdf/ggxfresnel.dds", fresnelLookupDesc());
}

SRReflection::~SRReflection() { m_fresnelGGX = nullptr; }

// Added in whatever pass asks, so a pass for which a subclass has no group still carries the
// define.
void SRReflection::addShaderSources(uint32_t, ShaderDefines& r_defines) {
  r_defines.addDefine({isSecondary() ? "REFLECTION_SECONDARY" : "REFLECTION", "", ""});
}

void SRReflection::bindUniforms(uint32_t p_pass, SceneRenderContext&) {
  // The name has no slot suffix. Both slots load the same file with the same description, so a
  // second bind changes nothing.
  if (isTracePass(p_pass)) cpr::Render::setTexture("tFresnelGGX", gpuTexture(m_fresnelGGX.get()));
}

// Called by the GGX and anisotropic lobes in pass 3. Without a sky the cube is null and the
// brightness 0, so values from an earlier draw do not linger in these uniforms.
void SRReflection::bindSky(const SceneRenderContext& p_context) const {
  const SkyBoxResource* sky = p_context.sky.get();
  const cpr::Texture* reflection = sky ? gpuTexture(sky->reflectionTexture.get()) : nullptr;
  cpr::Render::setTexture("tReflectionCubeMap", reflection);
  cpr::Render::setFloat(uniformName("uReflectionBrightness"), sky ? sky->brightness : 0.0f);
  // The lit pass's lobe average, made by the renderer before its lit meshes; the plain cube
  // (a sharper reflection) where no renderer made it.
  const cpr::Texture* filtered = sky ? sky->filter.madeGGXReflection() : nullptr;
  cpr::Render::setTexture("tGGXFilteredCubeMap", filtered ? filtered : reflection);
}

// --- GGX --------------------------------------------------------------------------------------

SRReflectionGGX::SRReflectionGGX(const SubroutinePlacement& p_placement) : SRReflection(p_placement) {
  rebuildSamples();
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// pointer but do not own it. It points to SAMPLE_COUNT rows of three floats.
const float (*ggxSampleTable())[3] {
  struct Table {
    float entries[SRReflectionGGX::SAMPLE_COUNT][3];
    Table() {
      for (uint32_t i = 0; i < SRReflectionGGX::SAMPLE_COUNT; ++i) {
        const float phi = hammersleyAngle(i);
        // The square root spreads the samples evenly over the area of a disc instead of crowding
        // its centre. Entry 0 has radius 0, entry 6 has sqrt(6/24) = 0.5, and the last, 23, has
        // about 0.98, so 1 is not reached.
        entries[i][0] = std::sqrt(float(i) / float(SRReflectionGGX::SAMPLE_COUNT));
        entries[i][1] = std::cos(phi);
        entries[i][2] = std::sin(phi);
      }
    }
  };
  static const Table s_table;
  return s_table.entries;
}

// Both arrays are sized by SAMPLE_COUNT, so sizeof(samples) is also the size of the whole table.
// Changing the type or shape of one alone would break the copy.
void SRReflectionGGX::rebuildSamples() { std::memcpy(samples, ggxSampleTable(), sizeof(samples)); }

void SRReflectionGGX::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  SRReflection::addShaderSources(p_pass, r_defines);
  if (p_pass == 3) {
    ShaderDefineGroup group{"reflection/lightGGX", {}};
    addNameDefines(group, {"ReflectionGGXEnv", "ReflectionGGXLight"});
    r_defines.groups.push_back(std::move(group));
  } else if (isTracePass(p_pass)) {
    ShaderDefineGroup group{"reflection/sampleGGX", {}};
    addNameDefines(group, {"ReflectionGGXEvaluate", "ReflectionGGXSample", "ReflectionGGXFresnel"});
    r_defines.groups.push_back(std::move(group));
  }
}

void SRReflectionGGX::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRReflection::bindUniforms(p_pass, p_context);
  // Passes 10 to 12 need just the Fresnel lookup bound by the base; the sky and the sample table
  // serve pass 3.
  if (p_pass != 3) return;
  bindSky(p_context);
  // Keeps the low eight bits, so the value runs from 0 to 255 and a counter of 256 starts again at
  // 0.
  cpr::Render::setFloat(uniformName("uGGXDither"), float(p_context.dither & 0xffu));
  cpr::Render::setVec3Array(uniformName("uGGXRands"), &samples[0][0], SAMPLE_COUNT);
}

// --- Anisotropic ------------------------------------------------------------------------------

SRReflectionAnisotropic::SRReflectionAnisotropic(const SubroutinePlacement& p_placement) : SRReflection(p_placement) {
  // Sets bit 3, for pass 3, and leaves the bits already present alone.
  m_enabledPasses |= 0x8;
  m_flatTangent = loadDefault("data/texture/flattangent.dds");
  MatFieldTexture* map =
      addTexture("Direction Map", &m_directionMap, "material_reflectionAniso_direction", false, "1010");
  // An angle of 0 lets a newly assigned map act with its own directions. The string must match the
  // name of the angle field added below.
  map->setOnTextureSet([this]() { setFloatField("Anisotropy Direction", 0.0f); });
  addLaidOut(makeReference<MatFieldBool>("Scale & Bias", &scaleBias, "material_reflectionAniso_scaleBias"), "0000");
  addLaidOut(makeReference<MatFieldBool>("Swap X/Y Direction", &swapXY, "material_reflectionAniso_swapXYDir"), "1000");
  addLaidOut(makeReference<MatFieldFloat>("Anisotropy", &anisotropy, "material_reflectionAniso_anisotropy", 0.0f, 1.0f,
                                          1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Anisotropy Direction", &direction, "material_reflectionAniso_direction", 0.0f,
                                          180.0f, 1.0f),
             "1010");
  rebuildSamples();
}

SRReflectionAnisotropic::~SRReflectionAnisotropic() {
  m_directionMap = nullptr;
  m_flatTangent = nullptr;
}

void SRReflectionAnisotropic::rebuildSamples() {
  for (uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
    const float phi = hammersleyAngle(i);
    // Unlike the GGX table, this stores the plain fraction without a square root: entry 8 holds
    // 0.25, where a radius would be 0.5. The two tables are therefore not interchangeable.
    samples[i][0] = float(i) / float(SAMPLE_COUNT);
    samples[i][1] = std::cos(phi);
    samples[i][2] = std::sin(phi);
  }
}

void SRReflectionAnisotropic::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  SRReflection::addShaderSources(p_pass, r_defines);
  if (p_pass == 3) {
    ShaderDefineGroup group{"reflection/lightAnisotropic", {}};
    addNameDefines(group, {"ReflectionAnisotropicEnv", "ReflectionAnisotropicLight"});
    r_defines.groups.push_back(std::move(group));
  } else if (p_pass == 6) {
    ShaderDefineGroup group{"reflection/exportAnisotropic", {}};
    addNameDefines(group, {"ReflectionAniso"});
    r_defines.groups.push_back(std::move(group));
  } else if (isTracePass(p_pass)) {
    ShaderDefineGroup group{"reflection/sampleAnisotropic", {}};
    addNameDefines(group, {"ReflectionAnisoGGXEvaluate", "ReflectionAnisoGGXSample", "ReflectionGGXFresnel"});
    r_defines.groups.push_back(std::move(group));
    // Just the primary slot sets this define; the clear-coat copy leaves it out.
    if (!isSecondary()) r_defines.addDefine({"RT_TRANSMISSION_ANISO", "", ""});
  }
}

void SRReflectionAnisotropic::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRReflection::bindUniforms(p_pass, p_context);
  if (p_pass == 3) {
    bindSky(p_context);
    cpr::Render::setVec3Array(uniformName("uAnisoRands"), &samples[0][0], SAMPLE_COUNT);
  }
  // From here on the uniforms are bound in whatever pass is given, as the light, export and trace
  // groups are all built from this class.
  cpr::Render::setTexture(uniformName("tAnisoDirectionMap"), gpuTexture(either(m_directionMap, m_flatTangent)));
  // With the switch on, a texel of 0.5 maps to 2 x 0.5 - 1 = 0, so stored colours cover -1 to 1.
  // With it off the texel is used as stored.
  const float scaleBiasValue[2] = {scaleBias ? 2.0f : 1.0f, scaleBias ? -1.0f : 0.0f};
  cpr::Render::setVec2Array(uniformName("uAnisoDirectionMapScaleBias"), scaleBiasValue, 1);
  const float theta = direction * 0.017453292f;
  const float c = std::cos(theta), s = std::sin(theta);
  // Two pairs, (c, s) and (-s, c); swapping X and Y exchanges the pairs. At 0 degrees that gives
  // (1, 0, 0, 1), or (0, 1, 1, 0) when swapped.
  const float rotation[4] = {swapXY ? -s : c, swapXY ? c : s, swapXY ? c : -s, swapXY ? s : c};
  cpr::Render::setVec4Array(uniformName("uAnisoRotation"), rotation, 1);
  // Anisotropy from text may lie outside its slider's range: beyond 1 the square root would
  // see a negative number and the aspect would be NaN and infinite.
  const float a = std::sqrt(1.0f - 0.95f * clamp01(anisotropy));
  // The two factors multiply to 1, so one axis shrinks as the other grows. Anisotropy 0 gives (1,
  // 1), and 1 gives about (0.22, 4.47); the factor 0.95 keeps a above 0 and the division finite.
  const float aspect[2] = {a, 1.0f / a};
  cpr::Render::setVec2Array(uniformName("uAnisoAspect"), aspect, 1);
  const uint32_t d = p_context.dither;
  // One step of a linear congruential generator, in wrapping unsigned arithmetic, supplies 16
  // random bits. The OR and the shift place them below the exponent pattern 0x3f800000, so the
  // bits read as a float in [1, 2).
  const uint32_t bits = ((((d * 214013u + 2531011u) >> 16) | 0x7f0000u) << 7);
  float f;
  // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer cast
  // would.
  std::memcpy(&f, &bits, sizeof(f));
  // The second value lies in [0, 1/32), less than the gap between two table entries, so adding it
  // to a fraction cannot reach the next entry. For d = 0 it is 38/65536/32, about 0.000018.
  const float dither[2] = {float(d & 0xffu), (f - 1.0f) / float(SAMPLE_COUNT)};
  cpr::Render::setVec2Array(uniformName("uAnisoDither"), dither, 1);
}

// --- Newton's rings ---------------------------------------------------------------------------

SRReflectionNewtonsRings::SRReflectionNewtonsRings(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_enabledPasses |= 0x8;
  cpr::TextureDesc spectrum;
  // The spectrum holds colours, so it is loaded as sRGB, unlike the white thickness fallback.
  spectrum.sRGB = 1;
  m_spectrum = loadDefault("data/texture/spectruminterference.tga", spectrum);
  m_white = loadDefault("data/texture/white.tga");
  addTexture("Thickness Map", &m_thicknessMap, "material_reflNewtonsRings_thickness", false, "1010");
  addLaidOut(makeReference<MatFieldFloat>("Strength", &strength, "material_reflNewtonsRings_strength", 0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Film Thickness (nm)", &filmThickness,
                                          "material_reflNewtonsRings_filmThickness", 1.0f, 39000.0f, 5.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Minimum Thickness (nm)", &minimumThickness,
                                          "material_reflNewtonsRings_minThickness", 1.0f, 39000.0f, 5.0f),
             "1010");
}

SRReflectionNewtonsRings::~SRReflectionNewtonsRings() {
  m_thicknessMap = nullptr;
  m_white = nullptr;
  m_spectrum = nullptr;
}

void SRReflectionNewtonsRings::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass == 3 || isTracePass(p_pass)) r_defines.groups.push_back({"reflection/lightNewtonsrings", {}});
}

void SRReflectionNewtonsRings::bindUniforms(uint32_t p_pass, SceneRenderContext&) {
  // The same passes as in addShaderSources; a change to one test must be made in the other.
  if (p_pass != 3 && !isTracePass(p_pass)) return;
  cpr::Render::setFloat("uNewtonsRingsIntensity", strength);
  // As scale and bias, a white texel gives the film thickness and a black one the minimum, both
  // divided by 390. The defaults give about (0.997, 0.003), which add up to 1. A minimum above the
  // film thickness makes the scale negative and reverses the map: 390 and 780 give (-1, 2).
  const float thickness[2] = {(filmThickness - minimumThickness) / 390.0f, minimumThickness / 390.0f};
  cpr::Render::setVec2Array("uNewtonsRingsThickness", thickness, 1);
  cpr::Render::setTexture("tNewtonsRingsInterference", gpuTexture(m_spectrum.get()));
  // Without a map the white texture yields the full film thickness everywhere, and the minimum
  // then cancels out.
  cpr::Render::setTexture("tNewtonsRingsThicknessMap", gpuTexture(either(m_thicknessMap, m_white)));
}

}  // namespace orvo
