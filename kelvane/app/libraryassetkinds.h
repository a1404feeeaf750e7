// What the library makes of files and entries: which outside files can become assets and of
// which kind, the kind a category folder name stands for, the sub-folders a kind offers, the
// frame count a texture's name declares, the file on disk that holds an entry (its main file),
// and the upgrade of old entries of unknown kind that hold a USD file.
//
// Also the resource-folder guard: the folder relative references in material, sky and preset
// files are resolved against, set for one scope and restored on every way out of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/library.h"

namespace orvo {

// The library of the running editor, or null (no editor, or its library not started).
Library* editorLibrary();

// Only ".qxmat", ".qxsky", the eleven image types, ".smartmat", ".smartmask", ".qxtool",
// ".usda" and ".usdc" (any case) count; tiff, jpeg and bmp do not.
bool isImportableAssetFile(const std::string& p_path);
// The kind the file name's lower-cased extension gives; kAssetUnknown when not importable.
AssetKind assetKindFromExtension(const std::string& p_fileName);
// "materials" 2 ... "objects" 8 after lower-casing the whole text; anything else (also
// "scenes": scenes are never imported) 9.
AssetKind assetKindFromCategoryName(std::string p_text);
// The category folder name of the kind as the import list shows it ("Materials" ... "Objects"
// for kinds 2 to 8), empty for the others.
const char* importCategoryName(int32_t p_kind);

// The folders under the kind's category folder (kinds 2 to 8), depth first, as paths relative
// to the category folder ("Metal", "Metal/Rough", "Wood"). Assets are not listed.
void listSubfolders(const Library::Node* p_root, int32_t p_kind, std::vector<std::string>& r_list);
// The same on the editor's library (empty without one).
void listSubfolders(int32_t p_kind, std::vector<std::string>& r_list);
// The entry's folders between its category folder and itself, joined by "/"; empty for an
// entry directly in its category folder or null.
std::string subfolderPathOf(const Library::Node* p_entry);

// The frame count a name ending in "_Nx" (or "_NX") before its extension declares, read as a
// decimal number; -1 when there is no underscore, no trailing x or no number.
int32_t textureTileCount(const std::string& p_path);

// The Create Asset window's title for the kind ("Material Properties" ...); "Asset Properties"
// for kinds outside 1 to 8.
const char* createAssetWindowTitle(int32_t p_kind);

// The entry's main file with its root macro: the contents folder, the entry name and the
// kind's suffix (a texture or object takes its stored extension; a brush without a readable
// ".qxtool" takes ".json"). False, r_path unchanged, for null and kinds 0 and 9.
bool entryMainFile(const Library::Node* p_entry, std::string& r_path);
// An entry of kind 9 whose contents hold its name with ".usda" (else ".usdc") becomes an
// object (kind 8) and its description is rewritten.
void upgradeUnknownEntry(Library& r_library, Library::Node* p_entry);

// Sets the resource folder for the guard's lifetime; the previous one comes back when the
// guard ends, whatever path the scope leaves by.
class ResourceFolderGuard {
 public:
  explicit ResourceFolderGuard(const std::string& p_folder);
  ~ResourceFolderGuard();
  ResourceFolderGuard(const ResourceFolderGuard&) = delete;
  ResourceFolderGuard& operator=(const ResourceFolderGuard&) = delete;
  const std::string& previous() const { return m_previous; }

 private:
  std::string m_previous;
};

}  // namespace orvo
