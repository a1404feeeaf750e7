// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Texture references: how materials and presets store a texture slot.
//
// Text form: empty, "none" or "nil" (no texture); "@Tex" key value ... "@EndTex"; or anything
// else, which is a bare file path (the older form). Keys:
//
//   file "rel path"   the path relative to the resource folder (quoted when it holds spaces)
//   fileFull "path"   the absolute path, a fallback
//   path rel/path     the older form of "file", one plain token
//   srgb 0|1          the descriptor's sRGB
//   filter 0|1        point or linear filtering        (sampler keys: applied only when asked)
//   mip 0|1           1: flag MIPS, 0: flag SINGLE_LEVEL
//   aniso N           anisotropy                       (sampler key)
//   wrap N            all three wrap modes             (sampler key)
//   visible 0|1       stored through the visible output
//
// At "@EndTex" the file is looked for as "file" made absolute, then "fileFull", then through
// the missing-file locator. A value that is not a number ends the parse: the reference then
// gives no texture and says why.
//
// JSON form: an object with "file" (absolute), "relfile", "SRGB", "filter", "mipmaps" (bools),
// "anisoFiltering" and "wrap" (numbers).
//
// Paths holding a double quote cannot be written ("texture file paths with quotes are not
// allowed") since the text form has no escapes. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "resource/textureresource.h"

namespace orvo {

class JSONNode;

// The file a reference names with the settings it loads with, kept by a slot whose file was not
// found (an unmounted drive, a moved folder) so that saving writes the reference back and the
// texture is there again once the file is.
struct TextureFileReference {
  std::string file;      // absolute: the "file" value (or the bare path) made absolute when read
  std::string fileFull;  // the "fileFull" fallback as read, or empty
  cpr::TextureDesc desc;
  uint32_t flags = 0;
  bool named() const { return !file.empty() || !fileFull.empty(); }
  // The path to show for it.
  const std::string& shownPath() const { return file.empty() ? fileFull : file; }
};

// Parses a reference and returns its load job, or null for "none", "nil", an empty text, a
// malformed reference or a file that cannot be found ("image file '%s' not found"). The keys
// update p_desc and r_flags as they are read; "filter", "aniso" and "wrap" only with
// p_samplerKeys. The job carries the descriptor and flags as they stood at "@EndTex" (or those
// of an earlier request for the same file, whose job it shares). r_named (when given) gets the
// file the reference names, found or not (nothing named: left empty).
SmartReference<TextureLoadJob> readTextureReference(const std::string& p_text, cpr::TextureDesc& r_desc,
                                                    uint32_t& r_flags, bool* r_visible, bool p_samplerKeys,
                                                    TextureFileReference* r_named = nullptr);
// While one is alive (the editor reading an undo step back into the scene), a reference that
// finds its file's texture cached brings that texture to the mip choice it stores and, with the
// sampler keys, to its filter, anisotropy and wrap. The options window changes the shared
// texture in place, so a step keeps those settings only in its references; without this an undo
// got the same texture back as it is now. A mip change that cannot read the file again leaves
// the texture as it is (logged).
class TextureSettingsRestore {
 public:
  TextureSettingsRestore();
  ~TextureSettingsRestore();
  TextureSettingsRestore(const TextureSettingsRestore&) = delete;
  TextureSettingsRestore& operator=(const TextureSettingsRestore&) = delete;
};

// readTextureReference with the sampler keys, the job run on this thread (after any queued run
// of the same job has finished), and the texture resolved.
SmartReference<TextureResource> loadTextureReferenceNow(const std::string& p_text, cpr::TextureDesc& r_desc,
                                                        uint32_t& r_flags, bool* r_visible,
                                                        TextureFileReference* r_named = nullptr);
// The reference text of a file that was not found, its paths written as for a texture of that
// file ("file" relative to the resource folder now, so a scene saved into another folder keeps
// finding it) and the "fileFull" it was read with kept; "nil" when it names no file.
std::string formatTextureFileReference(const TextureFileReference& p_reference, bool p_visible);
// The texture of a JSON reference, loaded at once; null when a required member is missing or
// of the wrong type.
SmartReference<TextureResource> readTextureReferenceJSON(const JSONNode& p_node);

// The reference text for a texture of this absolute path, descriptor and flags (what
// TextureResource::writeReference writes).
std::string formatTextureReference(const char* p_path, const cpr::TextureDesc& p_desc, uint32_t p_flags,
                                   bool p_visible);
// While a scene is written, a texture a plugin made in memory (see markTextureMadeByPlugin) is
// given a file so that the scene keeps it. p_folder is the folder the scene's texture files go
// to (absolute, no trailing "/"): a file an earlier save wrote there for the texture is named
// again while it is there, else p_writer writes one and returns its absolute path (empty when it
// wrote none). A file written beside another scene (a copy saved elsewhere) is not named: that
// scene's files come and go with it. With p_anyFolder (an autosave, which stands for the scene
// wherever it was saved) the newest file any save wrote that is still there is named first. The
// reference then names that file as it names a loaded texture. The texture itself is not
// renamed, so a save changes nothing in the scene. Other textures without a file (those the
// program makes itself), and a plugin's texture with no file to name, are written as "nil".
// A texture read from a file in p_adoptFolder (where an untitled scene's autosaves keep theirs,
// which go when those autosaves are pruned) is treated as a plugin's: a save writes it once
// beside its scene and names that copy, while an autosave names the file it was read from until
// a save wrote one. Main thread only.
using UnnamedTextureWriter = std::function<std::string(const TextureResource& p_texture)>;
void setUnnamedTextureWriter(UnnamedTextureWriter p_writer, const std::string& p_folder, bool p_anyFolder,
                             const std::string& p_adoptFolder = std::string());
// Ends the above: plugin textures are written as "nil" again.
void clearUnnamedTextureWriter();
// Marks a texture a plugin made from an image, for the writer above. Main thread only.
void markTextureMadeByPlugin(const TextureResource& p_texture);

// The JSON form of the same; false (nothing written) for an empty path or one with quotes.
bool formatTextureReferenceJSON(const char* p_path, const cpr::TextureDesc& p_desc, uint32_t p_flags,
                                JSONNode& r_node);

// A texture reference from outside (a pasted or imported material) with its file checked:
// p_resolve maps a file name as written to the file to keep, or refuses it. A bare path is
// replaced by its file; an "@Tex" reference keeps its other keys with the first accepted
// "file", "fileFull" or "path" value as its "file". An empty text, "none" and "nil" pass as
// they are; an "@Tex" without a file key passes with p_unnamedPasses. False when refused.
using TextureFileResolver = std::function<bool(const std::string& p_name, std::string& r_file)>;
bool confineTextureReference(std::string& r_reference, const TextureFileResolver& p_resolve, bool p_unnamedPasses);
// Every "@Tex … @EndTex" reference of a material's text through confineTextureReference; a
// refused one becomes "nil", and so does a reference without its end, with nothing after it kept.
std::string confineMaterialTextures(const std::string& p_text, const TextureFileResolver& p_resolve,
                                    bool p_unnamedPasses);

}  // namespace orvo
