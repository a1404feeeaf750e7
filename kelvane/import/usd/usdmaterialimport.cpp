// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// importUSDMaterial: the program material for a mesh prim or geometry subset, from the bound
// USD material's "orvoMaterial" (the program's own material text, or the path of a material
// file) or from the inputs of its UsdPreviewSurface shader, input by input onto the shading
// subroutines.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/eventqueue.h"
#include "core/log.h"
#include "core/text.h"
#include "core/uniquename.h"
#include "import/usd/modelloaderusd.h"
#include "import/usd/usdtextureinput.h"
#include "material/materialanimator.h"
#include "material/materialcreate.h"
#include "material/materialfile.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "resource/resource.h"
#include "usd/usdschema.h"

namespace orvo {

namespace {

// Slot numbers for setSubroutine and getSubroutine, which have to agree with the material's own
// slot order. Slots 3 to 5 are not touched by this import.
constexpr int32_t kSlotDisplacement = 0, kSlotSurface = 1, kSlotAlbedo = 2, kSlotMicrosurface = 6,
                  kSlotReflectivity = 7, kSlotCoatReflection = 8, kSlotCoatMicrosurface = 9, kSlotCoatReflectivity = 10,
                  kSlotEmission = 11, kSlotOcclusion = 12, kSlotTransparency = 13;

// Asks for a resource of whatever type, since materials share their names with the other cached
// resources.
bool isMaterialNameFree(const char* p_name) { return findResource(p_name) == nullptr; }

// A name no cached resource has, counting on past the thousand numbers makeUniqueName tries: a
// name already taken would hand the file's material the scene's own one to rewrite.
std::string uniqueMaterialName(const std::string& p_name) {
  uint64_t next = 0;
  return makeUniqueNameCountingOn(
      p_name, 256, [](const std::string& p_candidate) { return isMaterialNameFree(p_candidate.c_str()); }, true, " ",
      next);
}

SmartReference<MaterialResource> cachedMaterial(const std::string& p_name) {
  Resource* resource = findResource(p_name.c_str());
  // A name held by a resource of another type gives null too, so null does not mean that the name
  // is free. The type test is also what makes the static_cast below valid.
  if (!resource || resource->typeCode() != RESOURCE_MATERIAL) return nullptr;
  return SmartReference<MaterialResource>(static_cast<MaterialResource*>(resource));
}

// A cached material of the name is returned as it stands and p_text is then ignored. A caller that
// wants the text used has to pass a name that is free.
SmartReference<MaterialResource> findOrCreateMaterial(const std::string& p_name, const char* p_text) {
  if (SmartReference<MaterialResource> found = cachedMaterial(p_name)) return found;
  SmartReference<MaterialResource> material(new MaterialResource());
  // Parsed before it is registered, so a text that fails leaves nothing under the name. A null
  // text stands for the default material.
  if (!material->fromString(p_text ? p_text : kDefaultMaterialText)) return nullptr;
  registerResource(material.get(), p_name.c_str());
  if (MaterialAnimator* animator = material->getAnimator()) animator->verifyActiveSubRoutines();
  return material;
}

// A material file the stage names, read through the material-file reader with its texture
// references confined to the stage's folder; with p_shared a cached material of the name is
// returned instead. Files inside a package are not read.
SmartReference<MaterialResource> loadMaterial(const std::string& p_name, const std::string& p_asset, bool p_shared,
                                              const USDImportContext& p_context, const std::string& p_anchor) {
  // Without p_shared the file is read even when the name is cached. The replace mode of
  // importUSDMaterial needs that, as it copies the file's content into the cached material.
  if (p_shared) {
    if (SmartReference<MaterialResource> found = cachedMaterial(p_name)) return found;
  }
  std::string relative;
  if (!p_context.stage->resolveAsset(p_asset, p_anchor, relative) || p_context.stage->isPackage()) return nullptr;
  const std::string path = p_context.stage->assetFile(relative);
  // The qualifier is needed: inside this unnamed namespace the plain name finds this helper and
  // hides the function of the same name declared in orvo.
  return orvo::loadMaterial(p_name.c_str(), path.c_str(), p_shared, [&p_context](const std::string& p_text) {
    return confineUSDMaterialText(p_context, p_text);
  });
}

void setSlot(MaterialResource& r_material, const char* p_label, int32_t p_slot) {
  bool changed = false;
  r_material.setSubroutine(p_label, p_slot, changed, true);
}

// Channel fields are enumerations of R, G, B, A.
void setChannel(MaterialSubroutine& r_subroutine, const char* p_name, int32_t p_channel) {
  // A subroutine without an enumeration of that name gets the index as a number instead, so blue
  // is written as 2.0.
  if (!r_subroutine.setEnumField(p_name, p_channel)) r_subroutine.setFloatField(p_name, float(p_channel));
}

void setColor(MaterialSubroutine& r_subroutine, const char* p_name, const float* p_value) {
  // Texture inputs carry a fourth component, which a colour field does not take.
  const float rgb[3] = {p_value[0], p_value[1], p_value[2]};
  r_subroutine.setColorField(p_name, rgb);
}

void appendName(const std::string& p_name) {
  // The list outlives a single call: importUSDMaterial looks in it to tell a name this import has
  // already dealt with from one that was in the scene before.
  importedMaterialNames.push_back(p_name);
}

bool nameTaken(const std::string& p_name) {
  return std::find(importedMaterialNames.begin(), importedMaterialNames.end(), p_name) != importedMaterialNames.end();
}

// Relative texture references of material text ("@Tex file \"./x.png\"") are put in the stage's
// folder.
std::string rewriteTexturePaths(std::string p_text, const std::string& p_folder) {
  // The keyword is 9 characters long, so the quote is at offset 10 and the path starts at offset
  // 11. The two characters "./" give way to the folder, which therefore has to end in a separator:
  // with "/a/", "./x.png" becomes "/a/x.png". The size test keeps both replaced characters inside
  // the text.
  size_t at = p_text.find("@Tex file");
  while (at != std::string::npos) {
    if (at + 12 < p_text.size() && p_text[at + 10] == '"' && p_text[at + 11] == '.') {
      p_text.replace(at + 11, 2, p_folder);
    }
    // Goes on from the quote, behind the keyword just handled, so the same place is not found
    // again.
    at = p_text.find("@Tex file", at + 10);
  }
  return p_text;
}

// Works in three stages: the shader's inputs are read, which may start texture loads; inputs left
// out get the surface's defaults; then the slots are filled one by one. p_material may be negative
// for a mesh with no bound material. A cached material called p_name is rewritten in place, so the
// caller picks the name with that in mind.
SmartReference<MaterialResource> fromPreviewSurface(const std::string& p_name, int64_t p_material,
                                                    USDImportContext& r_context) {
  SmartReference<MaterialResource> material = findOrCreateMaterial(p_name, kDefaultMaterialText);
  if (!material) return nullptr;
  // The reflectivity slot is set without a label first, so a surface that ends in neither workflow
  // does not keep what the material text or an earlier import had there.
  setSlot(*material, nullptr, kSlotReflectivity);
  // -1 when there is no material or the material has no surface shader. The inputs then stay as
  // constructed and the slots below are filled from those.
  const int64_t shader = p_material >= 0 ? usd::usdComputeSurfaceSource(*r_context.stage, uint32_t(p_material)) : -1;
  USDTextureInput diffuse, normal, displacement, roughness, clearcoat, clearcoatRoughness, ior, opacity,
      opacityThreshold, emissive, occlusion, specular, metallic;
  // 1 is the specular workflow, 0 the metallic one, and -1 means that neither was found and no
  // reflectivity subroutine is chosen.
  int32_t workflow = -1;
  if (shader >= 0) {
    const uint32_t s = uint32_t(shader);
    readUSDTextureInput(s, diffuse, "diffuseColor", true, r_context);
    readUSDTextureInput(s, normal, "normal", false, r_context);
    readUSDTextureInput(s, displacement, "displacement", false, r_context);
    readUSDTextureInput(s, roughness, "roughness", false, r_context);
    readUSDTextureInput(s, clearcoat, "clearcoat", false, r_context);
    readUSDTextureInput(s, clearcoatRoughness, "clearcoatRoughness", false, r_context);
    readUSDTextureInput(s, ior, "ior", false, r_context);
    readUSDTextureInput(s, opacity, "opacity", false, r_context);
    readUSDTextureInput(s, opacityThreshold, "opacityThreshold", false, r_context);
    readUSDTextureInput(s, emissive, "emissiveColor", false, r_context);
    readUSDTextureInput(s, occlusion, "occlusion", false, r_context);
    const usd::UsdPrim& prim = r_context.stage->prim(s);
    // The switch decides which of the two inputs is read at all, so no texture is loaded for the
    // other. A switch without a readable number counts as 0, metallic; a number other than 0 and 1
    // leaves the workflow at -1.
    if (prim.hasAttribute("inputs:useSpecularWorkflow")) {
      int64_t value = 0;
      if (const usd::UsdValue* v = prim.value("inputs:useSpecularWorkflow")) {
        if (!v->getInt(value)) value = 0;
      }
      if (value == 1) {
        readUSDTextureInput(s, specular, "specularColor", true, r_context);
        workflow = 1;
      } else if (value == 0) {
        readUSDTextureInput(s, metallic, "metallic", false, r_context);
        workflow = 0;
      }
    } else if (prim.hasAttribute("inputs:metallic")) {
      // A surface without the workflow switch is in the metallic workflow, its default; writers
      // that leave default inputs out give their metalness this way.
      readUSDTextureInput(s, metallic, "metallic", false, r_context);
      workflow = 0;
    }
    // An input the surface leaves out, or declares with neither a value nor a connection, holds
    // the surface's default, not the neutral scale of 1 a texture input starts from.
    auto keepDefault = [&prim](USDTextureInput& r_input, const char* p_input, float p_default) {
      // A connection counts as given even without a value of its own, since its texture is then
      // scaled by what readUSDTextureInput found. This has to run after the reads, as it
      // overwrites their result.
      const usd::UsdProperty* attribute = prim.attribute(std::string("inputs:") + p_input);
      if (attribute && (attribute->value() || !attribute->targets.empty())) return;
      for (float& v : r_input.value) v = p_default;
    };
    // These fill all components alike: a missing diffuseColor becomes a grey of 0.18, and a
    // missing emissiveColor becomes 0 and does not glow.
    keepDefault(diffuse, "diffuseColor", 0.18f);
    keepDefault(roughness, "roughness", 0.5f);
    keepDefault(metallic, "metallic", 0.0f);
    keepDefault(emissive, "emissiveColor", 0.0f);
    keepDefault(clearcoatRoughness, "clearcoatRoughness", 0.01f);
  }
  MaterialResource& m = *material;
  // The slot has to be set before its subroutine is asked for, as getSubroutine gives what the
  // slot holds at that moment. The same pair of steps repeats for the slots below, with a null
  // test in case the slot stays empty.
  setSlot(m, "Albedo", kSlotAlbedo);
  if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotAlbedo)) {
    sub->setTextureField("Albedo Map", takeInputTexture(diffuse));
    setColor(*sub, "Color", diffuse.value);
  }
  setSlot(m, "Normals", kSlotSurface);
  if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotSurface)) {
    sub->setTextureField("Normal Map", takeInputTexture(normal));
    // Just the sign of each component is used: a scale of -1 on the second one sets "Flip Y",
    // while a scale of 0.5 has no effect here.
    sub->setBoolField("Flip X", normal.value[0] < 0.0f);
    sub->setBoolField("Flip Y", normal.value[1] < 0.0f);
    sub->setBoolField("Flip Z", normal.value[2] < 0.0f);
  }
  if (displacement.present) {
    SmartReference<TextureResource> texture = takeInputTexture(displacement);
    // A displacement given as a plain number has no texture and leaves the slot alone.
    if (texture) {
      setSlot(m, "Height", kSlotDisplacement);
      if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotDisplacement)) {
        const int32_t c = channelIndexFromName(displacement.channel);
        sub->setTextureField("Displacement Map", texture);
        setChannel(*sub, "Channel", c);
        // Sign and size go to separate fields: a scale of -0.2 gives "Invert" on and a "Scale" of
        // 0.2.
        sub->setBoolField("Invert", displacement.value[c] < 0.0f);
        sub->setFloatField("Scale", std::fabs(displacement.value[c]));
      }
    }
  }
  if (workflow == 1) {
    setSlot(m, "Specular", kSlotReflectivity);
    if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotReflectivity)) {
      // The channel matters for a packed texture, where one file holds several inputs side by
      // side.
      sub->setTextureField("Specular Map", takeInputTexture(specular));
      setChannel(*sub, "Channel", channelIndexFromName(specular.channel));
      setColor(*sub, "Intensity", specular.value);
    }
  } else if (workflow == 0) {
    setSlot(m, "Metalness", kSlotReflectivity);
    if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotReflectivity)) {
      const int32_t c = channelIndexFromName(metallic.channel);
      sub->setTextureField("Metalness Map", takeInputTexture(metallic));
      setChannel(*sub, "Channel", c);
      // An input left out holds the surface's default metalness, 0, not the neutral scale of 1.
      sub->setFloatField("Metalness", metallic.present ? std::fabs(metallic.value[c] + metallic.bias[c]) : 0.0f);
      // The plain metalness subroutine names its flag "Invert".
      if (!sub->setBoolField("Invert;metalness", metallic.value[c] < 0.0f)) sub->setBoolField("Invert", metallic.value[c] < 0.0f);
    }
  }
  setSlot(m, "Roughness", kSlotMicrosurface);
  if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotMicrosurface)) {
    const int32_t c = channelIndexFromName(roughness.channel);
    sub->setTextureField("Roughness Map", takeInputTexture(roughness));
    setChannel(*sub, "Channel", c);
    // As for displacement, a negative scale means an inverted map: -1 gives the invert flag and a
    // roughness of 1.
    sub->setBoolField("Invert;roughness", roughness.value[c] < 0.0f);
    sub->setFloatField("Roughness", std::fabs(roughness.value[c]));
  }
  // A coat needs a map or an amount above 0, so a clearcoat written out as 0 fills no coat slots.
  // The test relies on textureJob still being set, so the clearcoat texture must not be taken
  // before this line.
  const bool coat = clearcoat.present && (clearcoat.textureJob || clearcoat.value[0] > 0.0f);
  // With a refractive index in the file the coat's reflectivity comes from that index, otherwise
  // from the clearcoat amount and its map.
  if (coat && ior.present) {
    setSlot(m, "Refractive Index", kSlotCoatReflectivity);
    if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotCoatReflectivity)) {
      if (ior.textureJob) {
        sub->setTextureField("Refractive Index Map", takeInputTexture(ior));
        setChannel(*sub, "Channel", channelIndexFromName(ior.channel));
      }
      float index = 1.5f;
      // Read from the shader itself, as the input's own value is the scale of a texture. An index
      // that is connected but has no number gives 1.5. The cast needs a valid shader, which holds
      // here because inputs are read only when there is one.
      const usd::UsdValue* value = r_context.stage->prim(uint32_t(shader)).value("inputs:ior");
      if (!value || !value->getFloat(index)) index = 1.5f;
      sub->setFloatField("Refractive Index", index);
    }
  } else if (coat) {
    setSlot(m, "Specular", kSlotCoatReflectivity);
    if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotCoatReflectivity)) {
      sub->setTextureField("Specular Map", takeInputTexture(clearcoat));
      setChannel(*sub, "Channel", channelIndexFromName(clearcoat.channel));
      sub->setFloatField("Intensity", clearcoat.value[0]);
    }
  }
  // Asks the slot and not the coat flag, so a coat that the material already had gets its
  // roughness set from this surface too.
  if (m.getSubroutine(kSlotCoatReflectivity)) {
    setSlot(m, "Roughness", kSlotCoatMicrosurface);
    if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotCoatMicrosurface)) {
      const int32_t c = channelIndexFromName(clearcoatRoughness.channel);
      sub->setTextureField("Roughness Map", takeInputTexture(clearcoatRoughness));
      setChannel(*sub, "Channel", c);
      sub->setBoolField("Invert;roughness", clearcoatRoughness.value[c] < 0.0f);
      sub->setFloatField("Roughness", std::fabs(clearcoatRoughness.value[c]));
    }
  }
  // Comes after both coat slots, since it looks at what they hold: a reflection model is chosen as
  // soon as one of them is filled.
  if (m.getSubroutine(kSlotCoatReflectivity) || m.getSubroutine(kSlotCoatMicrosurface)) setSlot(m, "GGX", kSlotCoatReflection);
  if (opacity.present) {
    // An opacity that names no channel uses alpha, index 3. channelIndexFromName alone would turn
    // the empty name into red.
    const int32_t c = opacity.channel.empty() ? 3 : channelIndexFromName(opacity.channel);
    // Full opacity without a map needs no transparency subroutine, so the material stays opaque.
    if (opacity.textureJob || opacity.value[c] < 1.0f) {
      // A threshold above 0 asks for hard edges and gives "Cutout"; one of 0, or none at all,
      // gives "Dither". The "Threshold" field is 1 when the file has none.
      const bool cutout = opacityThreshold.present && opacityThreshold.value[0] > 0.0f;
      setSlot(m, cutout ? "Cutout" : "Dither", kSlotTransparency);
      if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotTransparency)) {
        sub->setFloatField("Threshold", opacityThreshold.present ? opacityThreshold.value[0] : 1.0f);
        sub->setTextureField("Alpha Map", takeInputTexture(opacity));
        setChannel(*sub, "Channel", c);
        sub->setFloatField("Alpha", opacity.value[c]);
      }
    }
  }
  // A black emission without a map leaves the slot alone.
  if (emissive.present && (emissive.textureJob || emissive.value[0] > 0.0f || emissive.value[1] > 0.0f ||
                           emissive.value[2] > 0.0f)) {
    setSlot(m, "Emissive", kSlotEmission);
    if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotEmission)) {
      sub->setTextureField("Emissive Map", takeInputTexture(emissive));
      float k = 0.0f;
      // The largest component becomes the intensity and the colour is divided by it: with a
      // largest component of 4, (4, 2, 1) is stored as (1, 0.5, 0.25) at intensity 4. When nothing
      // is above 0, k stays 0 and the division is skipped.
      for (float v : emissive.value) k = std::max(k, v);
      if (k > 0.0f) {
        for (float& v : emissive.value) v /= k;
      }
      sub->setFloatField("Intensity", k);
      setColor(*sub, "Glow", emissive.value);
    }
  }
  if (occlusion.present) {
    SmartReference<TextureResource> texture = takeInputTexture(occlusion);
    // As with displacement, an occlusion given as a plain number has no texture and is not carried
    // over.
    if (texture) {
      setSlot(m, "Occlusion", kSlotOcclusion);
      if (SmartReference<MaterialSubroutine> sub = m.getSubroutine(kSlotOcclusion)) {
        const int32_t c = channelIndexFromName(occlusion.channel);
        sub->setTextureField("Occlusion Map", texture);
        setChannel(*sub, "Channel", c);
        sub->setFloatField("Occlusion", occlusion.value[c]);
      }
    }
  }
  // Loads started for inputs that were not used finish under the texture cache.
  for (USDTextureInput* unused : {&diffuse, &normal, &displacement, &roughness, &clearcoat, &clearcoatRoughness, &ior,
                                  &opacity, &opacityThreshold, &emissive, &occlusion, &specular, &metallic}) {
    // A job that is still set belongs to an input no branch above took, such as the clearcoat map
    // when the coat was made from the refractive index. The texture returned here is dropped.
    if (unused->textureJob) takeInputTexture(*unused);
  }
  return material;
}

}  // namespace

// Names other than g, b and a give 0, the empty name included, so the result is a valid index into
// the four components of an input's value.
int32_t channelIndexFromName(const std::string& p_name) {
  if (p_name == "g") return 1;
  if (p_name == "b") return 2;
  if (p_name == "a") return 3;
  return 0;
}

// usdMaterialImportMode decides what happens when the scene already has a material of the name: 0
// uses it as it is, 1 rewrites it in place, 2 leaves it and makes a new one under a unique name.
// The content comes from "orvoMaterial" when that is an asset or a string, otherwise from the
// preview surface.
SmartReference<MaterialResource> importUSDMaterial(uint32_t p_prim, USDImportContext& r_context) {
  const usd::UsdStage& stage = *r_context.stage;
  const int64_t bound = usd::usdComputeBoundMaterial(stage, p_prim);
  // Bytes that are no UTF-8 become U+FFFD, as the sub-mesh's name does.
  std::string name = bound >= 0 ? wellFormedUtf8(stage.prim(uint32_t(bound)).name) : std::string();
  // A prim without a bound material ends up here as well, so such prims share the name "Default".
  if (name.empty() || name == "." || name == "..") name = "Default";

  SmartReference<MaterialResource> existing = cachedMaterial(name);
  // Wider than existing: the name may belong to a resource that is no material. Then exists is
  // true and existing null, and the branches below have to cope with that pair.
  const bool exists = findResource(name.c_str()) != nullptr;
  if (existing && (usdMaterialImportMode == 0 || nameTaken(name))) return existing;

  const usd::UsdProperty* marker = bound >= 0 ? stage.prim(uint32_t(bound)).attribute("orvoMaterial") : nullptr;
  SmartReference<MaterialResource> m;
  if (!marker) {
    // Mode 2 leaves a cached material of the name alone: the file's surface goes into a new one
    // under a unique name (findOrCreateMaterial would hand back the cached one to be rewritten).
    if (exists && usdMaterialImportMode == 2) {
      m = fromPreviewSurface(uniqueMaterialName(name), bound, r_context);
      appendName(name);
      return m;
    }
    // In mode 1 a cached material comes back from findOrCreateMaterial and its slots are
    // rewritten, so objects already using it change along with the import.
    return fromPreviewSurface(name, bound, r_context);
  }

  std::string text;
  const usd::UsdValue* value = marker->value();
  if (marker->typeName == "asset") {
    if (value) value->getText(text);
    if (!exists) {
      m = loadMaterial(name, text, true, r_context, marker->assetFolder);
    } else if (usdMaterialImportMode == 1) {
      // Read into a separate material first. If the file cannot be loaded, the scene's material
      // has not been touched.
      SmartReference<MaterialResource> loaded = loadMaterial(name, text, false, r_context, marker->assetFolder);
      if (loaded && existing) {
        // The content is copied across as text and the object itself stays, so whatever already
        // refers to the scene's material keeps a valid reference and sees the new content.
        existing->fromString(loaded->toString().c_str());
        postMaterialChange(existing.get(), 0xFFFFFFFFu, false, true, true);
      }
    } else {
      // Reached when the name is taken and the mode is not 1: in mode 2, or in mode 0 when the
      // name belongs to a resource of another type.
      m = loadMaterial(uniqueMaterialName(name), text, true, r_context, marker->assetFolder);
    }
    // Mode 1 leaves m empty, and this line then fetches the rewritten material from the cache.
    // After a failed load it gives the cached material of the name or a new default one.
    if (!m) m = findOrCreateMaterial(name, kDefaultMaterialText);
    appendName(name);
    return m;
  }
  if (marker->typeName == "string") {
    if (value) value->getText(text);
    // The order matters: relative paths are completed first, so that the confinement judges the
    // paths that will really be opened.
    text = confineUSDMaterialText(r_context, rewriteTexturePaths(text, r_context.folder));
    if (exists && usdMaterialImportMode == 1) {
      if (createMaterial(name.c_str(), nullptr, true) && existing) {
        // A text that is no whole material (no merge section) leaves the scene's material as it was.
        const std::string before = existing->toString();
        if (existing->fromString(text.c_str())) {
          postMaterialChange(existing.get(), 0xFFFFFFFFu, false, true, true);
        } else {
          // Puts back the text taken before the attempt. No change event is posted, since the
          // material ends as it began.
          existing->fromString(before.c_str());
          logError("USD material %s has no merge section; the scene's material of that name is kept", name.c_str());
        }
      }
    } else if (exists) {
      // The unique name is not in the cache, so findOrCreateMaterial does parse the text here
      // instead of returning a cached material.
      m = findOrCreateMaterial(uniqueMaterialName(name), text.c_str());
    } else {
      m = createMaterial(name.c_str(), text.c_str(), true);
    }
    // Mode 1 gets here with m empty even when all went well, as does a text that could not be
    // parsed, so the caller is given the material under the plain name.
    if (!m) m = createMaterial(name.c_str(), nullptr, true);
    appendName(name);
    return m;
  }
  // "orvoMaterial" of another type: the material is made from the preview surface.
  return fromPreviewSurface(name, bound, r_context);
}

}  // namespace orvo
