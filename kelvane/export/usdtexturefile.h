// Texture files beside an interchange export: exportTextureFile copies a texture's image file
// into the export's resources folder, or writes a new image (handed in, or read back from the
// GPU) for a texture that has no file of its own or lives in a ZPIC file.
//
// Names taken from the scene (an object's or sky's name, a file's base name) are reduced to
// one path component first, so nothing is written outside the folder. Every write goes to a
// temporary file beside the target and is renamed over it; a failed copy is logged as
// "cannot copy SRC to DST: REASON" and gives the empty path. "Skip" and "Create Unique" test
// the folder's entries without following links. Main thread (the read-back uses the GPU).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "image/image.h"

namespace orvo {

class SceneObject;
class TextureResource;

// Existing Textures modes.
enum ExistingTexturesMode : uint32_t {
  EXISTING_TEXTURES_OVERWRITE = 0,
  EXISTING_TEXTURES_SKIP = 1,
  EXISTING_TEXTURES_UNIQUE = 2,
};

// What one call did, for tools: mode "copy", "write", "skip" or "unique", or "failed" for a
// file that could not be written or copied (no file of that name was made), the source (stored
// path, or the base name of a written image) and the target.
struct TextureFileEvent {
  std::string mode;
  std::string source;
  std::string target;
  // The texture whose file it is (null for a file copied by path): generated images have no
  // stored path to tell them apart.
  const TextureResource* texture = nullptr;
};

// One safe path component: "/", "\", ".." and control bytes become "_"; empty gives "texture".
std::string textureFileComponent(const std::string& p_name);
// The asset path by which a layer written to p_outputPath refers to the file p_path: "./" and
// the path below the layer's folder for a file there (a copy in the resources folder beside
// it, which then moves with the layer), else p_path unchanged.
std::string layerAssetPath(const std::string& p_outputPath, const std::string& p_path);
// True when folder + "/" + name + extension names nothing in the folder (a link counts as
// something, so it is never followed or replaced).
bool isTextureFileNameFree(const std::string& p_folder, const char* p_candidate, const std::string& p_extension);

// The path the export should refer to, or empty when nothing can be referred to: a copied
// texture's absolute source path (its copy's when it was renamed), a written
// image's path. p_extension
// is the written image's extension without the dot ("png" or "exr"). p_image (may be empty)
// replaces the texture's pixels: it is written under the texture's base name even when the
// texture has an image file of its own. r_events (may be null) gets what was done; they are
// the export's events so far, and a file they show written there from another stored path is
// never overwritten or shared: the new file gets a unique name, whatever p_existing says.
std::string exportTextureFile(SmartReference<TextureResource> p_texture, const std::string& p_folder,
                              SceneObject* p_object, ImageHandle p_image, uint32_t p_existing,
                              const char* p_extension, std::vector<TextureFileEvent>* r_events = nullptr);

// A copy of the image file p_source (an absolute path) into p_folder under its file name, which
// replaces a file there from before the export; a name r_events (may be null) shows written for
// another file in this export gets a unique variant instead. The copy's file name, or empty when
// the copy failed (logged as for textures). The copy is added to r_events.
std::string copyImageFileIntoFolder(const std::string& p_source, const std::string& p_folder,
                                    std::vector<TextureFileEvent>* r_events);

// The texture drawn into an 8-bit BGRA target of its size with the GUI drawer (its grey
// program for linear one-channel formats, the plain one otherwise) and copied out; empty for
// cube and 3-D textures or when the target cannot be made. The render output is restored.
ImageHandle readBackTexture(TextureResource& p_texture);

}  // namespace orvo
