// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Getting and making named materials, and the template material new materials start from.
//
// Every subsystem that turns material text into a material goes through createMaterial:
//
//   createMaterial(name, text, shared)
//     shared and a cached MATL of the name  -> that material, the text not looked at
//     otherwise  text (null: the template)  -> MaterialResource::fromString
//                  refused                  -> empty, nothing enters the cache
//                  shared                   -> registered under the name (replacing an entry of
//                                              another kind), its animator's groups checked
//                  not shared               -> only named; the cache is never consulted
//
// The template starts as the built-in default text; loadTemplateMaterial (materialfile.h)
// replaces it with the per-user template file. It is read when a material is made, so a new
// template affects only materials made afterwards.
//
// Main thread only: the template is unguarded program-wide state.
#pragma once

#include <string>

#include "core/smartreference.h"
#include "material/materialresource.h"

namespace orvo {

// The built-in default material text (317 characters: normal map, roughness, albedo,
// Lambertian, metalness 0, GGX and merge).
extern const char* const kDefaultMaterialText;

// The name of the shared default material: the one createMaterial gives for a null name, and
// the one sub-meshes fall back to when their material is deleted.
extern const char* const kDefaultMaterialName;

// The template material text: kDefaultMaterialText until a template file is loaded.
const std::string& templateMaterialText();
// The folder the template's texture paths are relative to: the template file's folder, empty
// for the built-in text.
const std::string& templateMaterialFolder();
// Replaces the template text and its folder (loadTemplateMaterial does it after reading the
// template file).
void setTemplateMaterialText(const std::string& p_text, const std::string& p_folder = std::string());

// See the sketch above. A null name is "Default"; a null text is the template at this moment.
SmartReference<MaterialResource> createMaterial(const char* p_name, const char* p_text, bool p_shared);

}  // namespace orvo
