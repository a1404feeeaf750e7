// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/texturesetmaterial.h"

#include <cstring>
#include <string>

#include "core/log.h"
#include "core/path.h"
#include "imagefile/imagefile.h"
#include "material/materialcreate.h"
#include "material/materialfilelookup.h"
#include "material/materialresource.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"
#include "material/subroutineslots.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"
#include "resource/texturehistogram.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

struct BaseTargets {
  TextureTarget whole;
  TextureTarget alpha;
};

const TextureTarget kNone{};

std::vector<TextureSuffixEntry> buildTable() {
  const BaseTargets albedo{{2, "SRAlbedoMap", "Albedo Map", true, false}, kNone};
  const BaseTargets albedoAlpha{{2, "SRAlbedoMap", "Albedo Map", true, false},
                                {13, "SRTransparencyDither", "Use Albedo Alpha", false, false}};
  const BaseTargets gloss{{6, "SRMicrosurfaceGlossMap", "Gloss Map", false, false}, kNone};
  const BaseTargets roughness{{6, "SRMicrosurfaceRoughnessMap", "Roughness Map", false, false}, kNone};
  const BaseTargets specular{{7, "SRReflectivitySpecularMap", "Specular Map", true, false},
                             {6, "SRMicrosurfaceGlossMap", "Gloss Map", true, true}};
  const BaseTargets metalness{{7, "SRReflectivityMetalnessMap", "Metalness Map", true, false},
                              {6, "SRMicrosurfaceGlossMap", "Gloss Map", true, true}};
  const BaseTargets normal{{1, "SRSurfaceNormalMap", "Normal Map", false, false}, kNone};
  const BaseTargets parallax{{1, "SRSurfaceParallaxMap", "Height Map", false, false}, kNone};
  const BaseTargets height{{1, "SRSurfaceParallaxMap", "Height Map", false, false}, kNone};
  const BaseTargets displacement{{0, "SRDisplacementHeight", "Displacement Map", false, false}, kNone};
  const BaseTargets scatter{{4, "SRTransmissionSubsurfaceScatter", "Scatter Map", true, false}, kNone};
  const BaseTargets fuzz{{3, "SRDiffusionMicrofiber", "Fuzz Map", true, false}, kNone};
  const BaseTargets emissive{{11, "SREmissiveMap", "Emissive Map", true, false}, kNone};
  const BaseTargets alpha{{13, "SRTransparencyDither", "Alpha Map", false, false}, kNone};
  const BaseTargets occlusion{{12, "SROcclusionMap", "Occlusion Map", true, false}, kNone};
  const BaseTargets cavity{{12, "SROcclusionMap", "Cavity Map", true, false}, kNone};

  struct Row {
    const BaseTargets* base;
    std::vector<const char*> suffixes;
  };
  const Row rows[] = {
      {&albedo,
       {"_a", "_al", "_alb", "_albedo", "_base", "_basecolor", "_basecolormap", "_basecolor_map", "_basecolour",
        "_basecolourmap", "_basecolour_map", "_basemap", "_base_col", "_base_color", "_base_color_map",
        "_base_colour", "_base_colour_map", "_base_map", "_col", "_color", "_colormap", "_color_map", "_colour",
        "_colourmap", "_colour_map", "_d", "_diff", "_diffuse", "_diffusemap", "_diffuse_map"}},
      {&albedoAlpha, {"_alba", "_alb_a"}},
      {&gloss,
       {"_g", "_gl", "_glo", "_gloss", "_glossiness", "_glossinessmap", "_glossiness_map", "_glossmap", "_glossy",
        "_glossymap", "_glossy_map", "_gloss_map"}},
      {&roughness, {"_r", "_rgh", "_ro", "_rou", "_rough", "_roughmap", "_roughness", "_roughnessmap", "_rough_map"}},
      {&specular,
       {"_s", "_sp", "_spc", "_spec", "_specular", "_specularity", "_specularitymap", "_specularity_map",
        "_specularmap", "_specular_map"}},
      {&metalness,
       {"_m", "_met", "_metal", "_metallic", "_metallicmap", "_metallic_map", "_metalmap", "_metalness",
        "_metalnessmap", "_metalness_map", "_metal_map", "_mt", "_mtl"}},
      {&normal,
       {"_n", "_nm", "_nor", "_norm", "_normal", "_normalmap", "_normals", "_normalsmap", "_normals_map",
        "_normal_map", "_nrm", "_nrml"}},
      {&parallax, {"_par", "_para", "_parallax", "_parallaxmap", "_parallax_map", "_plx"}},
      {&height, {"_h", "_height", "_heightmap", "_height_map"}},
      {&displacement, {"_disp", "_displace", "_displacement", "_displacementmap", "_displacement_map", "_dsp"}},
      {&scatter,
       {"_derm", "_dermis", "_scatter", "_scattercolor", "_scattercolour", "_scattermap", "_scatter_color",
        "_scatter_map", "_skin", "_skinmap", "_skin_map", "_subdermis", "_subdermismap", "_subdermis_map"}},
      {&fuzz, {"_f", "_fuz", "_fuzz", "_fuzzmap", "_fuzz_map", "_fz"}},
      {&emissive,
       {"_e", "_em", "_emission", "_emissionmap", "_emission_map", "_emissive", "_emissivemap", "_emissive_map",
        "_emit", "_glow"}},
      {&alpha,
       {"_alpha", "_alphamap", "_alpha_map", "_opacity", "_opacitymap", "_opacity_map", "_transmission",
        "_transmissionmap", "_transmission_map", "_transparency", "_transparencymap", "_transparency_map"}},
      {&occlusion,
       {"_ao", "_aomap", "_ao_map", "_amb", "_ambient", "_ambientmap", "_ambient_map", "_ambientocclusion",
        "_ambientocclusionmap", "_ambientocclusion_map", "_occlusion", "_occlusionmap", "_occlusion_map"}},
      {&cavity, {"_c", "_cav", "_cavity", "_cavitymap", "_cavity_map"}},
  };
  std::vector<TextureSuffixEntry> table;
  for (const Row& row : rows) {
    for (const char* suffix : row.suffixes) {
      TextureSuffixEntry entry;
      entry.suffix = suffix;
      entry.targets[0] = row.base->whole;
      entry.targets[4] = row.base->alpha;
      table.push_back(entry);
    }
  }
  return table;
}

std::string lowerAscii(std::string p_text) {
  for (char& c : p_text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return p_text;
}

// Whether the field holds a texture, loaded or still loading.
bool holdsTexture(MatField& p_field) {
  auto* texture = dynamic_cast<MatFieldTexture*>(&p_field);
  return texture && (texture->box().texture() || texture->hasPendingLoad());
}

// Whether every texel of the texture is opaque, as a texture made from a file without alpha
// (grey, RGB, JPEG) is: its alpha says nothing. False when it cannot be measured.
bool alphaIsOpaque(const TextureResource& p_texture) {
  HistogramData histogram;
  if (!computeTextureHistogram(histogram, &p_texture.texture()) || !histogram.bins || !histogram.pixelCount)
    return false;
  const uint32_t* alpha = histogram.bins + 3 * 256;
  return alpha[255] == histogram.pixelCount;
}

}  // namespace

const std::vector<TextureSuffixEntry>& textureSuffixTable() {
  static const std::vector<TextureSuffixEntry> table = buildTable();
  return table;
}

std::string textureSetMaterialName(const char* p_path) {
  std::string stem = pathStripExtension(p_path ? p_path : "");
  const size_t cut = stem.rfind('_');
  if (cut != std::string::npos) stem.erase(cut);
  return pathFileName(stem.c_str());
}

void applyTextureTarget(MaterialResource& r_material, bool p_overwrite, const char* p_file, int32_t p_channel,
                        const TextureTarget& p_target) {
  if (p_target.slot < 0 || p_target.slot >= 16) return;
  SmartReference<MaterialSubroutine> existing = r_material.getSubroutine(p_target.slot);
  SmartReference<MaterialSubroutine> subroutine;
  if (existing) {
    const std::string& current = existing->getClassName();
    if (current == p_target.subroutineClass ||
        (current == "SRSurfaceParallaxMap" && std::strcmp(p_target.subroutineClass, "SRSurfaceNormalMap") == 0) ||
        (current == "SRTransmissionSubsurfaceScatter" &&
         std::strcmp(p_target.subroutineClass, "SRDiffusionMicrofiber") == 0))
      subroutine = existing;
  }
  if (!subroutine) {
    SubroutinePlacement placement{&r_material, p_target.slot};
    subroutine = createSubroutineByClassName(placement, p_target.subroutineClass);
    if (!subroutine) return;
    if (existing) subroutine->copyFieldsFrom(*existing);
  }
  SmartReference<MatField> field = subroutine->findField(p_target.field);
  if (!field) return;
  if (field->getTypeCode() == MATFIELD_TEXTURE) {
    if ((!p_overwrite || p_target.keepExisting) && holdsTexture(*field)) return;
    cpr::TextureDesc desc;
    desc.sampler.anisotropy = 4;
    desc.sRGB = p_target.sRGB ? 1 : 0;
    std::string error;
    SmartReference<TextureResource> texture = getTextureResource(p_file, desc, 0, true, &error);
    // A sibling that does not load (a damaged file, a format we do not read) leaves the slot as
    // it was: a new import of the set would otherwise trade the material's working map, and the
    // subroutine holding it, for an empty field.
    if (!texture) {
      logWarning("texture set: %s not used: %s", p_file, error.empty() ? "it cannot be read" : error.c_str());
      return;
    }
    // A map whose alpha is opaque throughout carries nothing for an alpha target: a grey or
    // RGB metalness or specular map would otherwise become a gloss map reading 1 everywhere, a
    // mirror in place of the material's own microsurface.
    if (p_channel == 3 && texture && alphaIsOpaque(*texture)) return;
    static_cast<MatFieldTexture&>(*field).setTexture(texture, true);
  }
  SmartReference<MatField> channel = subroutine->findField("Channel");
  if (channel && channel->getTypeCode() == MATFIELD_ENUM) {
    auto& choice = static_cast<MatFieldEnum&>(*channel);
    const int32_t entries = int32_t(choice.choices().size());
    subroutine->setEnumField("Channel", p_channel <= entries - 1 ? p_channel : 0);
  }
  r_material.placeSubroutine(p_target.slot, subroutine);
}

void applyTextureSet(MaterialResource& r_material, const char* p_path, bool p_overwrite) {
  if (!p_path || !p_path[0]) return;
  const std::string extension = pathExtension(p_path);
  const std::string base = pathStripExtension(p_path);
  const std::string folder = pathFolder(base.c_str());
  // The suffix is looked for in the file name only: a folder such as "my_normal_maps/" must not
  // hide the "_normal" of rock_normal.png.
  std::string stem = base.substr(folder.size());
  const std::string lower = lowerAscii(stem);
  const std::vector<TextureSuffixEntry>& table = textureSuffixTable();
  for (const TextureSuffixEntry& entry : table) {
    const size_t at = lower.find(entry.suffix);
    if (at == std::string::npos) continue;
    if (at + std::strlen(entry.suffix) != lower.size()) continue;
    stem.erase(at);
    break;
  }
  for (const TextureSuffixEntry& entry : table) {
    std::string found;
    if (!findFileInFolder(folder, stem + entry.suffix + extension, found)) continue;
    const std::string file = folder + found;
    for (int32_t channel = 0; channel < 4; ++channel)
      applyTextureTarget(r_material, p_overwrite, file.c_str(), channel, entry.targets[1 + channel]);
    applyTextureTarget(r_material, p_overwrite, file.c_str(), 4, entry.targets[0]);
  }
  r_material.compileShaders(0, false);
}

SmartReference<MaterialResource> materialFromTextureSet(const char* p_name, const char* p_path) {
  if (!p_path || !p_path[0]) return SmartReference<MaterialResource>();
  // A texture that is not there (a mistyped path, a file moved since it was chosen) makes no
  // material: the set is found from that file, and an empty template material named after it
  // would stand in the palette as if the import had worked.
  if (!isFileReadable(p_path)) {
    logError("cannot open image %s", p_path);
    return SmartReference<MaterialResource>();
  }
  ResourceFolderScope scope(pathFolder(p_path));
  const std::string name = p_name ? std::string(p_name) : textureSetMaterialName(p_path);
  SmartReference<MaterialResource> material;
  Resource* cached = findResource(name.c_str());
  const bool made = !cached || cached->typeCode() != RESOURCE_MATERIAL;
  if (!made)
    material = static_cast<MaterialResource*>(cached);
  else
    material = createMaterial(name.c_str(), nullptr, true);
  if (!material) return material;
  const std::string before = made ? material->toString() : std::string();
  applyTextureSet(*material, p_path, true);
  // A new material that took nothing from the set while the file itself is no image it can
  // read (damaged, or of a format that is not read) is only the template under the file's name:
  // the import failed. A readable file without a suffix still makes its material.
  if (made && material->toString() == before) {
    std::string error;
    if (!hasLevels(loadImageFile(p_path, false, &error))) {
      logError("cannot import material from texture %s: %s", p_path, error.empty() ? "it cannot be read" : error.c_str());
      releaseResource(material.get());
      return SmartReference<MaterialResource>();
    }
  }
  return material;
}

}  // namespace orvo
