// A material written into a USD stage as a Material whose surface is a "UsdPreviewSurface"
// network (texture readers on one texture-coordinate transform), with the program's own
// material text in the custom attribute "orvoMaterial" so that it reads back exactly.
//
// Texture files are copied or written into the export's resources folder (usdtexturefile.h);
// under "Include Copy" every file the layer or the material text names lies in that folder.
// The scene's material is left as it was: the text is taken with its texture fields pointed at
// the copies, and the fields are put back afterwards. Main thread (passes use the GPU).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/smartreference.h"
#include "image/image.h"

namespace orvo {

class MaterialResource;
class SceneObject;
class TextureResource;
class USDExportStage;
struct USDExportSettings;

// One shader input that may come from a texture: value = texture x scale + bias.
struct TextureInputSource {
  SmartReference<TextureResource> texture;
  std::string channel = "rgb";  // "r", "g", "b", "a" or "rgb"
  float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float bias[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// What every texture reader of one material is made with.
struct PreviewTextureContext {
  USDExportStage* stage = nullptr;
  const USDExportSettings* settings = nullptr;
  std::string materialPath;
  std::string surfacePath;  // the "PreviewSurfaceTexture" shader
  SceneObject* object = nullptr;  // names generated texture files; may be null
  // From a texture's stored path to the path the export wrote for it; a key is never replaced.
  // Filled under "Include Copy" only.
  std::map<std::string, std::string> fileReferences;
  std::string stResult;  // the texture-coordinate transform's "outputs:result"
  std::string wrap = "clamp";
};

// The channel text of a slot's subroutine: its enumeration "Channel" 0 "r", 1 "g", 2 "b",
// 3 "a", 4 "rgb", other values "r"; "rgb" without that field.
std::string subroutineChannel(const MaterialResource& p_material, int32_t p_slot);

// Connects the surface shader's input p_input to a new "UsdUVTexture" shader named p_input +
// "Tex". p_image (may be empty) replaces the texture's pixels.
void createUVTextureReader(PreviewTextureContext& r_context, const std::string& p_input,
                           const TextureInputSource& p_source, ImageHandle p_image = ImageHandle());
// Under "Include Copy": a written path moved into the resources folder and recorded for the
// texture's stored path (the first record of a path is kept).
void recordFileReference(PreviewTextureContext& r_context, const TextureInputSource& p_source, std::string& r_path);

// Writes the material at p_path (nothing when the stage has a prim there already).
void exportPreviewSurfaceMaterial(SceneObject* p_object, MaterialResource* p_material, const std::string& p_path,
                                  USDExportStage& r_stage, const USDExportSettings& p_settings);

// The library path macro of asset-library textures.
constexpr const char* kLibraryPathMacro = "%RUDIDIDUVEV%";

}  // namespace orvo
