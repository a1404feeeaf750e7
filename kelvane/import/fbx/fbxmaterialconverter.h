// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material of an FBX surface material: a fixed set of its properties (diffuse, specular,
// bump and normal maps, displacement, emission, transparency) written as material text and
// made into a shared material named like the FBX material. A material of that name already in
// the resource cache is returned as it is.
//
// A property counts as "set" when the material's own Properties70 holds it (not only its
// class's template); bump, displacement, emission and transparent colour also count as set when
// a texture is connected to them. Texture names are taken only inside the resource folder's
// tree (the FBX file's folder while it is imported): the file name, the relative name, then
// their tails (a path of another machine ends in the part that travelled with the model), the
// first that finds a file; then a texture the file carries inside itself, unpacked into
// "NAME.fbm/" beside "NAME.fbx". When nothing is found a warning names the material and the
// file, and the name is kept (the file name when it stays inside, else the relative name, else
// the file name's last part) so the missing-file search can find it later.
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
