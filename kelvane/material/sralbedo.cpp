// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/sralbedo.h"

#include "render/scenerendercontext.h"
#include "cpr/render.h"

namespace orvo {

// Supplies the base colour as a map times a colour, to which the derived class adds the mesh's
// vertex colours. The constructors hand the fields the addresses of members, and bindUniforms
// reads those same members. Sources and uniforms are chosen by matching pass tests: pass 9 gets
// neither the map's source group nor its uniforms, so the two tests must change together.
SRAlbedoMap::SRAlbedoMap(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_white = loadDefault("data/texture/white.tga");
  addTexture("Albedo Map", &m_map, "material_albedo_albedo", true, "0010");
  addLaidOut(makeReference<MatFieldColor>("Color", color, "material_albedo_color", 2), "1010");
}

void SRAlbedoMap::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass != 9) r_defines.groups.push_back({"albedo/albedoMap", {}});
}

void SRAlbedoMap::bindUniforms(uint32_t p_pass, SceneRenderContext&) {
  if (p_pass == 9) return;
  // The greyscale flag below is taken from the texture really bound, so it describes the white
  // default while no map is set.
  const TextureResource* texture = either(m_map, m_white);
  cpr::Render::setTexture("tAlbedoMap", gpuTexture(texture));
  cpr::Render::setInt("uAlbedoMapGrayscale", grayscale(texture));
  cpr::Render::setVec3Array("uAlbedoMapColor", color, 1);
}

SmartReference<MatField> SRAlbedoMap::findLegacyField(const std::string& p_name) {
  return p_name == "Color Map" ? findField("Albedo Map") : nullptr;
}

SRAlbedoVertex::SRAlbedoVertex(const SubroutinePlacement& p_placement) : SRAlbedoMap(p_placement) {
  addLaidOut(makeReference<MatFieldBool>("Vertex Color", &vertexColor, "material_albedoVertex_vertexOn"), "0000");
  addLaidOut(makeReference<MatFieldBool>("sRGB Color", &sRGBColor, "material_albedoVertex_sRgbOn"), "0000");
  addLaidOut(makeReference<MatFieldBool>("Vertex Alpha", &vertexAlpha, "material_albedoVertex_vertexAlphaOn"), "1000");
}

void SRAlbedoVertex::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  r_defines.groups.push_back({"albedo/albedoVertex", {}});
  SRAlbedoMap::addShaderSources(p_pass, r_defines);
}

void SRAlbedoVertex::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRAlbedoMap::bindUniforms(p_pass, p_context);
  // The components are colour, alpha, sRGB, which is not the order in which the fields are
  // declared.
  const float flags[3] = {vertexColor ? 1.0f : 0.0f, vertexAlpha ? 1.0f : 0.0f, sRGBColor ? 1.0f : 0.0f};
  cpr::Render::setVec3Array("uAlbedoVertexColor", flags, 1);
  cpr::Render::setInt("uAlbedoVertexMeshColors", p_context.vertexColors ? 1 : 0);
}

}  // namespace orvo
