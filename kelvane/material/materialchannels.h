// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The 24 channels of a texture project as material surfaces address them: full, short and
// width-classed names, kind flags, the order user interfaces list them in, name lookup, and
// the hooks through which the surface asks the layers above it for project-wide facts.
#pragma once

#include <cstdint>

#include "core/function.h"

namespace orvo {

class AutoWindow;
class MaterialSurface;

constexpr int MATERIAL_SURFACE_CHANNELS = 24;
constexpr uint32_t ALL_CHANNELS_MASK = 0xffffff;

// Kind flags of a channel (1 is set on every channel).
enum ChannelKind : uint32_t {
  CHANNEL_KIND_BASE = 1,
  CHANNEL_KIND_COLOR = 2,      // the hue/saturation/value shift of the fill applies
  CHANNEL_KIND_GRAYSCALE = 4,  // one value, shown as grey
  CHANNEL_KIND_CONTRAST = 8,   // contrast applies
  CHANNEL_KIND_VECTOR = 16,    // Normal, Anisotropic Dir.
};

// "None" above 23 (and below 0).
const char* channelName(int p_channel);
// "NA" outside 0-23.
const char* channelShortName(int p_channel);
// Size class 0 (widest) to 3 (two letters); a class above 3 counts as 3; "NA" outside 0-23.
const char* channelNameForWidth(int p_channel, int p_sizeClass);
// The kind flags; 0 outside 0-23.
uint32_t channelKindFlags(int p_channel);
// The 24 channel indices in the order user interfaces list them.
const int* channelDisplayOrder();
// The first channel whose full name matches exactly; "Occlusion" gives 7; otherwise -1.
int channelFromName(const char* p_name);
// The same after lowering both sides to lower case.
int channelFromNameNoCase(const char* p_name);

// Project facts that live above the material library; the layer and application code installs
// them. Without a hook: channel defaults of opaque black (Displacement and Bump 0.5 grey),
// right-handed normals and the metalness workflow.
struct MaterialSurfaceHooks {
  // The project's default value of a channel with its colour flag set.
  void (*channelDefault)(int p_channel, float r_rgba[4]) = nullptr;
  // Whether normal maps are left-handed (the active project's map options, else the global
  // tangent-space setting).
  bool (*leftHandedNormals)() = nullptr;
  // Whether the active project's map options select the specular workflow.
  bool (*specularWorkflow)() = nullptr;
  // Whether an event reports reloaded textures.
  bool (*texturesReloaded)(const class Event& p_event) = nullptr;
  // Makes the surface's editor panel inside the parent (the GUI library installs it).
  AutoWindow* (*placeEditor)(MaterialSurface* p_surface, AutoWindow& r_parent, uint32_t* p_mask, uint32_t p_allowed,
                             bool p_flag, const Function<void()>& p_change) = nullptr;
};
MaterialSurfaceHooks& materialSurfaceHooks();
void channelDefaultValue(int p_channel, float r_rgba[4]);
bool projectNormalsLeftHanded();
bool projectUsesMetalWorkflow();

}  // namespace orvo
