// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layers/projectmaplinks.h"

#include <algorithm>

#include "core/eventqueue.h"
#include "layers/layerproject.h"
#include "material/materialchannels.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "material/srcustom.h"

namespace orvo {

namespace {

// Equals the length of the texture arrays handed between these methods. The channel loops run
// upwards to it, and that order decides which channel wins when two want different subroutines in
// one slot.
constexpr int kLinkChannels = 24;
constexpr int32_t kCustomSlot = 14;

// The key of a channel in a custom shader's list of project maps: its name in lower case.
std::string lowerChannelName(int p_channel) {
  std::string name = channelName(p_channel);
  // Converts ASCII letters by hand, so the key given to projectMapField does not depend on the
  // locale.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

// p_channel has to be a valid bit number, since the shift is not guarded.
bool channelOn(const LayerProject& p_project, int p_channel) { return (p_project.channelMask >> p_channel) & 1u; }

// Gives null for a missing subroutine, a missing field and a field of another type alike, so
// callers need one test. The pointer is borrowed and holds no reference of its own: use it while
// the subroutine still has the field.
MatFieldTexture* textureFieldOf(MaterialSubroutine* p_subroutine, const std::string& p_name) {
  if (!p_subroutine) return nullptr;
  return dynamic_cast<MatFieldTexture*>(p_subroutine->findField(p_name.c_str()).get());
}

void putSubroutine(MaterialResource& r_material, const char* p_label, int32_t p_slot, bool& r_changed) {
  // The call reports into a local, so that a later call that changes nothing cannot wipe out a
  // change an earlier one put into r_changed.
  bool changed = false;
  r_material.setSubroutine(p_label, p_slot, changed, false);
  r_changed = r_changed || changed;
}

}  // namespace

bool ProjectMapLinks::isProjectTexture(const LayerProject& p_project, const TextureResource* p_texture) {
  if (!p_texture) return false;
  // A texture without a name counts as the project's own, before its channels are even compared.
  // Such a texture is therefore replaced without being kept in replacedTextures, and
  // unlinkMaterial clears it.
  if (!p_texture->name() || !*p_texture->name()) return true;
  for (int c = 0; c < kLinkChannels; ++c)
    if (p_project.getChannelTexture(uint32_t(c)).get() == p_texture) return true;
  return false;
}

SmartReference<TextureResource> ProjectMapLinks::findUserTexture(const LayerProject& p_project,
                                                                 const MaterialResource* p_material, int32_t p_slot,
                                                                 const char* p_field) {
  // Yields a texture only when the user chose it: the project's own maps are refused, so that a
  // linked material cannot feed a project its own output as an input map.
  if (!p_material || p_slot < 0 || p_slot >= kNoSlot) return nullptr;
  MatFieldTexture* field = textureFieldOf(p_material->getSubroutine(p_slot).get(), p_field);
  TextureResource* texture = field ? field->getTextureBox()->boundTexture() : nullptr;
  if (!texture || isProjectTexture(p_project, texture)) return nullptr;
  const std::string name = texture->name() ? texture->name() : "";
  // The length test comes first because size() - 5 would wrap around for a shorter name. The
  // comparison is case-sensitive.
  if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".zpic") == 0) return nullptr;
  return SmartReference<TextureResource>(texture);
}

void ProjectMapLinks::importInputMaps(LayerProject& r_project, const MaterialResource* p_material) {
  if (!p_material) return;
  struct Source {
    int input;
    int32_t slot;
    const char* field;
  };
  // Row order is priority among rows with the same input. Input 13 has two: the Displacement Map
  // of slot 0 is tried first, and the Height Map of slot 1 only if that gives nothing.
  static const Source kSources[] = {
      {0, 12, "Occlusion Map"},  {1, 12, "Curvature Map"},     {2, 1, "Normal Map"},     {6, 2, "Albedo Map"},
      {7, 6, "Gloss Map"},       {8, 6, "Roughness Map"},      {9, 7, "Metalness Map"},  {10, 7, "Specular Map"},
      {11, 13, "Alpha Map"},     {12, 11, "Emissive Map"},     {13, 0, "Displacement Map"}, {13, 1, "Height Map"},
      {14, 12, "Cavity Map"},    {21, 4, "Fuzz Map"},          {22, 4, "Mask Map"},      {23, 3, "Sheen Map"},
      {24, 3, "Roughness Map"},  {25, 5, "Direction Map"},
  };
  constexpr int kGloss = 4, kRoughness = 5;
  // The options are edited on a copy and handed back in one call after the loop, once all input
  // slots have had their say.
  ProjectMapOptions options = r_project.mapOptions;
  for (int slot = 0; slot < LayerProject::kInputSlots; ++slot) {
    // An input that already has a texture is left alone, and it does not influence the channels or
    // options below either.
    if (r_project.inputMaps[slot].texture) continue;
    SmartReference<TextureResource> found;
    bool fromSurfaceHeight = false;
    for (const Source& source : kSources) {
      // Once found is set the remaining rows are skipped, which keeps fromSurfaceHeight describing
      // the row that supplied the texture. Rows for slot 1 set it for the normal map too, so the
      // use below also tests for input 13.
      if (source.input != slot || found) continue;
      found = findUserTexture(r_project, p_material, source.slot, source.field);
      fromSurfaceHeight = found && source.slot == 1;
    }
    if (!found) continue;
    // Slots are handled in ascending order, so the later of two rivals wins. A material with both
    // gloss and roughness maps ends with Roughness on and Gloss off, and one with both metalness
    // and specular maps ends with reflectionWorkflow 1.
    if (slot == 7) {
      r_project.disableChannel(kRoughness);
      r_project.enableChannel(kGloss);
    } else if (slot == 8) {
      r_project.disableChannel(kGloss);
      r_project.enableChannel(kRoughness);
    } else if (slot == 9) {
      options.reflectionWorkflow = 0;
    } else if (slot == 10) {
      options.reflectionWorkflow = 1;
    } else if (slot == 13 && fromSurfaceHeight) {
      options.useHeightAsParallax = true;
    }
    r_project.setInputMapTexture(slot, found);
  }
  r_project.setMapOptions(options);
  r_project.finalizeChannelList();
}

// Works out the link from the project's options and mask without changing anything. The material
// matters only for the subroutine name at the end, so a null material still gives the right slot.
// Channels 0, 11, 12 and 20 have no case and keep kNoSlot, as do channels 3 and 6 when no branch
// fits the workflow.
ProjectMapLink ProjectMapLinks::channelLink(const LayerProject& p_project, int p_channel, const MaterialResource* p_material) {
  ProjectMapLink link;
  const ProjectMapOptions& o = p_project.mapOptions;
  const bool leftHanded = o.tangentHandedness == 1;
  auto set = [&](int32_t p_slot, const char* p_subroutine, const char* p_field) {
    link.slot = p_slot;
    link.subroutine = p_subroutine;
    link.textureField = p_field;
  };
  const bool specularOn = channelOn(p_project, 3), metalnessOn = channelOn(p_project, 6);
  // Channels that share a slot mostly name the same subroutine, so one setup does not throw out
  // another's: 7 and 8 both ask for "Occlusion" in slot 12. Where they differ, the last one set up
  // stays. With 16 and 22 both linked, "Glint" replaces "Anisotropic" in slot 5.
  switch (p_channel) {
    case 1:
      set(1, "Normals", "Normal Map");
      link.boolValues["Flip Y"] = leftHanded;
      break;
    case 2:
      set(2, "Albedo", "Albedo Map");
      break;
    case 3:
      // Must agree with case 6, because both use slot 7. In workflow 0 with channels 3 and 6 on,
      // both name "Adv. Metalness" and fill different fields of it. With channel 3 off, both name
      // "Metalness".
      if (o.reflectionWorkflow == 1) {
        set(7, "Specular", "Specular Map");
        link.fallbackFields = {"Metalness Map"};
        link.floatValues["Intensity"] = 1.0f;
      } else if (o.reflectionWorkflow == 0 && specularOn) {
        set(7, "Adv. Metalness", "Specular Map");
        link.floatValues["Specular"] = 0.04f;
      } else if (o.reflectionWorkflow == 0 && metalnessOn) {
        set(7, "Metalness", "Metalness Map");
        link.fallbackFields = {"Specular Map"};
        link.floatValues["Metalness"] = 1.0f;
      }
      break;
    case 4:
      // With channel 5 on, this channel takes the Roughness link as well, so the two do not swap
      // the subroutine of slot 6. Both maps aim at one field, and in a pass over both channels the
      // map of channel 5 goes in last.
      if (!channelOn(p_project, 5)) {
        set(6, "Gloss", "Gloss Map");
        link.floatValues["Gloss"] = 1.0f;
        break;
      }
      [[fallthrough]];
    case 5:
      set(6, "Roughness", "Roughness Map");
      link.floatValues["Roughness"] = 1.0f;
      break;
    case 6:
      // In workflow 1 neither branch applies, so the metalness channel has no slot and slot 7
      // belongs to channel 3.
      if (o.reflectionWorkflow == 0 && specularOn) {
        set(7, "Adv. Metalness", "Metalness Map");
        link.floatValues["Metalness"] = 1.0f;
      } else if (o.reflectionWorkflow == 0 && metalnessOn) {
        set(7, "Metalness", "Metalness Map");
        link.fallbackFields = {"Specular Map"};
        link.floatValues["Metalness"] = 1.0f;
      }
      break;
    case 7:
      set(12, "Occlusion", "Occlusion Map");
      link.floatValues["Occlusion"] = 1.0f;
      break;
    case 8:
      set(12, "Occlusion", "Cavity Map");
      break;
    case 9:
      set(13, "Dither", "Alpha Map");
      link.floatValues["Alpha"] = 1.0f;
      link.choiceValues["Channel"] = 0;
      break;
    case 10:
      link.fallbackFields = {"Height Map", "Displacement Map"};
      // Parallax uses slot 1, which is also channel 1's. Being set up later, it replaces
      // "Normals", and the normal map then goes in if the new subroutine has a "Normal Map" field.
      // The Flip Y value is the same in both links, so their order does not matter for it.
      if (o.useHeightAsParallax) {
        set(1, "Parallax", "Height Map");
        link.floatValues["Depth"] = 0.01f;
        link.boolValues["Flip Y"] = leftHanded;
      } else {
        set(0, "Height", "Displacement Map");
        link.floatValues["Scale"] = 0.05f;
        link.boolValues["Generate Normals"] = false;
      }
      break;
    case 13:
      set(11, "Emissive", "Emissive Map");
      link.fallbackFields = {"Emissive Map", "Heat Map", "Fluorescence Map"};
      link.floatValues["Intensity"] = 1.0f;
      break;
    case 14:
      set(4, "Subsurface Scattering", "Scatter Map");
      link.colorValues["Scatter Color"] = {1.0f, 1.0f, 1.0f, 1.0f};
      break;
    case 15:
      set(4, "Subsurface Scattering", "Mask Map");
      break;
    case 16:
      set(5, "Anisotropic", "Direction Map");
      link.floatValues["Anisotropy"] = 1.0f;
      link.floatValues["Anisotropy Direction"] = 0.0f;
      break;
    case 17:
      set(4, "Subsurface Scattering", "Fuzz Map");
      link.floatValues["Fuzz"] = 1.0f;
      break;
    case 18:
      set(3, "Microfiber", "Sheen Map");
      link.floatValues["Sheen"] = 1.0f;
      break;
    case 19:
      set(3, "Microfiber", "Roughness Map");
      link.floatValues["Sheen Roughness"] = 1.0f;
      break;
    case 21:
      set(4, "Refraction", "Depth Map");
      break;
    case 22:
      set(5, "Glint", "Glint Map");
      link.floatValues["Glint Intensity"] = 1.0f;
      break;
    case 23:
      set(5, "Glint", "Roughness Map");
      link.floatValues["Glint Roughness"] = 0.5f;
      break;
    default:
      break;
  }
  // A material keeps its own transmission kind where it serves the channel.
  if (p_material && (p_channel == 14 || p_channel == 15 || p_channel == 17)) {
    SmartReference<MaterialSubroutine> transmission = p_material->getSubroutine(4);
    // Channel 15 accepts whatever subroutine slot 4 holds, while 14 and 17 need it to have their
    // field. Without this, linking one of them would replace the user's choice with "Subsurface
    // Scattering".
    const bool keep = transmission && (p_channel == 15 || (p_channel == 14 && transmission->findField("Scatter Map")) ||
                                       (p_channel == 17 && transmission->findField("Fuzz")));
    if (keep) {
      // Naming the subroutine already in place makes the later setSubroutine call ask for what is
      // there. An empty display name leaves the default from the switch.
      const std::string label = transmission->getDisplayName();
      if (!label.empty()) link.subroutine = label;
    }
  }
  return link;
}

// Channels 2 and 7 give slots 2 and 12, so 0x1004. A channel without a link has slot 16 and sets
// bit 16, which a loop over slots 0 to 15 does not reach.
uint32_t ProjectMapLinks::slotsForChannels(const LayerProject& p_project, uint32_t p_channels) {
  uint32_t slots = 0;
  for (int c = 0; c < kLinkChannels; ++c)
    if ((p_channels >> c) & 1u) slots |= 1u << channelLink(p_project, c, nullptr).slot;
  return slots;
}

// Works by slot, so channels outside p_channels can lose their subroutine too: clearing channel 7
// empties slot 12, which channel 8 also uses. It neither compiles nor notifies; the result tells
// the caller whether anything changed.
bool ProjectMapLinks::clearChannelSubroutines(const LayerProject& p_project, MaterialResource* p_material,
                                              uint32_t p_channels) {
  if (!p_material) return false;
  bool changed = false;
  for (int c = 0; c < kLinkChannels; ++c) {
    if (!((p_channels >> c) & 1u)) continue;
    const ProjectMapLink link = channelLink(p_project, c, p_material);
    if (link.slot != kNoSlot) putSubroutine(*p_material, "None", link.slot, changed);
  }
  return changed;
}

namespace {

// The settings a channel's link gives its subroutine's fields.
void applyLinkSettings(MaterialResource& r_material, const ProjectMapLink& p_link) {
  // Fetched from the material again because putSubroutine may just have replaced what was in the
  // slot. An empty slot has nothing to set.
  SmartReference<MaterialSubroutine> subroutine = r_material.getSubroutine(p_link.slot);
  if (!subroutine) return;
  for (const auto& [name, value] : p_link.floatValues) subroutine->setFloatField(name.c_str(), value);
  for (const auto& [name, value] : p_link.boolValues) subroutine->setBoolField(name.c_str(), value);
  for (const auto& [name, value] : p_link.colorValues) {
    // The field takes three components, so the alpha of the link's colour is dropped.
    const float rgb[3] = {value[0], value[1], value[2]};
    subroutine->setColorField(name.c_str(), rgb);
  }
  for (const auto& [name, value] : p_link.choiceValues) subroutine->setEnumField(name.c_str(), value);
}

// A map put into a texture field runs the field's own reaction (the glint Roughness Map sets
// Glint Roughness to 1, as for a texture the user picks); the link's settings are put back over
// it, so that a link gives the same values whether or not its maps were already in place.
void reapplyLinkSettings(const LayerProject& p_project, MaterialResource& r_material, uint32_t p_channels) {
  for (int c = 0; c < kLinkChannels; ++c) {
    if (!((p_channels >> c) & 1u)) continue;
    const ProjectMapLink link = ProjectMapLinks::channelLink(p_project, c, &r_material);
    if (link.slot != ProjectMapLinks::kNoSlot) applyLinkSettings(r_material, link);
  }
}

}  // namespace

// The result tells whether the subroutine in the slot changed. The link's values are written in
// either case, so a false result does not mean that the material is untouched.
bool ProjectMapLinks::setupChannelSubroutine(const LayerProject& p_project, MaterialResource* p_material, int p_channel) {
  if (!p_material) return false;
  const ProjectMapLink link = channelLink(p_project, p_channel, p_material);
  if (link.slot == kNoSlot) return false;
  bool changed = false;
  putSubroutine(*p_material, link.subroutine.c_str(), link.slot, changed);
  applyLinkSettings(*p_material, link);
  return changed;
}

// Returns true only when the field's texture was exchanged. An empty p_texture is a valid request
// and empties the field. Without p_force a user's texture stays; with it, the texture is first
// recorded in replacedTextures for unlinkMaterial.
bool ProjectMapLinks::linkTextureToField(LayerProject& r_project, SmartReference<TextureResource> p_texture,
                                         MatFieldTexture* p_field, bool p_force, bool p_quiet) {
  if (!p_field) return false;
  TextureBoxState& box = p_field->box();
  // Read before setTexture, which may change the switch as a side effect.
  const bool wasEnabled = box.isTextureEnabled();
  TextureResource* current = box.texture();
  if (current == p_texture.get()) return false;
  const bool userTexture = current && !isProjectTexture(r_project, current);
  if (userTexture && !p_force) return false;
  if (userTexture) {
    // The user's texture comes back when the material is unlinked.
    const MaterialResource* material = nullptr;
    auto& kept = r_project.replacedTextures;
    // There is one entry per field, found by the field's identity. A field already listed keeps
    // the texture recorded first, however often it is linked again.
    const bool known = std::any_of(kept.begin(), kept.end(), [&](const LayerProject::ReplacedTexture& r) {
      return r.field.get() == p_field;
    });
    if (!known) {
      LayerProject::ReplacedTexture entry;
      entry.material = material;
      entry.field = SmartReference<MatField>(p_field);
      entry.texture = SmartReference<TextureResource>(current);
      kept.push_back(std::move(entry));
    }
  }
  p_field->setTexture(p_texture, !p_quiet);
  // A field that was empty gets its switch back as it was. A loud link then turns the texture on
  // regardless, so the restored state lasts for quiet links: a relink does not switch on a field
  // that was empty and off.
  if (!current && box.isTextureEnabled() != wasEnabled) box.setTextureEnabled(wasEnabled, !p_quiet);
  if (!p_quiet && !box.isTextureEnabled()) box.setTextureEnabled(true, true);
  return true;
}

// Puts maps into the subroutines that are there and does not choose any, so setupChannelSubroutine
// must have run for all channels first when the subroutines are to follow the link. p_textures is
// indexed by channel. The result has a bit for the link slot of each channel that changed a field.
uint32_t ProjectMapLinks::linkProjectMaps(LayerProject& r_project, MaterialResource* p_material, uint32_t p_channels,
                                          const SmartReference<TextureResource> (&p_textures)[24], bool p_force,
                                          bool p_quiet) {
  if (!p_material) return 0;
  uint32_t slots = 0;
  for (int c = 0; c < kLinkChannels; ++c) {
    if (!((p_channels >> c) & 1u)) continue;
    const ProjectMapLink link = channelLink(r_project, c, p_material);
    // This comes before the custom shader step, so a channel without a slot is not offered to a
    // custom shader either.
    if (link.slot == kNoSlot) continue;
    // A custom shader names the fields that take project maps by channel name.
    if (auto* custom = dynamic_cast<SRCustom*>(p_material->getSubroutine(kCustomSlot).get())) {
      const std::string channel = lowerChannelName(c);
      const std::string name = custom->projectMapField(channel);
      if (MatFieldTexture* field = name.empty() ? nullptr : textureFieldOf(custom, name)) {
        // Set even when the texture is already in place and the link below returns false.
        // releaseMap and unlinkMaterial take the label away again.
        field->box().setLabel("Project Map: " + channel);
        if (linkTextureToField(r_project, p_textures[c], field, p_force, p_quiet)) slots |= 1u << link.slot;
      }
    }
    SmartReference<MaterialSubroutine> subroutine = p_material->getSubroutine(link.slot);
    if (!subroutine) continue;
    MatFieldTexture* field = textureFieldOf(subroutine.get(), link.textureField);
    // The fallbacks matter when the slot holds a subroutine other than the link's, as can happen
    // in relinkMaps. In workflow 1, channel 3 looks for "Specular Map" and, if slot 7 has no such
    // field, for "Metalness Map". The first one present is taken.
    for (size_t i = 0; !field && i < link.fallbackFields.size(); ++i) field = textureFieldOf(subroutine.get(), link.fallbackFields[i]);
    if (field && linkTextureToField(r_project, p_textures[c], field, p_force, p_quiet)) slots |= 1u << link.slot;
  }
  return slots;
}

// Fills gaps so that the material has a complete set of base subroutines, leaving occupied slots
// alone. It also brings Flip Y in line with the project. p_changed carries in what the caller
// already changed, so that one compile at the end covers both.
bool ProjectMapLinks::ensureBaseSubroutines(const LayerProject& p_project, MaterialResource* p_material, bool p_full,
                                            bool p_changed) {
  if (!p_material) return false;
  bool changed = p_changed;
  auto fill = [&](int32_t p_slot, const char* p_label, const char* p_float, float p_value) {
    // Returning here also protects the values: p_value goes only to a subroutine that was just
    // added, not to one the user has set up.
    if (p_material->getSubroutine(p_slot)) return;
    putSubroutine(*p_material, p_label, p_slot, changed);
    if (p_float)
      if (SmartReference<MaterialSubroutine> s = p_material->getSubroutine(p_slot)) s->setFloatField(p_float, p_value);
  };
  if (p_full) {
    fill(0, "Height", "Scale", 0.01f);
    fill(12, "Occlusion", nullptr, 0.0f);
    SmartReference<MaterialSubroutine> reflectivity = p_material->getSubroutine(7);
    // Runs before slot 7 is filled below, so it affects a Specular subroutine the material already
    // had and not one added by this call.
    if (reflectivity && reflectivity->getDisplayName() == "Specular") reflectivity->setFloatField("Conserve Energy", 0.0f);
  }
  fill(2, "Albedo", nullptr, 0.0f);
  fill(3, "Lambertian", nullptr, 0.0f);
  fill(5, "GGX", nullptr, 0.0f);
  fill(7, "Specular", "Intensity", 0.0f);
  fill(6, "Roughness", "Roughness", 1.0f);
  const bool leftHanded = p_project.mapOptions.tangentHandedness == 1;
  SmartReference<MaterialSubroutine> surface = p_material->getSubroutine(1);
  bool flip = false;
  // getBoolField returns false when the subroutine has no Flip Y, and then nothing is compared. A
  // real difference counts as a change and leads to a compile.
  if (surface && surface->getBoolField("Flip Y", flip) && flip != leftHanded) {
    surface->setBoolField("Flip Y", leftHanded);
    changed = true;
  }
  MatFieldTexture* displacement = textureFieldOf(p_material->getSubroutine(0).get(), "Displacement Map");
  MatFieldTexture* height = textureFieldOf(surface.get(), "Height Map");
  // Switching useHeightAsParallax moves the height map between slots 0 and 1 and would leave the
  // old one applied too. With the option on, the Displacement Map is the unused field. It is
  // emptied only if its texture has no name, so a named texture stays.
  if (displacement && height) {
    MatFieldTexture* unused = p_project.mapOptions.useHeightAsParallax ? displacement : height;
    TextureResource* texture = unused->box().texture();
    if (texture && (!texture->name() || !*texture->name())) {
      unused->setTexture(nullptr, true);
      changed = true;
    }
  }
  if (changed) p_material->compileShaders(0, false);
  return changed;
}

namespace {

// Takes references for the whole link, so the maps stay alive while fields that held them are
// replaced.
void projectMaps(const LayerProject& p_project, SmartReference<TextureResource> (&r_textures)[24]) {
  for (int c = 0; c < kLinkChannels; ++c) r_textures[c] = p_project.getChannelTexture(uint32_t(c));
}

}  // namespace

void ProjectMapLinks::linkMaterial(LayerProject& r_project, MaterialResource* p_material, uint32_t p_channels,
                                   bool p_notify) {
  if (!p_material) return;
  SmartReference<TextureResource> textures[24];
  projectMaps(r_project, textures);
  bool switched = false;
  // All subroutines are put in before any map, because a later channel can replace the subroutine
  // of an earlier one and would take its maps along. The setup call stands left of the || so that
  // it still runs once switched is true.
  for (int c = 0; c < kLinkChannels; ++c)
    if ((p_channels >> c) & 1u) switched = setupChannelSubroutine(r_project, p_material, c) || switched;
  const uint32_t slots = linkProjectMaps(r_project, p_material, p_channels, textures, true, false);
  // Has to follow linkProjectMaps, whose setTexture calls can overwrite values that setup wrote.
  reapplyLinkSettings(r_project, *p_material, p_channels);
  // Comes after the links, so that the fillers take only the slots no link claimed. It also
  // compiles for the subroutines switched above.
  const bool based = ensureBaseSubroutines(r_project, p_material, false, switched);
  // Told or not, a panel of the material's controls must not keep the subroutines that went.
  if (switched || based) refreshMaterialPanel(p_material);
  if (!p_notify) return;
  if (switched || based) showChangedSubroutines(r_project, p_material, p_channels);
  notifyLinkChange(p_material, slots);
  SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(p_material);
  event->linkedProject = &r_project;
  // Links happen on the main thread only; the order lets projects that see the events of two
  // links at once (a plugin linking to one project and then another) tell which came last.
  static uint64_t s_linkOrder = 0;
  // Starts at 1 and is shared by all projects. A link made without p_notify returns earlier, so it
  // takes no number and is not noted in the project.
  event->linkOrder = ++s_linkOrder;
  if (p_material->name()) r_project.noteMaterialLink(p_material->name(), event->linkOrder);
  postEvent(std::move(event));
}

void ProjectMapLinks::relinkMaps(LayerProject& r_project, MaterialResource* p_material, uint32_t p_channels,
                                 bool p_notify) {
  if (!p_material) return;
  SmartReference<TextureResource> textures[24];
  projectMaps(r_project, textures);
  // Unforced and quiet: textures the user picked since the link stay, subroutines are not
  // exchanged and nothing is compiled. With p_notify the event goes out even when no slot changed.
  const uint32_t slots = linkProjectMaps(r_project, p_material, p_channels, textures, false, true);
  if (p_notify) notifyLinkChange(p_material, slots);
}

void ProjectMapLinks::linkChannel(LayerProject& r_project, MaterialResource* p_material, int p_channel, bool p_notify) {
  // The range test guards both the shift of 1u and the index into the texture array.
  if (!p_material || p_channel < 0 || p_channel >= kLinkChannels) return;
  SmartReference<TextureResource> textures[24];
  projectMaps(r_project, textures);
  const bool switched = setupChannelSubroutine(r_project, p_material, p_channel);
  const uint32_t slots = linkProjectMaps(r_project, p_material, 1u << p_channel, textures, true, false);
  reapplyLinkSettings(r_project, *p_material, 1u << p_channel);
  // Same order of steps as linkMaterial, for one channel. It posts no event with linkedProject and
  // takes no link number.
  const bool based = ensureBaseSubroutines(r_project, p_material, false, switched);
  if (switched || based) refreshMaterialPanel(p_material);
  if (!p_notify) return;
  if (switched || based) showChangedSubroutines(r_project, p_material, 1u << p_channel);
  notifyLinkChange(p_material, slots);
}

void ProjectMapLinks::unlinkChannel(LayerProject& r_project, MaterialResource* p_material, int p_channel, bool p_notify) {
  if (!p_material || p_channel < 0 || p_channel >= kLinkChannels) return;
  SmartReference<TextureResource> map = r_project.getChannelTexture(uint32_t(p_channel));
  bool changed = false;
  // Height is the one channel whose subroutine goes along with its map. Parallax sits in slot 1,
  // so channel 1's "Normals" is put back there, while a plain Height in slot 0 is simply removed.
  if (p_channel == 10) {
    if (r_project.mapOptions.useHeightAsParallax)
      changed = setupChannelSubroutine(r_project, p_material, 1);
    else
      putSubroutine(*p_material, "None", 0, changed);
    if (changed) p_material->compileShaders(0, false);
  }
  // Searches by texture rather than by the channel's link, so it also finds the map in a custom
  // shader's field or after the options have changed. A user texture that the link replaced stays
  // in replacedTextures until unlinkMaterial.
  const uint32_t slots = releaseMap(p_material, map.get(), true);
  if (changed) refreshMaterialPanel(p_material);
  if (!p_notify) return;
  if (changed) showChangedSubroutines(r_project, p_material, 1u << p_channel);
  notifyLinkChange(p_material, slots);
}

// Has to run before the link, because the text taken here is what unlinkMaterial brings back. An
// older snapshot of the same material is dropped, and linked stays empty until rememberLinkedState
// runs after the link.
void ProjectMapLinks::rememberBeforeLink(LayerProject& r_project, const MaterialResource* p_material) {
  if (!p_material) return;
  auto& snapshots = r_project.linkSnapshots;
  snapshots.erase(std::remove_if(snapshots.begin(), snapshots.end(),
                                 [&](const LayerProject::LinkSnapshot& s) { return s.material == p_material; }),
                  snapshots.end());
  LayerProject::LinkSnapshot snapshot;
  snapshot.material = p_material;
  snapshot.before = p_material->toString();
  snapshots.push_back(std::move(snapshot));
}

void ProjectMapLinks::rememberLinkedState(LayerProject& r_project, const MaterialResource* p_material) {
  // Completes the snapshot made by rememberBeforeLink; without one, nothing is stored.
  for (LayerProject::LinkSnapshot& snapshot : r_project.linkSnapshots)
    if (snapshot.material == p_material) snapshot.linked = p_material->toString();
}

void ProjectMapLinks::unlinkMaterial(LayerProject& r_project, MaterialResource* p_material, bool p_notify) {
  if (!p_material) return;
  auto& snapshots = r_project.linkSnapshots;
  const auto snapshot = std::find_if(snapshots.begin(), snapshots.end(),
                                     [&](const LayerProject::LinkSnapshot& s) { return s.material == p_material; });
  // Decided before the field loop, since that loop alters the material and the texts would no
  // longer match. If the user changed a value after linking, restore stays empty: the textures go
  // back, but the subroutines the link put in remain.
  std::string restore;
  if (snapshot != snapshots.end()) {
    // Left as the links made it: the material's own text comes back whole.
    if (!snapshot->linked.empty() && snapshot->linked == p_material->toString()) restore = snapshot->before;
    snapshots.erase(snapshot);
  }
  // The loop runs even when the whole text is about to come back, because it also removes this
  // material's fields from replacedTextures.
  auto& kept = r_project.replacedTextures;
  for (int32_t s = 0; s < kNoSlot; ++s) {
    SmartReference<MaterialSubroutine> subroutine = p_material->getSubroutine(s);
    if (!subroutine) continue;
    for (const SmartReference<MatField>& field : subroutine->fields()) {
      auto* texture = dynamic_cast<MatFieldTexture*>(field.get());
      if (!texture) continue;
      // A custom shader's field named after the project map it held shows its own name again.
      texture->box().setLabel(std::string());
      // A recorded texture returns if the field holds a project map or is empty, for example after
      // unlinkChannel. If the user has put another texture there, that one stays. The entry is
      // dropped in both cases.
      auto entry = std::find_if(kept.begin(), kept.end(),
                                [&](const LayerProject::ReplacedTexture& r) { return r.field.get() == field.get(); });
      if (entry != kept.end()) {
        // The field goes back to the user's own texture.
        if (isProjectTexture(r_project, texture->box().texture()) || !texture->box().texture())
          texture->setTexture(entry->texture, true);
        kept.erase(entry);
      } else if (isProjectTexture(r_project, texture->box().texture())) {
        texture->setTexture(nullptr, true);
      }
    }
  }
  // Comes after the loop, so that the restored text has the last word. Shaders are compiled only
  // if the text could be read.
  if (!restore.empty() && p_material->fromString(restore.c_str())) p_material->compileShaders(0, false);
  if (!p_notify) return;
  // Reports the slots of all the project's enabled channels, not just those where a field changed.
  notifyLinkChange(p_material, slotsForChannels(r_project, r_project.channelMask));
  SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(p_material);
  event->unlinkedProject = &r_project;
  postEvent(std::move(event));
}

uint32_t ProjectMapLinks::releaseMap(MaterialResource* p_material, const TextureResource* p_map, bool p_notify) {
  // The test for a null map is needed: empty texture fields hold null too and would otherwise
  // match, lose their label and be reported as changed.
  if (!p_material || !p_map) return 0;
  uint32_t slots = 0;
  for (int32_t s = 0; s < kNoSlot; ++s) {
    SmartReference<MaterialSubroutine> subroutine = p_material->getSubroutine(s);
    if (!subroutine) continue;
    for (const SmartReference<MatField>& field : subroutine->fields()) {
      auto* texture = dynamic_cast<MatFieldTexture*>(field.get());
      if (texture && texture->box().texture() == p_map) {
        texture->setTexture(nullptr, p_notify);
        texture->box().setLabel(std::string());
        // One map can sit in several places: found in slots 6 and 14, it gives 0x4040.
        slots |= 1u << s;
      }
    }
  }
  return slots;
}

void ProjectMapLinks::clearUnnamedTextureFields(MaterialResource* p_material, bool p_notify) {
  if (!p_material) return;
  uint32_t slots = 0;
  for (int32_t s = 0; s < kNoSlot; ++s) {
    SmartReference<MaterialSubroutine> subroutine = p_material->getSubroutine(s);
    if (!subroutine) continue;
    for (const SmartReference<MatField>& field : subroutine->fields()) {
      auto* texture = dynamic_cast<MatFieldTexture*>(field.get());
      // Tests the name of the field, not of the texture as isProjectTexture does. Fields that are
      // already empty are passed over, so a slot is reported only if something was taken out.
      if (texture && field->getName().empty() && texture->box().texture()) {
        texture->setTexture(nullptr, p_notify);
        slots |= 1u << s;
      }
    }
  }
  if (p_notify && slots) notifyLinkChange(p_material, slots);
}

void ProjectMapLinks::notifyLinkChange(MaterialResource* p_material, uint32_t p_slots) {
  if (!p_material) return;
  // The event tells listeners which slots changed. It is sent for an empty mask too, so callers
  // that want silence in that case must test first, as clearUnnamedTextureFields does.
  SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(p_material);
  event->slotMask = p_slots;
  postEvent(std::move(event));
  // The panel shows the fields' textures: a relink that only swapped textures changes it too.
  refreshMaterialPanel(p_material);
}

ProjectMapLinkHooks& projectMapLinkHooks() {
  // Created on first use, so it can be filled in during start-up whatever the order of static
  // initialisation. The caller gets a reference to the one shared object.
  static ProjectMapLinkHooks s_hooks;
  return s_hooks;
}

void ProjectMapLinks::refreshMaterialPanel(MaterialResource* p_material) {
  // Without a registered hook this does nothing, so links also work where there is no panel.
  if (p_material && projectMapLinkHooks().refreshMaterialPanel) projectMapLinkHooks().refreshMaterialPanel(p_material);
}

void ProjectMapLinks::showChangedSubroutines(const LayerProject& p_project, MaterialResource* p_material,
                                             uint32_t p_channels) {
  if (!p_material) return;
  // The mask comes from the channels, not from a record of what was replaced: drawers open for all
  // their slots, while a base subroutine added in a slot none of them uses stays closed and
  // unreported.
  const uint32_t slots = slotsForChannels(p_project, p_channels);
  for (int32_t s = 0; s < kNoSlot; ++s)
    if ((slots >> s) & 1u) p_material->openSlotDrawer(s, true);
  SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(p_material);
  event->slotMask = slots;
  event->subroutineReplaced = true;
  postEvent(std::move(event));
}

}  // namespace orvo
