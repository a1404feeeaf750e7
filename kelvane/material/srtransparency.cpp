// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srtransparency.h"

#include "cpr/output.h"
#include "cpr/render.h"
#include "material/materialresource.h"
#include "render/framebacking.h"
#include "render/scenerendercontext.h"
#include "resource/shaderresource.h"

namespace orvo {

// Turns the alpha settings into shader uniforms, both for the material's own passes and for a
// coverage image drawn on its own. Both paths run through bindUniforms, which picks the map,
// channel and weights. drawOwnPass calls it virtually, so the uniforms of the derived class are
// set too. The program of the coverage image comes from the derived class on first use and stays
// cached until its build fails or the object is destroyed.
SRTransparency::SRTransparency(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_white = loadDefault("data/texture/white.tga");
  addLaidOut(makeReference<MatFieldBool>("Use Albedo Alpha", &useAlbedoAlpha, "material_transparency_useAlbedoAlpha"),
             "1010");
  addTexture("Alpha Map", &m_alphaMap, "material_transparency_transparencyMap", false, "0010", true);
  addLaidOut(makeReference<MatFieldEnum>("Channel", &alphaChannel, std::vector<std::string>{"R", "G", "B", "A"},
                                         "material_transparency_textureChannel"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Alpha", &alpha, "material_transparency_alpha", 0.0f, 1.0f, 1.0f), "1010");
  cpr::SamplerDesc coverage;
  coverage.wrap[0] = coverage.wrap[1] = coverage.wrap[2] = cpr::WRAP_REPEAT;
  coverage.anisotropy = 1;
  m_coverageSampler.create(coverage);
}

SRTransparency::~SRTransparency() {
  m_renderShader = nullptr;
  m_alphaMap = nullptr;
  m_white = nullptr;
}

// Pass 11 gets both groups and pass 9 gets none. Derived classes push their own group before
// calling this, so theirs precedes the alpha base in the list.
void SRTransparency::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass != 9) r_defines.groups.push_back({"transparency/alphabase", {}});
  if (p_pass == 11) r_defines.groups.push_back({"transparency/primitiveID", {}});
}

bool SRTransparency::neutralised(const SceneRenderContext& p_context) {
  return p_context.options && p_context.options->viewMode == 3;
}

void SRTransparency::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  if (neutralised(p_context)) {
    // With weights (0, 1) the albedo's alpha drops out and only the red of the white map counts,
    // so the alpha is 1 whatever the fields say.
    cpr::Render::setTexture("tAlphaMap", gpuTexture(m_white.get()));
    const float swizzle[4] = {1, 0, 0, 0};
    cpr::Render::setVec4Array("uAlphaSwizzle", swizzle, 1);
    const float use[2] = {0.0f, 1.0f};
    cpr::Render::setVec2Array("uUseAlbedoAlpha", use, 1);
  } else {
    const TextureResource* map = either(m_alphaMap, m_white);
    cpr::Render::setTexture("tAlphaMap", gpuTexture(map));
    float swizzle[4];
    channelSwizzle(map, alphaChannel, swizzle);
    cpr::Render::setVec4Array("uAlphaSwizzle", swizzle, 1);
    // One weight is always 0, so the two sources never mix: with the switch on, an assigned alpha
    // map has no effect. For "Alpha" 0.25 the weights are (0.25, 0) or (0, 0.25), and an albedo
    // alpha of 0.8 then gives 0.2.
    const float use[2] = {useAlbedoAlpha ? alpha : 0.0f, useAlbedoAlpha ? 0.0f : alpha};
    cpr::Render::setVec2Array("uUseAlbedoAlpha", use, 1);
  }
  if (p_pass == 11)
    cpr::Render::setTexture("tPrepassPrimitiveID",
                            p_context.frameBacking ? validOrNull(p_context.frameBacking->primitiveIds) : nullptr);
}

SmartReference<ShaderResource> SRTransparency::renderShaderOf(const char* p_fragmentFile) {
  return getShaderResource("data/shader/mat/transparency/renderToTexture.vert", p_fragmentFile);
}

void SRTransparency::drawOwnPass(cpr::Output* p_output) {
  // A null program is not remembered as a failure: the next call asks the derived class again.
  if (!m_renderShader) m_renderShader = getRenderShader();
  if (!m_renderShader) return;
  SmartReference<TextureResource> color;
  // Slot 2 holds the albedo. If the switch is off, or there is no material, albedo subroutine or
  // map, the white texture stands in, so that the shader has a texture to read.
  if (useAlbedoAlpha && getMaterial())
    if (SmartReference<MaterialSubroutine> albedo = getMaterial()->getSubroutine(2))
      albedo->getTextureField("Albedo Map", color);
  if (!color) color = m_white;
  cpr::Render::setOutput(p_output);
  // A program whose compile or link failed has left the resource cache already; let go of it
  // so that the next coverage render asks again.
  if (!m_renderShader->waitForShader()) {
    m_renderShader = nullptr;
    return;
  }
  cpr::Render::setShader(&m_renderShader->shader());
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setTexture("tAlbedoMap", gpuTexture(color.get()));
  cpr::Render::setSampler("sCoverageSampler", &m_coverageSampler);
  // The coverage gets a context of its own with default options, so the view mode of the frame
  // being rendered does not reach it. Pass 14 makes the derived classes set the uniforms of their
  // coverage shaders as well.
  SceneRenderOptions options;
  SceneRenderContext context(options);
  bindUniforms(14, context);
  // No vertex layout is bound, so the vertex shader has to form the triangle's three corners
  // without vertex data.
  cpr::Render::draw(3);
}

}  // namespace orvo
