/*
 * Gives a material that belongs to a texture project a copy whose texture fields point at image
 * files rendered from the project's output maps. The short form of exportProjectMaterial finds the
 * project through the scene, condenses it into a ProjectExportInfo and hands the long form a
 * renderer. The long form copies the material, then renders, saves and binds one map after
 * another, and compiles the shaders last. Each map component carries a content number, which
 * targetOf turns into a subroutine, a slot and a texture field. The source material comes back
 * instead of a copy when there is no project, no output map or no copy, so callers go on with the
 * returned handle.
 */
#include "export/usdprojectmaterial.h"

#include "core/filenamecomponent.h"
#include "core/filesystem.h"
#include "core/log.h"
#include "core/uniquename.h"
#include "cpr/texturedesc.h"
#include "export/usdexportsettings.h"
#include "export/usdtexturefile.h"
#include "imagefile/imagefile.h"
#include "layers/layerproject.h"
#include "layers/outputmapdef.h"
#include "layers/paintersceneobject.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// These numbers serve twice: as the values in ProjectExportMap::contents and as bit positions in
// channelTypes, so roughness is content 5 and mask 0x20. Renumbering one breaks both uses. Numbers
// left out here fall to the default case of targetOf and are not exported.
enum Content : int32_t {
  CONTENT_NORMAL = 1,
  CONTENT_ALBEDO = 2,
  CONTENT_SPECULAR = 3,
  CONTENT_GLOSS = 4,
  CONTENT_ROUGHNESS = 5,
  CONTENT_METALNESS = 6,
  CONTENT_OCCLUSION = 7,
  CONTENT_CAVITY = 8,
  CONTENT_OPACITY = 9,
  CONTENT_HEIGHT = 10,
  CONTENT_EMISSIVE = 13,
  CONTENT_SCATTER = 14,
  CONTENT_TRANSMISSION_MASK = 15,
  CONTENT_FUZZ = 17,
  CONTENT_SHEEN = 18,
  CONTENT_SHEEN_ROUGHNESS = 19,
  CONTENT_GLINT = 22,
  CONTENT_GLINT_ROUGHNESS = 23,
};

// Where one channel goes: the subroutine label and slot, its texture field, whether "Channel"
// is set; label null when the content is not exported.
struct Target {
  // When this is null the other members carry no meaning. Both strings point at literals, so
  // nobody owns or frees them.
  const char* label = nullptr;
  int32_t slot = 0;
  const char* field = nullptr;
  bool setChannel = false;
};

bool holds(const ProjectExportInfo& p_info, int32_t p_content) {
  // The range test comes first because shifting a 32-bit value by 32 or more, or by a negative
  // count, is undefined.
  return p_content >= 0 && p_content < 32 && (p_info.channelTypes & (1u << uint32_t(p_content))) != 0;
}

// The answer depends on the whole project as well as on the content, since some contents share a
// slot and the subroutine there is chosen by what else the project holds.
Target targetOf(int32_t p_content, const ProjectExportInfo& p_info) {
  switch (p_content) {
    case CONTENT_NORMAL: return {"Normals", 1, "Normal Map", false};
    case CONTENT_ALBEDO: return {"Albedo", 2, "Albedo Map", false};
    case CONTENT_SPECULAR:
    case CONTENT_METALNESS:
      if (p_info.workflow == 1) {
        if (p_content == CONTENT_SPECULAR) return {"Specular", 7, "Specular Map", true};
        return {};
      }
      // Specular and metalness must agree on one label, because they share slot 7 and a differing
      // label would replace the subroutine the other had just filled. With workflow 0 and bits 3
      // and 6 set (0x48), both land in "Adv. Metalness", each in its own field; with bit 6 alone,
      // metalness gets the plain "Metalness" subroutine.
      if (holds(p_info, CONTENT_SPECULAR))
        return {"Adv. Metalness", 7, p_content == CONTENT_SPECULAR ? "Specular Map" : "Metalness Map", true};
      if (holds(p_info, CONTENT_METALNESS)) return {"Metalness", 7, "Metalness Map", true};
      return {};
    case CONTENT_GLOSS:
    case CONTENT_ROUGHNESS:
      if (p_content == CONTENT_ROUGHNESS || holds(p_info, CONTENT_ROUGHNESS)) return {"Roughness", 6, "Roughness Map", true};
      return {"Gloss", 6, "Gloss Map", true};
    case CONTENT_OCCLUSION: return {"Occlusion", 12, "Occlusion Map", true};
    case CONTENT_CAVITY: return {"Occlusion", 12, "Cavity Map", true};
    case CONTENT_OPACITY: return {"Cutout", 13, "Alpha Map", true};
    case CONTENT_HEIGHT:
      if (p_info.heightParallax) return {"Parallax", 1, "Height Map", true};
      return {"Height", 0, "Displacement Map", true};
    case CONTENT_EMISSIVE: return {"Emissive", 11, "Emissive Map", false};
    case CONTENT_SCATTER: return {"Subsurface Scattering", 4, "Scatter Map", false};
    case CONTENT_TRANSMISSION_MASK: return {"Subsurface Scattering", 4, "Mask Map", true};
    case CONTENT_FUZZ: return {"Subsurface Scattering", 4, "Fuzz Map", false};
    case CONTENT_SHEEN: return {"Microfiber", 3, "Sheen Map", false};
    case CONTENT_SHEEN_ROUGHNESS: return {"Microfiber", 3, "Roughness Map", true};
    case CONTENT_GLINT: return {"Glint", 5, "Glint Map", true};
    case CONTENT_GLINT_ROUGHNESS: return {"Glint", 5, "Roughness Map", true};
    default: return {};
  }
}

// Tells whether the source material reads the texture in the same slot and field as sRGB, by its
// descriptor or its flag. A missing subroutine, field or texture counts as linear.
bool sourceFieldSRGB(const MaterialResource& p_source, const Target& p_target) {
  SmartReference<MaterialSubroutine> sub = p_source.getSubroutine(p_target.slot);
  SmartReference<TextureResource> texture;
  if (!sub || !sub->getTextureField(p_target.field, texture) || !texture) return false;
  return texture->desc().sRGB != 0 || (texture->flags() & TEXTURE_FLAG_SRGB) != 0;
}

// The "Channel" choice that belongs to the texture field: the first enumeration captioned
// "Channel" after it ("Channel;occlusion" and "Channel;cavity" share one subroutine).
void setChannelOf(MaterialSubroutine& r_subroutine, const char* p_textureField, int32_t p_channel) {
  bool after = false;
  for (const SmartReference<MatField>& field : r_subroutine.fields()) {
    if (!field) continue;
    // For "Cavity Map" the occlusion choice listed earlier is passed over, because the search
    // starts only once the texture field itself has been seen.
    if (field->getName() == p_textureField) {
      after = true;
    } else if (after && field->getTypeCode() == MATFIELD_ENUM && field->getCaption() == "Channel") {
      // Fields are found by caption but set by name, as several can share the caption "Channel"
      // while their names differ.
      r_subroutine.setEnumField(field->getName().c_str(), p_channel);
      return;
    }
  }
  // Reached when the texture field is absent or no such enumeration follows it; the plain name is
  // then tried.
  r_subroutine.setEnumField("Channel", p_channel);
}

}  // namespace

// Returns the first scene object whose project lists the material's name, or null. The references
// collected here end with the call, so the pointer is good only while something else, such as the
// scene, keeps the object.
PainterSceneObject* findMaterialProjectObject(Scene* p_scene, const MaterialResource* p_material) {
  if (!p_scene || !p_material || !p_material->name()) return nullptr;
  const std::string name = p_material->name();
  std::vector<SmartReference<SceneObject>> objects;
  p_scene->collectObjectsOfType(objects, fourCC("PNTO"));
  for (const SmartReference<SceneObject>& object : objects) {
    // The cast is unchecked and relies on the four-character type filter above.
    auto* painter = static_cast<PainterSceneObject*>(object.get());
    const LayerProject* project = painter ? painter->project() : nullptr;
    if (!project) continue;
    for (const std::string& listed : project->materialNames)
      if (listed == name) return painter;
  }
  return nullptr;
}

ProjectExportInfo projectExportInfo(const LayerProject& p_project) {
  ProjectExportInfo info;
  info.baseName = p_project.exportBaseName;
  info.channelTypes = p_project.channelMask;
  info.workflow = p_project.mapOptions.reflectionWorkflow;
  info.heightParallax = p_project.mapOptions.useHeightAsParallax;
  // A left-handed tangent space is a normal map with Y flipped.
  info.normalOrientation = p_project.mapOptions.tangentHandedness == 1 ? 1 : 0;
  // The project's output maps; a component's content is the channel feeding it (channel ids are
  // the channel type numbers; the Mask channel and unused components are 0).
  for (const OutputMapDef& def : p_project.exportPreset.maps) {
    ProjectExportMap map;
    map.suffix = def.suffix;
    map.extension = def.format;
    map.kind = uint32_t(def.type < 0 ? 0 : def.type);
    for (int d = 0; d < 4; ++d) {
      // Sources outside 1 to kProjectChannels - 1 become 0, which targetOf does not export.
      const int source = def.componentSource(d);
      map.contents[d] = source > 0 && source < kProjectChannels ? source : 0;
    }
    info.maps.push_back(map);
  }
  return info;
}

ImageHandle renderProjectOutputMap(const LayerProject& p_project, const ProjectExportMap& p_map) {
  // The project's own definition of the map (its bit depth and colour coding with it).
  const OutputMapDef* found = nullptr;
  // Suffix and format together identify a map, and the first match wins. Maps from
  // projectExportInfo are copied from this same list, so the definition built by hand below serves
  // only a map that came from elsewhere.
  for (const OutputMapDef& def : p_project.exportPreset.maps)
    if (def.suffix == p_map.suffix && def.format == p_map.extension) {
      found = &def;
      break;
    }
  OutputMapDef def;
  if (found) {
    def = *found;
  } else {
    def.suffix = p_map.suffix;
    def.format = p_map.extension;
    def.type = int32_t(p_map.kind);
    for (int d = 0; d < 4; ++d) def.channels[d] = -1;
    int k = 0;
    for (int d = 0; d < 4; ++d)
      if (p_map.contents[d] > 0) def.channels[k++] = p_map.contents[d];
  }
  // Generating composites through a temporary compositor and puts the project's map options
  // back afterwards; the project is the same project after the call.
  ImageHandle image = const_cast<LayerProject&>(p_project).generateOutputMap(def);
  // A failed render is only logged here; the image is returned as it is, and the caller tests it
  // again before use.
  if (!hasLevels(image))
    logWarning("texture project %s: output map %s could not be rendered", p_project.exportBaseName.c_str(),
               p_map.suffix.c_str());
  return image;
}

SmartReference<MaterialResource> exportProjectMaterial(SmartReference<MaterialResource> p_material,
                                                       const USDExportSettings& p_settings) {
  PainterSceneObject* object = findMaterialProjectObject(p_settings.scene, p_material.get());
  const LayerProject* project = object ? object->project() : nullptr;
  if (!project) return p_material;
  const ProjectExportInfo info = projectExportInfo(*project);
  if (info.maps.empty()) {
    logWarning("texture project %s has no output maps to export; material %s is written with its own textures",
               info.baseName.c_str(), p_material->name() ? p_material->name() : "");
    return p_material;
  }
  // The lambda keeps a bare project pointer, which is enough because the long form calls the
  // renderer only while it runs.
  return exportProjectMaterial(std::move(p_material), p_settings, info,
                               [project](const ProjectExportMap& p_map) { return renderProjectOutputMap(*project, p_map); });
}

SmartReference<MaterialResource> exportProjectMaterial(SmartReference<MaterialResource> p_material,
                                                       const USDExportSettings& p_settings,
                                                       const ProjectExportInfo& p_info,
                                                       const ProjectMapRenderer& p_render) {
  if (!p_material) return p_material;
  // 2. A unique name among cached resources, counting on past the thousand numbers a unique
  // name tries: a taken name would hand back the cached material of an earlier export.
  uint64_t next = 0;
  const std::string name = makeUniqueNameCountingOn(
      p_info.baseName, 1024, [](const std::string& p_name) { return findResource(p_name.c_str()) == nullptr; }, false,
      " ", next);
  // 3. The copy, registered.
  const std::string text = p_material->toString();
  SmartReference<MaterialResource> result = createMaterial(name.c_str(), text.c_str(), true);
  if (!result) {
    logWarning("texture project %s: cannot copy material %s", p_info.baseName.c_str(),
               p_material->name() ? p_material->name() : "");
    return p_material;
  }
  // 4. The output maps.
  // A project's name may run long: the map's file name, its suffix and extension added, still fits.
  std::string base = textureFileComponent(name);
  // The cut comes before the suffix is added, so the suffixes that tell this material's maps apart
  // survive it.
  if (base.size() > 150) base = fileNamePart(base, 150);
  for (const ProjectExportMap& map : p_info.maps) {
    ImageHandle image = p_render ? p_render(map) : ImageHandle();
    if (!hasLevels(image)) continue;
    const std::string extension = textureFileComponent(map.extension.empty() ? std::string("png") : map.extension);
    const std::string path =
        p_settings.resourcesPath + "/" + textureFileComponent(base + map.suffix) + "." + extension;
    std::string error;
    // A missing folder would fail every map, so the loop ends here, while a failed write below
    // skips just that map. Either way the copy is still compiled and returned, with the bindings
    // made so far.
    if (!createDirectories(p_settings.resourcesPath.c_str())) {
      logError("cannot create folder %s", p_settings.resourcesPath.c_str());
      break;
    }
    if (!saveImageFileConverted(image, path.c_str(), &error)) {
      logError("cannot write %s: %s", path.c_str(), error.c_str());
      continue;
    }
    cpr::TextureDesc desc;
    desc.width = uint16_t(image->width());
    desc.height = uint16_t(image->height());
    desc.format = uint8_t(image->format());
    desc.sRGB = 0;
    // One file can feed several subroutines. With workflow 0, no specular channel and contents 7,
    // 5, 6, 0, the red component goes to "Occlusion" in slot 12, green to "Roughness" in slot 6,
    // blue to "Metalness" in slot 7, and the last is skipped.
    for (int32_t d = 0; d < 4; ++d) {
      const Target target = targetOf(map.contents[d], p_info);
      if (!target.label) continue;
      // The source material is asked, not the copy, whose field may already hold the new texture
      // from an earlier component. Kinds 3 and 4 keep the 0 set above.
      if (map.kind != 3 && map.kind != 4) desc.sRGB = sourceFieldSRGB(*p_material, target) ? 1 : 0;
      SmartReference<TextureResource> texture = getTextureResource(path.c_str(), desc, TEXTURE_FLAG_MIPS, true);
      if (!texture) continue;
      SmartReference<MaterialSubroutine> sub = result->getSubroutine(target.slot);
      // A subroutine with the right label is kept, so its copied settings and the fields bound by
      // earlier components survive. After a replacement it must be fetched again, as the old
      // handle does not refer to the new one.
      if (!sub || sub->getDisplayName() != target.label) {
        bool changed = false;
        result->setSubroutine(target.label, target.slot, changed, false);
        sub = result->getSubroutine(target.slot);
      }
      if (!sub) continue;
      sub->setTextureField(target.field, texture);
      // The component index is the enumeration value: 0 red, 1 green, 2 blue, 3 alpha. If one
      // content fills several components, the last one stays selected.
      if (target.setChannel) setChannelOf(*sub, target.field, d);
      // The label is wrapped in std::string to compare text; two bare character pointers would
      // compare addresses.
      if (map.contents[d] == CONTENT_SPECULAR && std::string(target.label) == "Adv. Metalness")
        sub->setFloatField("Specular", 0.04f);
      if (map.contents[d] == CONTENT_METALNESS && std::string(target.label) == "Adv. Metalness")
        sub->setFloatField("Metalness", 1.0f);
      // Under this condition targetOf has chosen "Parallax", so the flag never reaches the
      // "Height" subroutine.
      if (map.contents[d] == CONTENT_HEIGHT && p_info.heightParallax)
        sub->setBoolField("Flip Y", p_info.normalOrientation == 1);
    }
  }
  // Compiling waits until every subroutine is in place, and also happens when no map could be
  // bound.
  result->compileShaders(0, false);
  return result;
}

}  // namespace orvo
