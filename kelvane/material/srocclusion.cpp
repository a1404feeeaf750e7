// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srocclusion.h"

#include "cpr/render.h"
#include "render/scenerendercontext.h"

namespace orvo {

namespace {

// Feeds baked occlusion, cavity and curvature maps to the shader as textures, channel swizzles and
// strength pairs. A pass test decides both whether a shader group is added and whether its
// uniforms are bound, so the two methods of a class must keep using the same test. The advanced
// class builds on the plain one: it calls the base for occlusion and cavity and adds curvature in
// a smaller set of passes. Maps that are not assigned fall back to flat textures loaded by the
// constructors, so the uniforms are bound the same way with or without a map.
const std::vector<std::string> kChannels = {"R", "G", "B", "A"};

// These three passes are a subset of the occlusion passes, so wherever curvature is bound the base
// part is bound too.
bool isCurvaturePass(uint32_t p_pass) { return p_pass == 3 || p_pass == 6 || p_pass == 8; }

}  // namespace

// Bit n of the mask stands for pass n: 0x1dc8 >> 6 is 0x77, whose low bit is 1, while 0x1dc8 >> 9
// is 0xe, whose low bit is 0. p_pass must stay below 32, since a larger shift is undefined.
bool SROcclusionMap::isOcclusionPass(uint32_t p_pass) { return (0x1dc8u >> p_pass) & 1u; }

SROcclusionMap::SROcclusionMap(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_white = loadDefault("data/texture/white.tga");
  addTexture("Occlusion Map", &m_occlusionMap, "material_occlusionMap_occlusionMap", true, "0010");
  // The part after the semicolon keeps this name apart from the cavity and curvature channel
  // fields of the same material.
  addLaidOut(makeReference<MatFieldEnum>("Channel;occlusion", &occlusionChannel, kChannels,
                                         "material_occlusionMap_channelOcclusion"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Occlusion", &occlusion, "material_occlusionMap_occlusion", 0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldEnum>("UV Set", &uvSet, std::vector<std::string>{"0", "1"},
                                         "material_occlusionMap_uvSet"),
             "0010");
  // The leading "-" makes the stored index one-based: 0 means no vertex channel and 2 means G.
  addLaidOut(makeReference<MatFieldEnum>("Vertex Channel", &vertexChannel,
                                         std::vector<std::string>{"-", "R", "G", "B", "A"},
                                         "material_occlusionMap_channelVertex"),
             "1010");
  addTexture("Cavity Map", &m_cavityMap, "material_occlusionMap_cavityMap", true, "0010");
  addLaidOut(makeReference<MatFieldEnum>("Channel;cavity", &cavityChannel, kChannels,
                                         "material_occlusionMap_channelCavity"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Diffuse Cavity", &diffuseCavity, "material_occlusionMap_diffuseCavity",
                                          0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Specular Cavity", &specularCavity, "material_occlusionMap_specularCavity",
                                          0.0f, 1.0f, 1.0f),
             "1010");
}

SROcclusionMap::~SROcclusionMap() {
  m_white = nullptr;
  m_cavityMap = nullptr;
  m_occlusionMap = nullptr;
}

void SROcclusionMap::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (!isOcclusionPass(p_pass)) return;
  ShaderDefineGroup group{"occlusion/occlusionMap", {}};
  if (p_pass == 6) group.defines.push_back({"OCCLUSION_EXPORT", "", ""});
  r_defines.groups.push_back(std::move(group));
}

void SROcclusionMap::bindUniforms(uint32_t p_pass, SceneRenderContext&) {
  if (!isOcclusionPass(p_pass)) return;
  const TextureResource* occlusionTexture = either(m_occlusionMap, m_white);
  cpr::Render::setTexture("tAmbientOcclusionTexture", gpuTexture(occlusionTexture));
  float swizzle[4];
  // The swizzle is taken from the texture really bound, fallback included, so it always fits what
  // the shader samples.
  channelSwizzle(occlusionTexture, occlusionChannel, swizzle);
  cpr::Render::setVec4Array("uAmbientOcclusionSwizzle", swizzle, 1);
  float vertexSwizzle[4] = {0, 0, 0, 0};
  // The range check keeps a stray index from writing outside the array. Channel 2 gives (0, 1, 0,
  // 0); 0 or an index out of range leaves all zeros, and the enable value below uses the same test
  // so that the two agree.
  if (vertexChannel >= 1 && vertexChannel <= 4) vertexSwizzle[vertexChannel - 1] = 1.0f;
  cpr::Render::setVec4Array("uAmbientOcclusionVertexSwizzle", vertexSwizzle, 1);
  // 0 while a vertex channel is in use, 1 when none is.
  cpr::Render::setFloat("uAmbientOcclusionVertexEnable", vertexChannel >= 1 && vertexChannel <= 4 ? 0.0f : 1.0f);
  // Read as scale and bias, the pair fades the map towards 1: at 0.25 it is (0.25, 0.75), so a
  // black texel gives 0.75 and a white one still 1.
  const float strength[2] = {occlusion, 1.0f - occlusion};
  cpr::Render::setVec2Array("uAmbientOcclusionStrength", strength, 1);
  cpr::Render::setFloat("uAmbientOcclusionUseSecondaryUV", uvSet != 0 ? 1.0f : 0.0f);
  const TextureResource* cavityTexture = either(m_cavityMap, m_white);
  cpr::Render::setTexture("tCavityTexture", gpuTexture(cavityTexture));
  channelSwizzle(cavityTexture, cavityChannel, swizzle);
  cpr::Render::setVec4Array("uCavitySwizzle", swizzle, 1);
  // The same kind of pair twice, diffuse first: strengths 0.5 and 1 give (0.5, 0.5, 1, 0).
  const float cavity[4] = {diffuseCavity, 1.0f - diffuseCavity, specularCavity, 1.0f - specularCavity};
  cpr::Render::setVec4Array("uCavityStrength", cavity, 1);
}

SROcclusionMapAdvanced::SROcclusionMapAdvanced(const SubroutinePlacement& p_placement) : SROcclusionMap(p_placement) {
  // Both fallbacks are loaded up front because the grayscale switch can change later and
  // bindUniforms picks between them on each bind.
  m_gray = loadDefault("data/texture/gray.tga");
  m_black = loadDefault("data/texture/black.tga");
  addTexture("Curvature Map", &m_curvatureMap, "material_occlusionMap_curvatureMap", false, "0010");
  addLaidOut(makeReference<MatFieldEnum>("Channel;curvature", &curvatureChannel, kChannels,
                                         "material_occlusionMap_channelCurvature"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Curvature Strength", &curvatureStrength,
                                          "material_occlusionMap_strengthCurvature", 0.0f, 4.0f, 1.5f),
             "1010");
  addLaidOut(makeReference<MatFieldBool>("Grayscale Curvature", &grayscaleCurvature,
                                         "material_occlusionMap_grayscaleCurvature"),
             "0010");
}

SROcclusionMapAdvanced::~SROcclusionMapAdvanced() {
  m_curvatureMap = nullptr;
  m_black = nullptr;
  m_gray = nullptr;
}

void SROcclusionMapAdvanced::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  // The curvature group goes in ahead of the base group. Passes 7, 10, 11 and 12 get the base
  // group alone.
  if (isCurvaturePass(p_pass)) r_defines.groups.push_back({"occlusion/occlusionMapAdv", {}});
  SROcclusionMap::addShaderSources(p_pass, r_defines);
}

void SROcclusionMapAdvanced::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SROcclusionMap::bindUniforms(p_pass, p_context);
  if (!isCurvaturePass(p_pass)) return;
  // Without a map, a flat curvature: mid gray for grayscale curvature, black for signed.
  const TextureResource* texture = m_curvatureMap ? m_curvatureMap.get() : (grayscaleCurvature ? m_gray : m_black).get();
  cpr::Render::setTexture("tCurvatureTexture", gpuTexture(texture));
  float swizzle[4];
  // The swizzle follows the texture chosen above, be it the map, gray or black.
  channelSwizzle(texture, curvatureChannel, swizzle);
  cpr::Render::setVec4Array("uCurvatureSwizzle", swizzle, 1);
  cpr::Render::setFloat("uCurvatureStrength", curvatureStrength);
  cpr::Render::setInt("uCurvatureGrayscale", grayscaleCurvature ? 1 : 0);
}

}  // namespace orvo
