// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material of an FBX surface material: a fixed set of its properties (diffuse, specular,
// bump and normal maps, displacement, emission, transparency) written as material text and
// made into a shared material named like the FBX material. A material of that name already in
// the resource cache is returned as it is.
//
// A property counts as "set" when the material's own Properties70 holds it (not only its
// class's template). Texture names are taken only inside the resource folder's tree (the FBX
// file's folder while it is imported): a file name that leaves it gives way to the relative
// name, and when both leave it the file name's last part is used.
//
// "TransparencyFactor" is an amount of transparency: the material's "Alpha" is one minus it, so
// a factor of 0 (what exporters write for opaque materials) gives no transparency block.
//
// Main thread only, during model import.
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class FBXScene;
class MaterialResource;

// A property of an FBX object as the reader sees it.
struct FBXMaterialProperty {
  bool valid = false;   // the object or its template holds it
  bool set = false;     // the object's own list holds it
  int valueCount = 0;   // numbers after the four leading fields
  double values[4] = {0.0, 0.0, 0.0, 0.0};
  bool vectorType = false;  // a colour or vector type
};

FBXMaterialProperty fbxMaterialProperty(const FBXScene& p_scene, uint32_t p_object, const char* p_name);
// A bool, int, float or double property as a float.
bool fbxScalar(const FBXMaterialProperty& p_property, float& r_value);
// A scalar as a grey, a two-vector as (x, y, 0), a three- or four-vector's first three.
bool fbxColor(const FBXMaterialProperty& p_property, float r_color[3]);
// "FIELD = @Tex file \"NAME\" wrap 0|1  @EndTex\n" for the first file texture connected to the
// material's property, or empty.
std::string fbxTextureLine(const FBXScene& p_scene, uint32_t p_material, const char* p_field, const char* p_property);

// The material text of the FBX material object p_material.
std::string fbxMaterialText(const FBXScene& p_scene, uint32_t p_material);
// The shared material of the FBX material object; empty when its text is refused.
SmartReference<MaterialResource> convertFBXMaterial(const FBXScene& p_scene, uint32_t p_material);

}  // namespace orvo
