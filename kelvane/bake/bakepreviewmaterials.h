// The helpers of BakerSceneObject::applyPreviewMaterials: one texture-set's maps put into one
// destination material, one map's texture, and a texture put into a slot's subroutine.
#pragma once

#include <string>

#include "bake/bakersceneobject.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"

namespace orvo {

// The slot's subroutine, made from the label first when the slot is empty; the named texture
// field, when the subroutine has it, gets the texture (with notification).
SmartReference<MaterialSubroutine> setSubroutineTexture(MaterialResource& r_material, int32_t p_slot,
                                                        const char* p_label, const char* p_field,
                                                        const SmartReference<TextureResource>& p_texture);
// The baked texture of one map of the texture set at p_setPath: from the resource cache, else
// its file (or, with a layered PSD, the document's layer named after the map). Null with
// r_missing set when it cannot be had.
SmartReference<TextureResource> loadPreviewMapTexture(const BakerSceneObject& p_baker, const std::string& p_setPath,
                                                      const BakerOutputMap& p_map, bool& r_missing);
// Puts the maps of one texture set into the material; true when it ran a bake for missing maps.
bool buildPreviewMaterial(BakerSceneObject& r_baker, const std::string& p_setPath, MaterialResource& r_material,
                          BakerPreviewReport* r_report);

}  // namespace orvo
