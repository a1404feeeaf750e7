// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srreflectionglints.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/filestream.h"
#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "render/scenerendercontext.h"
#include "resource/skyboxresource.h"

namespace orvo {

namespace {

// Supplies the shader sources and uniforms that add sparkling glints to the base reflection. The
// constructor obtains the two dictionary textures, shared through the resource registry, and then
// declares fields over the public members. For a given pass, addShaderSources() picks the shader
// groups and bindUniforms() sends the textures and the values derived from those members. Both
// methods run the base class first and tell the same passes apart: 3, 7 and the trace passes 10 to
// 12. A change to that set in one has to be matched in the other.
const char* const kPDFPath = "data/texture/glints/glintsPDF16f.bin";
const char* const kCDFPath = "data/texture/glints/glintsCDF8.bin";

bool isTracePass(uint32_t p_pass) { return p_pass >= 10 && p_pass <= 12; }

// For an array texture the depth carries the number of layers, here 64 x 16 = 1024, each a single
// row of 64 texels. The sampler is left at its defaults, so a caller that needs filtering sets it
// afterwards.
cpr::TextureDesc dictionaryDesc(uint8_t p_format) {
  cpr::TextureDesc desc;
  desc.width = SRReflectionGlints::DICTIONARY_R;
  desc.height = 1;
  desc.depth = SRReflectionGlints::DICTIONARY_D * SRReflectionGlints::DICTIONARY_L;
  desc.mipLevels = 1;
  desc.type = cpr::TEXTURE_ARRAY;
  desc.format = p_format;
  return desc;
}

// A volume of 16 texels a side with one mip level, filtered linearly on all three axes.
cpr::TextureDesc beckmannDesc() {
  cpr::TextureDesc desc;
  desc.width = desc.height = desc.depth = 16;
  desc.mipLevels = 1;
  desc.type = 2;
  desc.format = 19;
  desc.loadStore = 1;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_LINEAR;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
  desc.sampler.anisotropy = 1;
  return desc;
}

// The whole file into r_bytes, which must come out exactly p_size bytes long. A file that does
// not open or has another size is logged and refused.
bool readDictionaryFile(const char* p_path, std::vector<uint8_t>& r_bytes, size_t p_size) {
  FileStream file;
  if (!file.open(p_path, FILE_MODE_READ)) {
    logError("SRReflectionGlints::buildDictionaryTexture - Error opening file %s", p_path);
    return false;
  }
  // The size is checked before the buffer is allocated, so a wrong file costs no memory and the
  // layer offsets computed later stay inside the buffer.
  if (file.size() != int64_t(p_size)) {
    logError("SRReflectionGlints::buildDictionaryTexture - %s has %" PRId64 " bytes, expected %zu", p_path, file.size(),
             p_size);
    return false;
  }
  r_bytes.resize(p_size);
  // A short read is a failure too. r_bytes has its full size by then, so callers must go by the
  // return value and not by the size of the vector.
  if (file.read(r_bytes.data(), int64_t(p_size)) != int64_t(p_size)) {
    logError("SRReflectionGlints::buildDictionaryTexture - cannot read %s", p_path);
    return false;
  }
  return true;
}

// Layer by layer through a write mapping; false when a mapping fails.
bool uploadLayer(TextureResource& r_texture, uint32_t p_layer, const uint8_t* p_texels, size_t p_bytes) {
  cpr::Texture& texture = r_texture.texture();
  const cpr::TextureMapping mapping = texture.map(cpr::BUFFER_MAP_WRITE, 0, p_layer);
  if (!mapping.data) return false;
  // One copy is enough because a layer is one row high, so no row pitch comes into play. p_bytes
  // must be exactly the bytes of one layer.
  std::memcpy(mapping.data, p_texels, p_bytes);
  // A failed unmap counts as a failed upload, just as a failed map does.
  return texture.unmap(0, p_layer);
}

}  // namespace

SRReflectionGlints::SRReflectionGlints(const SubroutinePlacement& p_placement) : SRReflection(p_placement) {
  // Runs before any field exists and reports failure only through the log, so construction carries
  // on without filled dictionaries.
  buildDictionaryTexture();
  // The file stores its roughness rows from the roughest down; the DDS reader already hands them
  // to the texture bottom first, so row 0 is the smoothest, as the shaders read sqrt(alpha).
  m_fresnelBeckmann = getTextureResource("data/texture/bsdf/beckmannfresnel.dds", beckmannDesc(), 0, true);
  m_white = loadDefault("data/texture/white.tga");
  MatFieldTexture* glintMap = addTexture("Glint Map", &m_glintMap, "material_glint_map_texture", false, "0010");
  // The intensity field is added further down. That works because it is looked up by name when the
  // callback runs, so the string here must match that field's name.
  glintMap->setOnTextureSet([this]() { setFloatField("Glint Intensity", 1.0f); });
  const std::vector<std::string> channels = {"R", "G", "B", "A"};
  addLaidOut(makeReference<MatFieldEnum>("Channel", &glintMapChannel, channels, "material_glint_map_channel"), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Glint Intensity", &glintIntensity, "material_glint_intensity", 0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Glint Density", &glintDensity, "material_glint_density", 0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Glint Scale", &glintScale, "material_glint_scale", 0.1f, 10.0f, 4.0f), "1010");
  MatFieldTexture* roughnessMap =
      addTexture("Roughness Map", &m_roughnessMap, "material_glint_roughness_map", false, "0010");
  roughnessMap->setOnTextureSet([this]() { setFloatField("Glint Roughness", 1.0f); });
  addLaidOut(makeReference<MatFieldEnum>("Channel;roughness", &roughnessChannel, channels,
                                         "material_glint_roughness_channel"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Glint Roughness", &glintRoughness, "material_glint_roughness", 0.0f, 1.0f,
                                          1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldBool>("Invert;roughness", &invertRoughness, "material_glint_roughness_invert"),
             "0000");
  addLaidOut(makeReference<MatFieldBool>("Use Microsurface", &useMicrosurface, "material_glint_use_microsurface"), "1000");
}

// Lets go of this object's references only. The dictionaries may also be in use by other glint
// subroutines that found them in the registry.
SRReflectionGlints::~SRReflectionGlints() {
  m_cdf = nullptr;
  m_pdf = nullptr;
  m_fresnelBeckmann = nullptr;
  m_roughnessMap = nullptr;
  m_white = nullptr;
  m_glintMap = nullptr;
}

// Leaves by one of three ways: both textures shared, both newly filled and registered, or an error
// logged with nothing registered.
void SRReflectionGlints::buildDictionaryTexture() {
  Resource* pdf = findResource("glintsPDF");
  Resource* cdf = findResource("glintsCDF");
  // Both have to be present, since a density texture is of use only with its matching sums; if one
  // is missing, both are built anew. The type codes are tested because the static_casts below
  // check nothing themselves.
  if (pdf && cdf && pdf->typeCode() == RESOURCE_TEXTURE && cdf->typeCode() == RESOURCE_TEXTURE) {
    m_pdf = SmartReference<TextureResource>(static_cast<TextureResource*>(pdf));
    m_cdf = SmartReference<TextureResource>(static_cast<TextureResource*>(cdf));
    return;
  }
  cpr::TextureDesc pdfDesc = dictionaryDesc(cpr::RGBA_FLOAT16);
  // Only the density texture gets linear filtering set here; the sums keep the default sampler of
  // the descriptor.
  pdfDesc.sampler.minifyFilter = pdfDesc.sampler.magnifyFilter = pdfDesc.sampler.mipFilter = cpr::FILTER_LINEAR;
  pdfDesc.sampler.wrap[0] = pdfDesc.sampler.wrap[1] = 0;
  pdfDesc.sampler.anisotropy = 1;
  m_pdf = createTextureResource(pdfDesc, ImageHandle(), 0);
  m_cdf = createTextureResource(dictionaryDesc(cpr::BGRA8), ImageHandle(), 0);
  if (!m_pdf || !m_cdf) {
    logError("SRReflectionGlints::buildDictionaryTexture - cannot create the dictionary textures");
    return;
  }
  const size_t layers = size_t(DICTIONARY_D) * DICTIONARY_L;
  // Bytes per layer: an RGBA16F texel takes 8 and a BGRA8 texel 4, which gives 64 x 8 = 512 and 64
  // x 4 = 256. Over 1024 layers the files must therefore hold 524288 and 262144 bytes.
  const size_t pdfLayer = DICTIONARY_R * 8, cdfLayer = DICTIONARY_R * 4;
  std::vector<uint8_t> pdfBytes, cdfBytes;
  // Both files are read in full before the first upload, so a bad second file leaves both textures
  // untouched.
  if (!readDictionaryFile(kPDFPath, pdfBytes, layers * pdfLayer)) return;
  if (!readDictionaryFile(kCDFPath, cdfBytes, layers * cdfLayer)) return;
  for (uint32_t i = 0; i < DICTIONARY_D; ++i) {
    for (uint32_t j = 0; j < DICTIONARY_L; ++j) {
      // Levels run fastest. Distribution 2, level 5 is layer 5 + 16 x 2 = 37, found at byte 37 x
      // 512 = 18944 of the densities and 37 x 256 = 9472 of the sums.
      const uint32_t e = j + DICTIONARY_L * i;
      if (!uploadLayer(*m_pdf, e, pdfBytes.data() + e * pdfLayer, pdfLayer) ||
          !uploadLayer(*m_cdf, e, cdfBytes.data() + e * cdfLayer, cdfLayer)) {
        logError("SRReflectionGlints::buildDictionaryTexture - cannot upload layer %u", e);
        return;
      }
    }
  }
  // Registration waits until each layer is uploaded, so a lookup by these names cannot return
  // half-filled textures.
  releaseResource(m_pdf.get());
  registerResource(m_pdf.get(), "glintsPDF");
  releaseResource(m_cdf.get());
  registerResource(m_cdf.get(), "glintsCDF");
}

void SRReflectionGlints::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  SRReflection::addShaderSources(p_pass, r_defines);
  if (p_pass == 3) {
    ShaderDefineGroup group{"reflection/lightGlints", {}};
    // The defines must be in the group before it is moved into r_defines; afterwards the local is
    // empty.
    addNameDefines(group, {"ReflectionGlintsEnv", "ReflectionGlintsLight"});
    r_defines.groups.push_back(std::move(group));
    r_defines.groups.push_back({"reflection/glintMap", {}});
  } else if (p_pass == 7) {
    r_defines.groups.push_back({"reflection/glintMap", {}});
  } else if (isTracePass(p_pass)) {
    r_defines.addDefine({"RT_TRANSMISSION_GLINTS", "", ""});
    ShaderDefineGroup group{"reflection/sampleGlints", {}};
    addNameDefines(group, {"ReflectionGlintsEvaluate", "ReflectionGlintsSample", "ReflectionGlintsFresnel"});
    r_defines.groups.push_back(std::move(group));
    r_defines.groups.push_back({"reflection/glintMap", {}});
  }
}

void SRReflectionGlints::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRReflection::bindUniforms(p_pass, p_context);
  if (p_pass == 3) bindSky(p_context);
  // Sent in every pass, ahead of the early return. Trace passes use the context's random seed, the
  // others its dither value.
  cpr::Render::setInt("uGlintsSeed", int32_t(isTracePass(p_pass) ? p_context.randomSeed : p_context.dither));
  // These are the passes for which addShaderSources() adds a glint group; the rest need nothing
  // below.
  if (p_pass != 3 && p_pass != 7 && !isTracePass(p_pass)) return;
  cpr::Render::setTexture("tFresnelBeckmann", gpuTexture(m_fresnelBeckmann.get()));
  cpr::Render::setTexture("tGlintsPDFTex", gpuTexture(m_pdf.get()));
  cpr::Render::setTexture("tGlintsCDFTex", gpuTexture(m_cdf.get()));
  float swizzle[4];
  channelUnit(glintMapChannel, swizzle);
  cpr::Render::setVec4Array("uGlintsMapSwizzle", swizzle, 1);
  const float bias[2] = {clamp01(glintIntensity), 0.0f};
  cpr::Render::setVec2Array("uGlintsMapBias", bias, 1);
  cpr::Render::setTexture("tGlintMap", gpuTexture(either(m_glintMap, m_white)));
  // glintK = 1 gives p = 0 and e = 25, glintK = 0 gives e = 50, and 0.5 gives p = 0.0625 and e =
  // 26.5625. The fourth power keeps e near 25 for most of the range. Even exp(50) fits in a float.
  const float t = clamp01(1.0f - glintK);
  const float p = t * t * t * t;
  const float e = 25.0f * (1.0f - p) + 50.0f * p;
  // An output of no pixels (no render options) counts as one pixel, so that the footprint
  // scale stays finite.
  const SceneRenderOptions* options = p_context.options;
  const float width = float(std::max<uint32_t>(1, options ? options->width : 1));
  const float height = float(std::max<uint32_t>(1, options ? options->height : 1));
  // A scale from text below the field's range (0 or negative) would make the cells infinitely
  // small: it counts as the smallest scale the field offers.
  const float scale = glintScale >= 0.1f ? glintScale : 0.1f;
  // The last component is relative to a 1920 x 1080 output: there, scale 1 gives 1, while 3840 x
  // 2160 gives 0.5 and scale 2 on top of that 0.25.
  const float setting[4] = {glintDensity, e, std::exp(e), ((1920.0f / width + 1080.0f / height) * 0.5f) / scale};
  cpr::Render::setVec4Array("uGlintSetting", setting, 1);
  const TextureResource* roughnessMap = either(m_roughnessMap, m_white);
  cpr::Render::setTexture("tGlintRoughnessMap", gpuTexture(roughnessMap));
  const float r = clamp01(glintRoughness);
  // Scale and offset for the map value. With r = 0.4 a texel of 0.5 becomes 0.2, or 1 - 0.2 = 0.8
  // when inverted.
  const float scaleBias[2] = {invertRoughness ? -r : r, invertRoughness ? 1.0f : 0.0f};
  cpr::Render::setVec2Array("uGlintRoughnessScaleBias", scaleBias, 1);
  float roughnessSwizzle[4];
  channelSwizzle(roughnessMap, roughnessChannel, roughnessSwizzle);
  cpr::Render::setVec4Array("uGlintRoughnessSwizzle", roughnessSwizzle, 1);
  cpr::Render::setInt("uGlintUseMicrofacet", useMicrosurface ? 1 : 0);
  // Reads the top of the matrix stack, so the model matrix of the object being drawn must be in
  // place before this call.
  const float* model = cpr::Mat::getTop(cpr::Mat::MODEL);
  const float* corner = p_context.bounds + 3;
  float v[3];
  // Only the rotation and scale columns are applied. The translation is left out, so moving an
  // object does not alter its extent.
  for (int k = 0; k < 3; ++k) v[k] = corner[0] * model[k] + corner[1] * model[4 + k] + corner[2] * model[8 + k];
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Half the length, inverted: (2, 1, 2) under an identity matrix has length 3 and gives 1 / 1.5 =
  // 0.667. The lower limit keeps empty bounds from dividing by zero.
  cpr::Render::setFloat("uGlintExtent", 1.0f / std::max(1e-9f, 0.5f * length));
  // The 16 has to stay equal to DICTIONARY_L, and the 64 to the other dimensions of the
  // dictionary.
  cpr::Render::setInt2Array("uDictionaryInfo", dictionaryInfo, 1);
}

}  // namespace orvo
