// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The links from a texture project's channel maps into the texture fields of its linked
// materials: which subroutine and field each channel feeds (by the project's workflow, parallax
// and tangent settings), putting those subroutines in, wiring the maps, refreshing them when
// maps change, and taking them out again. A user's own texture that a forced link replaces is
// kept by the project and goes back into its field when the material is unlinked. Main thread
// only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "layers/projectmaplink.h"
#include "resource/textureresource.h"

namespace orvo {

class LayerProject;
class MatFieldTexture;
class MaterialResource;

// What the layer model cannot reach itself: the editor installs it.
struct ProjectMapLinkHooks {
  // A material's subroutines were replaced: whatever shows its controls (the Materials window's
  // panel of its selected material) builds them again, since they point into the ones that went.
  void (*refreshMaterialPanel)(MaterialResource*) = nullptr;
};
ProjectMapLinkHooks& projectMapLinkHooks();

class ProjectMapLinks {
 public:
  static constexpr int32_t kNoSlot = 16;

  static ProjectMapLink channelLink(const LayerProject& p_project, int p_channel, const MaterialResource* p_material);
  static uint32_t slotsForChannels(const LayerProject& p_project, uint32_t p_channels);
  static bool clearChannelSubroutines(const LayerProject& p_project, MaterialResource* p_material, uint32_t p_channels);
  static bool setupChannelSubroutine(const LayerProject& p_project, MaterialResource* p_material, int p_channel);
  // Puts the texture into the field; a user texture (one the project did not make) stays unless
  // p_force, and what a forced link replaces is remembered by the project.
  static bool linkTextureToField(LayerProject& r_project, SmartReference<TextureResource> p_texture,
                                 MatFieldTexture* p_field, bool p_force, bool p_quiet);
  static uint32_t linkProjectMaps(LayerProject& r_project, MaterialResource* p_material, uint32_t p_channels,
                                  const SmartReference<TextureResource> (&p_textures)[24], bool p_force, bool p_quiet);
  static bool ensureBaseSubroutines(const LayerProject& p_project, MaterialResource* p_material, bool p_full,
                                    bool p_changed);
  static void linkMaterial(LayerProject& r_project, MaterialResource* p_material, uint32_t p_channels, bool p_notify);
  static void relinkMaps(LayerProject& r_project, MaterialResource* p_material, uint32_t p_channels, bool p_notify);
  static void linkChannel(LayerProject& r_project, MaterialResource* p_material, int p_channel, bool p_notify);
  static void unlinkChannel(LayerProject& r_project, MaterialResource* p_material, int p_channel, bool p_notify);
  // Every field holding a project map lets go of it; the user's textures that links replaced
  // go back into their fields.
  static void unlinkMaterial(LayerProject& r_project, MaterialResource* p_material, bool p_notify);
  // Every texture field of the material holding the texture lets go of it (no subroutine
  // changes); the mask of the slots changed.
  static uint32_t releaseMap(MaterialResource* p_material, const TextureResource* p_map, bool p_notify);
  static void clearUnnamedTextureFields(MaterialResource* p_material, bool p_notify);
  static void notifyLinkChange(MaterialResource* p_material, uint32_t p_slots);
  static void showChangedSubroutines(const LayerProject& p_project, MaterialResource* p_material, uint32_t p_channels);
  // Runs the installed hook for a material whose subroutines were replaced.
  static void refreshMaterialPanel(MaterialResource* p_material);

  // The material's text before a fresh link, and after each link operation.
  static void rememberBeforeLink(LayerProject& r_project, const MaterialResource* p_material);
  static void rememberLinkedState(LayerProject& r_project, const MaterialResource* p_material);

  // True when the texture is one of the project's maps or has no file (made by a project).
  static bool isProjectTexture(const LayerProject& p_project, const TextureResource* p_texture);
  // The texture of the material's field p_field in slot p_slot when it is the user's own: none
  // for slot 16, a missing subroutine or field, an empty field, a ".zpic" file or a texture of
  // the project's.
  static SmartReference<TextureResource> findUserTexture(const LayerProject& p_project, const MaterialResource* p_material,
                                                         int32_t p_slot, const char* p_field);
  // Every input slot without a loaded texture takes the material's user texture of its kind
  // (Occlusion Map, Curvature Map, Normal Map ...); a gloss or roughness map picks that channel,
  // a metalness or specular map the workflow, a surface height map parallax.
  static void importInputMaps(LayerProject& r_project, const MaterialResource* p_material);
};

}  // namespace orvo
