/*
 * Maps between asset kinds, file extensions, category names and places in the library tree. Import
 * code goes from an extension or category name to a kind, then from the kind to the sub-folders on
 * offer; library code goes from a node to its main file or its sub-folder path. Unknown input
 * gives kAssetUnknown, an empty string, -1 or false, so callers need to test for these.
 * ResourceFolderGuard is separate and switches the resource folder for the length of a scope.
 */
#include "app/libraryassetkinds.h"

#include <algorithm>
#include <cctype>

#include "app/editor.h"
#include "core/path.h"
#include "library/librarynode.h"

namespace orvo {

namespace {

std::string lowerAssetText(std::string p_text) {
  std::transform(p_text.begin(), p_text.end(), p_text.begin(),
                 [](unsigned char p_c) { return char(std::tolower(p_c)); });
  return p_text;
}

struct ExtensionKind {
  const char* extension;
  AssetKind kind;
};

// Extensions must be written in lower case with their dot, because the file's extension is lowered
// before an exact comparison.
constexpr ExtensionKind kImportableExtensions[] = {
    {".qxmat", kAssetMaterial},     {".qxsky", kAssetSky},           {".tga", kAssetTexture},
    {".dds", kAssetTexture},        {".psd", kAssetTexture},         {".psb", kAssetTexture},
    {".tif", kAssetTexture},        {".png", kAssetTexture},         {".jpg", kAssetTexture},
    {".pfm", kAssetTexture},        {".hdr", kAssetTexture},         {".exr", kAssetTexture},
    {".zpic", kAssetTexture},       {".smartmat", kAssetSmartMaterial}, {".smartmask", kAssetSmartMask},
    {".qxtool", kAssetBrush},       {".usda", kAssetObject},         {".usdc", kAssetObject},
};

// Works on a copy: entryMainFile hands out paths with their macros unexpanded and expands them
// only to test for a file.
std::string expandedEntryPath(const std::string& p_path) {
  std::string path = p_path;
  pathExpandMacros(path);
  return path;
}

// Lists a folder before its children, with paths relative to the starting folder, such as "Metal"
// and then "Metal/Rust". Nodes that are not folders are skipped along with anything below them.
void collectAssetSubfolders(const Library::Node* p_folder, const std::string& p_prefix, std::vector<std::string>& r_list) {
  for (const SmartReference<Library::Node>& child : p_folder->children) {
    if (!child->isFolder()) continue;
    const std::string path = p_prefix.empty() ? child->name : p_prefix + "/" + child->name;
    r_list.push_back(path);
    collectAssetSubfolders(child.get(), path, r_list);
  }
}

}  // namespace

// Null when there is no main editor or it has no library.
Library* editorLibrary() { return Editor::Main && Editor::Main->library ? Editor::Main->library.get() : nullptr; }

AssetKind assetKindFromExtension(const std::string& p_fileName) {
  const std::string extension = lowerAssetText(pathExtension(p_fileName.c_str()));
  for (const ExtensionKind& row : kImportableExtensions)
    if (extension == row.extension) return row.kind;
  return kAssetUnknown;
}

bool isImportableAssetFile(const std::string& p_path) { return assetKindFromExtension(p_path) != kAssetUnknown; }

AssetKind assetKindFromCategoryName(std::string p_text) {
  p_text = lowerAssetText(std::move(p_text));
  static const struct {
    const char* name;
    AssetKind kind;
  } kNames[] = {{"materials", kAssetMaterial},         {"skies", kAssetSky},
                {"textures", kAssetTexture},           {"smart materials", kAssetSmartMaterial},
                {"smart masks", kAssetSmartMask},      {"brushes", kAssetBrush},
                {"objects", kAssetObject}};
  for (const auto& row : kNames)
    if (p_text == row.name) return row.kind;
  return kAssetUnknown;
}

const char* importCategoryName(int32_t p_kind) {
  // Kinds outside the importable range, scenes among them, give an empty name.
  return p_kind >= kAssetMaterial && p_kind <= kAssetObject ? assetCategoryFolder(p_kind) : "";
}

// Appends to r_list without clearing it. A null root, a kind out of range or a missing category
// folder leaves the list as it was.
void listSubfolders(const Library::Node* p_root, int32_t p_kind, std::vector<std::string>& r_list) {
  if (!p_root || p_kind < kAssetMaterial || p_kind > kAssetObject) return;
  const std::string category = assetCategoryFolder(p_kind);
  for (const SmartReference<Library::Node>& child : p_root->children) {
    if (child->name != category) continue;
    // The empty prefix keeps the category's own name out of the paths.
    collectAssetSubfolders(child.get(), "", r_list);
    return;
  }
}

void listSubfolders(int32_t p_kind, std::vector<std::string>& r_list) {
  Library* library = editorLibrary();
  listSubfolders(library ? library->root() : nullptr, p_kind, r_list);
}

std::string subfolderPathOf(const Library::Node* p_entry) {
  if (!p_entry) return {};
  // Ancestors that have a named parent lie below the category folder (whose parent is the
  // unnamed root).
  std::vector<std::string> pieces;
  // The walk goes upwards, so the pieces are joined in reverse below. For an entry in
  // Textures/Metal/Rust it collects "Rust" and "Metal" but not "Textures", whose parent has no
  // name, and returns "Metal/Rust". An entry directly in the category folder gives an empty path.
  for (const Library::Node* up = p_entry->parent; up && up->parent; up = up->parent)
    if (!up->name.empty() && !up->parent->name.empty()) pieces.push_back(up->name);
  std::string path;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) path += (path.empty() ? "" : "/") + *it;
  return path;
}

// Reads the count from a name ending in an underscore, digits and an x of either case.
// "wall_16x.png" has the stem "wall_16x", whose digits "16" give 16; "box.png" has no underscore
// and "wall_x.png" no digits, so both give -1. Nine digits at most keep the value within int32_t.
int32_t textureTileCount(const std::string& p_path) {
  std::string stem = pathStripExtension(pathFileName(p_path.c_str()).c_str());
  if (stem.empty()) return -1;
  if (stem.back() == 'X') stem.back() = 'x';
  if (stem.back() != 'x') return -1;
  const size_t underscore = stem.rfind('_');
  if (underscore == std::string::npos) return -1;
  const std::string digits = stem.substr(underscore + 1, stem.size() - underscore - 2);
  // Decimal only: a leading zero is no octal prefix ("_010x" holds ten frames).
  if (digits.empty() || digits.size() > 9) return -1;
  for (char c : digits)
    if (c < '0' || c > '9') return -1;
  return int32_t(std::stol(digits));
}

const char* createAssetWindowTitle(int32_t p_kind) {
  static const char* const kTitles[] = {"Scene Properties",         "Material Properties", "Skybox Properties",
                                        "Texture Properties",       "Smart Material Properties",
                                        "Smart Mask Properties",    "Brush Properties",    "Object Properties"};
  // Kinds start at 1 and the array at 0, so the titles must stay in the order of the kind numbers.
  return p_kind >= 1 && p_kind <= 8 ? kTitles[p_kind - 1] : "Asset Properties";
}

bool entryMainFile(const Library::Node* p_entry, std::string& r_path) {
  if (!p_entry) return false;
  const std::string base = Library::nodeContentsFolder(p_entry) + p_entry->name;
  // A stored extension wins for textures and objects, with a fixed one as fallback. On false,
  // r_path is left untouched.
  switch (p_entry->kind) {
    case kAssetScene: r_path = base + ".qxscene"; return true;
    case kAssetMaterial: r_path = base + ".qxmat"; return true;
    case kAssetSky: r_path = base + ".qxsky"; return true;
    case kAssetTexture: r_path = base + (p_entry->extension.empty() ? ".zpic" : p_entry->extension); return true;
    case kAssetSmartMaterial: r_path = base + ".smartmat"; return true;
    case kAssetSmartMask: r_path = base + ".smartmask"; return true;
    case kAssetBrush:
      // The only kind that looks at the disk: without a readable .qxtool file the .json name is
      // returned, whether or not that file exists.
      r_path = isFileReadable(expandedEntryPath(base + ".qxtool").c_str()) ? base + ".qxtool" : base + ".json";
      return true;
    case kAssetObject: r_path = base + (p_entry->extension.empty() ? ".usdc" : p_entry->extension); return true;
    default: return false;
  }
}

void upgradeUnknownEntry(Library& r_library, Library::Node* p_entry) {
  if (!p_entry || p_entry->kind != kAssetUnknown) return;
  const std::string base = expandedEntryPath(Library::nodeContentsFolder(p_entry) + p_entry->name);
  // The text layer is tested first, so it wins when both files are present. With neither file the
  // entry stays unknown and nothing is written.
  const bool text = isFileReadable((base + ".usda").c_str());
  if (!text && !isFileReadable((base + ".usdc").c_str())) return;
  p_entry->kind = kAssetObject;
  // The main file of an object without a stored extension is the crate file: a text layer
  // keeps its own extension so that the entry still names the file it holds.
  if (text && p_entry->extension.empty()) p_entry->extension = ".usda";
  r_library.writeNodeInfo(p_entry);
}

// The previous folder is read before the new one is set, and the destructor puts it back. Nested
// guards therefore unwind correctly as long as they end in reverse order, as scoped objects do.
ResourceFolderGuard::ResourceFolderGuard(const std::string& p_folder) : m_previous(getResourceFolder()) {
  setResourceFolder(p_folder.c_str());
}

ResourceFolderGuard::~ResourceFolderGuard() { setResourceFolder(m_previous.c_str()); }

}  // namespace orvo
