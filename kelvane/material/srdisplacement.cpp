// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srdisplacement.h"

#include <algorithm>

#include "material/matfieldtexture.h"
#include "render/scenerendercontext.h"
#include "cpr/render.h"

namespace orvo {

namespace {
constexpr const char* kBlack = "data/texture/black.tga";
}

SRDisplacement::SRDisplacement(const SubroutinePlacement& p_placement) : MaterialSubroutine(p_placement) {
  // The default for both displacement models: pass 9 alone. The height model replaces it, the
  // vector model keeps it.
  m_enabledPasses = 1u << 9;
  // Bound when no map is chosen. Black reads as zero displacement, provided the scale centre is
  // dropped too, as both bindUniforms do.
  m_defaultMap = getTextureResource(kBlack, cpr::TextureDesc(), 0, true);
}

// The bounds hold the minimum corner in entries 0 to 2 and the maximum in 3 to 5. A box from (0,
// 0, 0) to (2, 5, 1) gives 5.
float SRDisplacement::largestExtent(const SceneRenderContext& p_context) {
  const float* box = p_context.bounds;
  return std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
}

// Both models store their map in the shared m_map, so the fallback to the black texture works
// alike in each. Only the tooltip and two layout flags differ between them.
void SRDisplacement::addMapField(const char* p_tooltip, bool p_rowBreak, bool p_flag3) {
  cpr::TextureDesc desc;
  desc.sampler.anisotropy = 4;
  addField(makeReference<MatFieldTexture>("Displacement Map", &m_map, p_tooltip, desc, TEXTURE_FLAG_WATCH, false),
           p_rowBreak, false, p_flag3, false);
}

// --- Height -----------------------------------------------------------------------------------

SRDisplacementHeight::SRDisplacementHeight(const SubroutinePlacement& p_placement) : SRDisplacement(p_placement) {
  // Bits 7 and 9 (0x80 + 0x200). Pass 7 is added because the height model also supplies a group
  // for it.
  m_enabledPasses = 0x280;
  addMapField("material_displacementHeight_displacement", false, false);
  addField(makeReference<MatFieldEnum>("Channel", &channel, std::vector<std::string>{"R", "G", "B", "A"},
                                       "material_displacementHeight_textureChannel"),
           true, false, true, false);
  addField(makeReference<MatFieldFloat>("Scale", &scale, "material_displacementHeight_scale", 0.0f, 1.0f, 3.0f), true,
           false, true, false);
  addField(makeReference<MatFieldFloat>("Scale Center", &scaleCenter, "material_displacementHeight_scaleCenter", 0.0f,
                                        1.0f, 1.0f),
           true, false, true, false);
  addField(makeReference<MatFieldBool>("Generate Normals", &generateNormals,
                                       "material_displacementHeight_generateNormals"),
           false, false, false, false);
  addField(makeReference<MatFieldBool>("Relative Scale", &relativeScale, "material_displacementHeight_relScale"), true,
           false, false, false);
  deformationFlag1 = deformationFlag2 = true;
}

void SRDisplacementHeight::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass == 9) r_defines.groups.push_back({"displacement/height", {}});
  if (p_pass == 7) r_defines.groups.push_back({"displacement/paintHeight", {}});
}

// Passes 7 and 9 get identical values, so the painted height and the displaced surface agree on
// scale, centre and channel.
void SRDisplacementHeight::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  if (p_pass != 7 && p_pass != 9) return;
  const TextureResource* map = m_map ? m_map.get() : m_defaultMap.get();
  cpr::Render::setTexture("tDisplacementHeightMap", map ? &map->texture() : nullptr);
  float swizzle[4];
  channelSwizzle(map, channel, swizzle);
  cpr::Render::setVec4Array("uDisplacementSwizzle", swizzle, 1);
  float s = scale;
  // Without a map the black default reads 0, and a centre of 0.5 would then push the whole surface
  // inwards by half the scale. A zero centre keeps it in place.
  const float c = m_map ? scaleCenter : 0.0f;
  // Makes the scale a fraction of the object's largest side: 0.1 on an object 5 units long
  // displaces by up to 0.5 for texels in 0..1 with a zero centre.
  if (relativeScale) s *= largestExtent(p_context);
  // Expands (v - c) * s into v * s - c * s. With s = 2 and c = 0.5 the bias is -1, so a texel of
  // 0.5 stays put and a texel of 1 moves by 1. The bias must use s after the relative scaling, or
  // the centre would shift with object size.
  const float scaleBias[2] = {s, 0.0f - c * s};  // 0, not -0, without a centre
  cpr::Render::setVec2Array("uDisplacementScaleBias", scaleBias, 1);
}

// --- Vector -----------------------------------------------------------------------------------

SRDisplacementVector::SRDisplacementVector(const SubroutinePlacement& p_placement) : SRDisplacement(p_placement) {
  addMapField("material_displacementVector_displacement", true, true);
  addField(makeReference<MatFieldBool>("Tangent Space", &tangentSpace, "material_displacementVector_tangent"), false,
           false, false, false);
  addField(makeReference<MatFieldBool>("Flip X", &flipX, "material_displacementVector_flipX"), false, false, false, false);
  addField(makeReference<MatFieldBool>("Flip Y", &flipY, "material_displacementVector_flipY"), false, false, false, false);
  addField(makeReference<MatFieldBool>("Flip Z", &flipZ, "material_displacementVector_flipZ"), true, false, false, false);
  addField(makeReference<MatFieldFloat>("Scale", &scale, "material_displacementVector_scale", 0.0f, 4.0f, 3.0f), true,
           false, true, false);
  addField(makeReference<MatFieldFloat>("Scale Center", &scaleCenter, "material_displacementVector_scaleCenter", 0.0f,
                                        1.0f, 1.0f),
           true, false, true, false);
  addField(makeReference<MatFieldBool>("Generate Normals", &generateNormals,
                                       "material_displacementHeight_generateNormals"),
           false, false, false, false);
  addField(makeReference<MatFieldBool>("Relative Scale", &relativeScale, "material_displacementVector_relativeScale"),
           true, false, false, false);
  deformationFlag1 = deformationFlag2 = true;
}

void SRDisplacementVector::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  // Unlike the height model, nothing is supplied for pass 7.
  if (p_pass == 9) r_defines.groups.push_back({"displacement/vector", {}});
}

void SRDisplacementVector::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  if (p_pass != 9) return;
  const TextureResource* map = m_map ? m_map.get() : m_defaultMap.get();
  cpr::Render::setTexture("tDisplacementVectorMap", map ? &map->texture() : nullptr);
  float s = scale;
  const float c = m_map ? scaleCenter : 0.0f;
  if (relativeScale) s *= largestExtent(p_context);
  // A flip negates that axis's scale rather than the texel, so the shader needs no flip switches.
  const float scaled[3] = {flipX ? -s : s, flipY ? -s : s, flipZ ? -s : s};
  // Built from the signed scales, so the centre stays the rest point on flipped axes as well. With
  // s = 2, c = 0.5 and X flipped, the scale is -2 and the bias 1: a texel of 0.5 gives 0 and a
  // texel of 1 gives -1.
  const float bias[3] = {0.0f - scaled[0] * c, 0.0f - scaled[1] * c, 0.0f - scaled[2] * c};
  cpr::Render::setVec3Array("uDisplacementScale", scaled, 1);
  cpr::Render::setVec3Array("uDisplacementBias", bias, 1);
  cpr::Render::setFloat("uDisplacementTangentSpace", tangentSpace ? 1.0f : 0.0f);
}

}  // namespace orvo
