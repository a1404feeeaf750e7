// The preview renderers of user assets: a material on the preview object, the first frame of a
// texture, a sky or panorama as a latitude-longitude image, and the objects most recently
// written as a USD asset. Each renders on the GPU into a target of the asked size and reads it
// back; the previous render output is current again afterwards. Null when nothing could be
// rendered (the asset is then stored without that preview).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"
#include "image/image.h"

namespace orvo {

class MaterialResource;
class SkyBoxSceneObject;
class TextureResource;

ImageHandle renderMaterialThumbnail(SmartReference<MaterialResource> p_material, uint32_t p_width, uint32_t p_height);
// The texture's first frame (see textureTileCount) stretched over the image.
ImageHandle renderTextureThumbnail(const std::string& p_path, uint32_t p_width, uint32_t p_height);
// The sky texture (a cube, or a 2D panorama) as a panorama at the brightness.
ImageHandle renderSkyThumbnail(TextureResource* p_texture, uint32_t p_width, uint32_t p_height, float p_brightness);
ImageHandle renderSkyObjectThumbnail(const SkyBoxSceneObject* p_sky, uint32_t p_width, uint32_t p_height);
// An image file as a sky: a 3:4 or 4:3 cross becomes a cube first, anything else is taken as a
// panorama; 8- and 16-bit files are read as sRGB.
ImageHandle renderPanoramaThumbnail(const std::string& p_path, uint32_t p_width, uint32_t p_height);

// The open scene through its main camera (rasterized, one frame), as a scene asset's preview.
ImageHandle renderSceneThumbnail(uint32_t p_width, uint32_t p_height);

// The USD file the last objects asset was written to (empty before the first).
std::string& lastObjectsExportPath();
// The preview of that file through the USD previewer; null when there is none.
ImageHandle renderObjectsThumbnail(uint32_t p_width, uint32_t p_height);

}  // namespace orvo
