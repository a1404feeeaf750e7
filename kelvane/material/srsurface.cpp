// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srsurface.h"

#include "cpr/mat.h"
#include "core/preferences.h"
#include "render/scenerendercontext.h"
#include "cpr/render.h"
#include "resource/skyboxresource.h"

namespace orvo {

namespace {
// Publishes the settings of the normal-perturbing subroutines as material fields, picks their
// shader groups for each pass and uploads the matching uniforms. The detail and parallax variants
// build on the plain normal map: its constructor adds the first fields, and their bindUniforms
// runs its version before adding their own values. Their shader groups go in the other way round,
// ahead of the normal map's. Textures the user has not set are replaced at bind time by defaults
// loaded in the constructors. Binding also writes to the shared render context, not just to shader
// uniforms.
constexpr const char* kFlatNormal = "data/texture/flatnormal.dds";
constexpr const char* kWhite = "data/texture/white.tga";
// The position in this list is the stored channel number, so the order must stay R, G, B, A; the
// parallax code relies on 3 being alpha.
const std::vector<std::string> kChannels = {"R", "G", "B", "A"};
}  // namespace

// --- Normals ----------------------------------------------------------------------------------

SRSurfaceNormalMap::SRSurfaceNormalMap(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_flatNormal = loadDefault(kFlatNormal);
  addTexture("Normal Map", &m_normalMap, "material_surfNormal_normalMap", false, "1010");
  addLaidOut(makeReference<MatFieldBool>("Scale & Bias", &scaleBias, "material_surfNormal_scaleBias"), "0000");
  addLaidOut(makeReference<MatFieldBool>("Flip X", &flipX, "material_surfNormal_flipX"), "0000");
  addLaidOut(makeReference<MatFieldBool>("Flip Y", &flipY, "material_surfNormal_flipY"), "0000");
  addLaidOut(makeReference<MatFieldBool>("Flip Z", &flipZ, "material_surfNormal_flipZ"), "1000");
  addLaidOut(makeReference<MatFieldBool>("Generate Z", &generateZ, "material_surfNormal_genZ"), "0000");
  addLaidOut(makeReference<MatFieldBool>("Object Space", &objectSpace, "material_surfNormal_objectSpace"), "1000");
  // Runs after the "Flip Y" field has been added, because the field is addressed by name. The
  // preference is read only here, at construction, so changing it later leaves existing
  // subroutines alone.
  if (leftHanded()) setBoolField("Flip Y", true);
}

bool SRSurfaceNormalMap::leftHanded() { return preferences().defaultTangentHandedness == 1; }

// A flip negates scale and bias together, which negates the decoded value. With scale and bias on,
// a texel of 0.75 decodes to 0.75 * 2 - 1 = 0.5, and flipped to 0.75 * -2 + 1 = -0.5.
void SRSurfaceNormalMap::scaleAndBias(bool p_scaleBias, const bool (&p_flips)[3], float (&r_scale)[3],
                                      float (&r_bias)[3]) {
  const float k = p_scaleBias ? 2.0f : 1.0f;
  const float b = p_scaleBias ? -1.0f : 0.0f;
  for (int i = 0; i < 3; ++i) {
    r_scale[i] = p_flips[i] ? -k : k;
    // Subtracting from zero keeps a zero bias at +0, where a plain negation would give -0.
    r_bias[i] = p_flips[i] ? 0.0f - b : b;
  }
}

void SRSurfaceNormalMap::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass != 9) r_defines.groups.push_back({"surface/normalMap", {}});
}

// Uniforms are uploaded in every pass, including pass 9, for which addShaderSources adds no group.
void SRSurfaceNormalMap::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  const float* matrix = cpr::Mat::getNormalMatrix();
  // Declared outside the branch because matrix may point to it until setMatrix has run.
  float objectToSky[16];
  // The matrix decides the space object-space normals end in: view space for passes 0 to 2 and 5,
  // sky space for passes 3 and 8 when a sky is present, world space otherwise.
  if (p_pass <= 2 || p_pass == 5) {
    matrix = cpr::Mat::getModelViewNormalMatrix();
  } else if ((p_pass == 3 || p_pass == 8) && objectSpace && p_context.sky) {
    const float* n = cpr::Mat::getNormalMatrix();
    const float* s = p_context.sky->worldToSky;
    // Computes the normal matrix times worldToSky into a separate array, so neither source is
    // changed; an identity worldToSky gives back the normal matrix.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += n[i * 4 + k] * s[k * 4 + j];
        objectToSky[i * 4 + j] = sum;
      }
    matrix = objectToSky;
  }
  cpr::Render::setMatrix("uNormalMapObjectSpaceMatrix", matrix);
  cpr::Render::setTexture("tNormalMap", gpuTexture(either(m_normalMap, m_flatNormal)));
  // The object-space switch counts only with a map of its own; the flat default is read as a
  // tangent-space map.
  cpr::Render::setInt("uNormalMapObjectSpace", m_normalMap && objectSpace ? 1 : 0);
  // Without a map the context keeps its previous value. Refraction and thin surface set the same
  // field to 1, so whichever binds last decides.
  if (m_normalMap) p_context.normalAdjust = 0.7f;
  float scale[3], bias[3];
  scaleAndBias(scaleBias, {flipX, flipY, flipZ}, scale, bias);
  cpr::Render::setVec3Array("uNormalMapScale", scale, 1);
  cpr::Render::setVec3Array("uNormalMapBias", bias, 1);
  const int32_t m = p_context.tangentMethod;
  // Method 0 or 2 gives (1, 1, 0) and method 3 gives (1, 0, 0). Method 1 or a negative one gives
  // (0, 0, 1), but only while tangentFlag is 0; otherwise all three are 0.
  const float params[3] = {m == 0 || m == 2 || m == 3 ? 1.0f : 0.0f, m == 0 || m == 2 ? 1.0f : 0.0f,
                           p_context.tangentFlag == 0 && (m < 0 || m == 1) ? 1.0f : 0.0f};
  cpr::Render::setVec3Array("uNormalMapParams", params, 1);
  cpr::Render::setInt("uNormalMapGenerateZ", generateZ ? 1 : 0);
}

// --- Detail Normals ---------------------------------------------------------------------------

SRSurfaceDetailNormalMap::SRSurfaceDetailNormalMap(const SubroutinePlacement& p_placement)
    : SRSurfaceNormalMap(p_placement) {
  m_white = loadDefault(kWhite);
  addTexture("Detail Normal Map", &m_detailMap, "material_surfDetailNormal_detailNormalMap", false, "0010");
  addLaidOut(makeReference<MatFieldEnum>("UV Set", &uvSet, std::vector<std::string>{"0", "1"},
                                         "material_surfDetailNormal_uvSet"),
             "1010");
  // The ";detail" suffix keeps these names apart from the base class's fields, so that a lookup by
  // name, such as the one for "Flip Y;detail" below, reaches the right map.
  addLaidOut(makeReference<MatFieldBool>("Scale & Bias;detail", &detailScaleBias,
                                         "material_surfDetailNormal_scaleBiasDetail"),
             "0000");
  addLaidOut(makeReference<MatFieldBool>("Flip X;detail", &detailFlipX, "material_surfDetailNormal_flipXDetail"),
             "0000");
  addLaidOut(makeReference<MatFieldBool>("Flip Y;detail", &detailFlipY, "material_surfDetailNormal_flipYDetail"),
             "0000");
  addLaidOut(makeReference<MatFieldBool>("Flip Z;detail", &detailFlipZ, "material_surfDetailNormal_flipZDetail"),
             "1000");
  addLaidOut(makeReference<MatFieldFloat>("Detail Tiling", &detailTiling, "material_surfDetailNormal_detailTiling",
                                          1.0f, 40.0f, 2.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Detail Offset", &detailOffset, "material_surfDetailNormal_detailOffset",
                                          0.0f, 1.0f, 1.0f),
             "1010");
  addTexture("Detail Weight Map", &m_weightMap, "material_surfDetailNormal_detailWeightMap", false, "0010");
  addLaidOut(makeReference<MatFieldEnum>("Channel;detail", &detailChannel, kChannels,
                                         "material_surfDetailNormal_detailChannel"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Detail Weight", &detailWeight, "material_surfDetailNormal_detailWeight",
                                          0.0f, 1.0f, 1.0f),
             "1010");
  if (leftHanded()) setBoolField("Flip Y;detail", true);
}

SRSurfaceDetailNormalMap::~SRSurfaceDetailNormalMap() {
  m_weightMap = nullptr;
  m_detailMap = nullptr;
  m_white = nullptr;
}

// In pass 9 the base adds nothing, so the detail group stands alone.
void SRSurfaceDetailNormalMap::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  r_defines.groups.push_back({"surface/detailNormalMap", {}});
  SRSurfaceNormalMap::addShaderSources(p_pass, r_defines);
}

void SRSurfaceDetailNormalMap::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  // The base looks only at its own map when it sets normalAdjust, so a detail map without a normal
  // map leaves that value unchanged.
  SRSurfaceNormalMap::bindUniforms(p_pass, p_context);
  cpr::Render::setTexture("tDetailNormalMap", gpuTexture(either(m_detailMap, m_flatNormal)));
  cpr::Render::setTexture("tDetailWeightMap", gpuTexture(either(m_weightMap, m_white)));
  // One tiling and one offset serve both axes: 4 and 0.25 upload as (4, 4, 0.25, 0.25).
  const float tiling[4] = {detailTiling, detailTiling, detailOffset, detailOffset};
  cpr::Render::setVec4Array("uDetailTiling", tiling, 1);
  cpr::Render::setFloat("uDetailWeight", detailWeight);
  cpr::Render::setFloat("uDetailUseSecondaryUV", uvSet == 1 ? 1.0f : 0.0f);
  float scale[3], bias[3];
  scaleAndBias(detailScaleBias, {detailFlipX, detailFlipY, detailFlipZ}, scale, bias);
  cpr::Render::setVec3Array("uDetailNormalMapScale", scale, 1);
  cpr::Render::setVec3Array("uDetailNormalMapBias", bias, 1);
  float swizzle[4];
  channelUnit(detailChannel, swizzle);
  cpr::Render::setVec4Array("uDetailWeightSwizzle", swizzle, 1);
}

// --- Parallax ---------------------------------------------------------------------------------

SRSurfaceParallaxMap::SRSurfaceParallaxMap(const SubroutinePlacement& p_placement) : SRSurfaceNormalMap(p_placement) {
  addTexture("Height Map", &m_heightMap, "material_surfParallax_heightMap", false, "0010");
  addLaidOut(makeReference<MatFieldEnum>("Channel", &channel, kChannels, "material_surfParallax_channel"), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Depth", &depth, "material_surfParallax_depth", 0.0f, 0.5f, 2.0f), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Depth Center", &depthCenter, "material_surfParallax_depthCenter", 0.0f,
                                          1.0f, 1.0f),
             "1010");
}

SRSurfaceParallaxMap::~SRSurfaceParallaxMap() { m_heightMap = nullptr; }

// Passes 4 and 5 get just the normal map's group, and pass 9 gets none.
void SRSurfaceParallaxMap::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass != 4 && p_pass != 5 && p_pass != 9) r_defines.groups.push_back({"surface/parallaxMap", {}});
  SRSurfaceNormalMap::addShaderSources(p_pass, r_defines);
}

void SRSurfaceParallaxMap::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRSurfaceNormalMap::bindUniforms(p_pass, p_context);
  // Without a height map the normal map's alpha carries the height.
  const TextureResource* texture = m_heightMap ? m_heightMap.get() : either(m_normalMap, m_flatNormal);
  // The "Channel" field applies only to a height map; the fallback ignores it and reads channel 3,
  // alpha.
  const int32_t heightChannel = m_heightMap ? channel : 3;
  cpr::Render::setTexture("tParallaxHeightMap", gpuTexture(texture));
  // The centre is uploaded inverted: a centre of 0.25 becomes an offset of 0.75.
  const float depthOffset[2] = {depth, 1.0f - depthCenter};
  cpr::Render::setVec2Array("uParallaxDepthOffset", depthOffset, 1);
  float swizzle[4];
  // Takes the texture chosen above, so the swizzle matches what is bound, fallback included.
  channelSwizzle(texture, heightChannel, swizzle);
  cpr::Render::setVec4Array("uParallaxSwizzle", swizzle, 1);
}

}  // namespace orvo
