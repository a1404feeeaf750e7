// User asset storage: writing a new user asset into the user library (built aside and swapped
// in when it replaces an existing one), and renaming or moving an existing one.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "core/cursor.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "gui/autowindow.h"
#include "gui/shell.h"
#include "imagefile/imagefile.h"
#include "library/library.h"
#include "library/libraryfilehelpers.h"
#include "library/librarynode.h"
#include "resource/resource.h"

namespace orvo {

namespace {

// The pieces of a sub-folder text, split at every "/". Empty pieces name no folder (the disk
// path takes "a//b" as "a/b"): kept, they put a folder without a name into the tree, which the
// next Create Asset window listed as a category "".
std::vector<std::string> splitPieces(const std::string& p_text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t slash = p_text.find('/', start);
    std::string piece = p_text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (slash == std::string::npos) return pieces;
    start = slash + 1;
  }
}

bool piecesAreSafe(const std::vector<std::string>& p_pieces) {
  for (const std::string& piece : p_pieces)
    if (!piece.empty() && !isSafeLibraryName(piece)) return false;
  return true;
}

// The file's name in the moved asset's contents.
std::string movedContentName(int32_t p_kind, const std::string& p_file, const std::string& p_newName) {
  const std::string extension = pathExtension(p_file.c_str());
  static const struct {
    int32_t kind;
    const char* extension;
  } kOwnExtensions[] = {{kAssetMaterial, ".qxmat"},       {kAssetSky, ".qxsky"},         {kAssetBrush, ".qxtool"},
                        {kAssetSmartMaterial, ".smartmat"}, {kAssetSmartMask, ".smartmask"}, {kAssetScene, ".qxscene"}};
  for (const auto& row : kOwnExtensions)
    if (row.kind == p_kind && extension == row.extension) return p_newName + extension;
  if (p_kind == kAssetTexture || p_kind == kAssetObject) return p_newName + extension;
  return p_file;
}

// The path with every run of "/" made one.
std::string withSingleSlashes(const std::string& p_path) {
  std::string path;
  for (char c : p_path)
    if (c != '/' || path.empty() || path.back() != '/') path += c;
  return path;
}

// The first folder on the way from the category folder through the sub-folder pieces that is an
// asset's own folder (it holds a description), else empty: an asset written below one would be
// inside that asset, where the library never looks for assets.
std::string assetFolderOnTheWay(const char* p_category, const std::vector<std::string>& p_pieces) {
  std::string folder = expandedLibraryPath(std::string("%ORVOUSERLIBRARY%/") + p_category);
  for (const std::string& piece : p_pieces) {
    if (isFileReadable((folder + "/info.json").c_str())) return folder;
    if (!piece.empty()) folder += "/" + piece;
  }
  return isFileReadable((folder + "/info.json").c_str()) ? folder : std::string();
}

// Whether the existing folder holds anything but is no asset's own folder: a sub-folder of other
// assets, which replacing would delete with them.
bool holdsOtherAssets(const std::string& p_folder) {
  if (isFileReadable((p_folder + "/info.json").c_str())) return false;
  std::error_code error;
  return !std::filesystem::is_empty(p_folder, error) || error;
}

}  // namespace

std::string collapseWhitespace(const std::string& p_text, const std::string& p_set, const std::string& p_replacement) {
  size_t first = p_text.find_first_not_of(p_set);
  if (first == std::string::npos) return {};
  size_t last = p_text.find_last_not_of(p_set);
  std::string result;
  bool inRun = false;
  for (size_t i = first; i <= last; ++i) {
    if (p_set.find(p_text[i]) != std::string::npos) {
      if (!inRun) result += p_replacement;
      inRun = true;
    } else {
      result += p_text[i];
      inRun = false;
    }
  }
  return result;
}

Library::Node* Library::findFolder(Node* p_from, const std::string& p_path) {
  if (!p_from) return nullptr;
  size_t slash = p_path.find('/');
  const std::string piece = p_path.substr(0, slash);
  for (const SmartReference<Node>& child : p_from->children) {
    if (child->name != piece || !child->isFolder()) continue;
    return slash == std::string::npos ? child.get() : findFolder(child.get(), p_path.substr(slash + 1));
  }
  return nullptr;
}

Library::Result Library::addUserAsset(int32_t p_kind, const SerializeFunction& p_serialize,
                                      const ThumbnailFunction& p_thumbnail, UserAssetDetails p_details) {
  if (!p_serialize || !p_thumbnail) {
    logError("a valid serialize function and thumbnail function are mandatory");
    return kResultFailed;
  }
  const std::vector<std::string> pieces = splitPieces(p_details.subfolder);
  if (!isSafeLibraryName(p_details.name)) {
    logError("asset name %s is not a file name", p_details.name.c_str());
    return kResultFailed;
  }
  if (!piecesAreSafe(pieces)) {
    logError("asset folder %s is not a folder path", p_details.subfolder.c_str());
    return kResultFailed;
  }

  // The chain of folders: the category, then one folder per piece.
  SmartReference<Node> category(new Node());
  category->kind = kAssetFolder;
  category->name = assetCategoryFolder(p_kind);
  category->isUser = 1;
  category->installed = 1;
  Node* last = category.get();
  for (const std::string& piece : pieces) {
    SmartReference<Node> folder(new Node());
    folder->kind = kAssetFolder;
    folder->name = piece;
    folder->isUser = 1;
    folder->installed = 1;
    last->addChild(folder);
    last = folder.get();
  }
  SmartReference<Node> asset(new Node());
  asset->name = p_details.name;
  asset->kind = p_kind;
  asset->isUser = 1;
  last->addChild(asset);
  const std::string assetFolder = nodeFolder(asset.get());
  last->children.pop_back();
  asset->parent = nullptr;
  const std::string expanded = expandedLibraryPath(assetFolder);
  if (!isInsideRoots(assetFolder)) {
    logError("asset %s is not written: outside the user library", assetFolder.c_str());
    return kResultFailed;
  }

  const std::string inside = assetFolderOnTheWay(category->name.c_str(), pieces);
  if (!inside.empty()) {
    logError("asset %s is not written: %s is the folder of another asset", assetFolder.c_str(), inside.c_str());
    return kResultFailed;
  }
  const bool exists = folderExists(expanded.c_str());
  if (exists && holdsOtherAssets(expanded)) {
    logError("asset %s is not written: a folder of that name holds other assets", assetFolder.c_str());
    return kResultFailed;
  }
  if (exists && messageBox(MESSAGE_BOX_YES_NO, "Asset already exists, would you like to override the existing asset?",
                           "Override?") != 1)
    return kResultDeclined;

  CursorScope waitCursor(CURSOR_WAIT);
  // The asset is built under a hidden name beside its folder and takes the folder's place only
  // once its description is written: a save cut short leaves nothing under the asset's name, and
  // an old asset it replaces goes only once the new one is complete. What a save killed on its
  // way leaves there is tidied by the next start, which keeps away while the folder is locked.
  const std::string parentFolder = pathFolder(expanded.c_str());
  createDirectories(parentFolder.c_str());
  AssetFolderLock writing(parentFolder, false);
  const std::string building = parentFolder + "." + p_details.name + ".new";
  deleteTree(building.c_str());
  std::vector<std::string> dependencies;
  if (!createDirectories((building + "/contents/").c_str())) {
    const int error = errno;
    deleteTree(building.c_str());
    logError("asset %s could not be written: its folder cannot be created (%s)", assetFolder.c_str(),
             std::strerror(error));
    return kResultFailed;
  }
  if (!p_serialize(building + "/contents/", p_details, dependencies)) {
    deleteTree(building.c_str());
    logError("asset %s could not be written: its contents were not saved", assetFolder.c_str());
    return kResultFailed;
  }

  const std::string previewSmall = building + "/preview256.png";
  const std::string previewLarge = building + "/preview1024.png";
  if (p_kind == kAssetObject && p_details.subfolder == "Lights") {
    copyFile("data/gui/library/preview_light256.png", previewSmall.c_str());
    copyFile("data/gui/library/preview_light1024.png", previewLarge.c_str());
  } else {
    if (ImageHandle image = p_thumbnail(256, 256)) saveImageFileConverted(image, previewSmall.c_str());
    if (ImageHandle image = p_thumbnail(1024, 1024)) saveImageFileConverted(image, previewLarge.c_str());
  }

  asset->mainFile = "contents";
  asset->version = 100;
  asset->requiredClient = p_kind == kAssetObject ? 4006 : 4000;
  asset->author = p_details.author;
  asset->installed = 1;
  asset->extension = p_details.extension;
  asset->previewSmall = "preview256.png";
  if (isFileReadable(previewLarge.c_str())) asset->previewLarge = "preview1024.png";
  std::string remaining = p_details.tags;
  while (!remaining.empty()) {
    size_t comma = remaining.find(',');
    if (comma == std::string::npos) {
      asset->tags.push_back(collapseWhitespace(remaining, " \t", " "));
      break;
    }
    asset->tags.push_back(collapseWhitespace(remaining.substr(0, comma), " \t", " "));
    remaining = remaining.substr(comma + 1);
    if (remaining.empty()) asset->tags.push_back(std::string());
  }
  asset->dependencies = dependencies;
  if (!writeInfo(asset.get(), building + "/info.json")) {
    deleteTree(building.c_str());
    logError("asset %s could not be written: its description was not saved", assetFolder.c_str());
    return kResultFailed;
  }

  if (!exists) {
    std::error_code error;
    std::filesystem::rename(building, expanded, error);
    if (error) {
      deleteTree(building.c_str());
      logError("asset %s could not be written", assetFolder.c_str());
      return kResultFailed;
    }
  } else {
    const std::string aside = pathFolder(expanded.c_str()) + "." + p_details.name + ".old";
    deleteTree(aside.c_str());
    std::string old;
    if (!replaceLibraryFolder(building, expanded, aside, old)) {
      deleteTree(building.c_str());
      logError("asset %s could not be replaced", assetFolder.c_str());
      return kResultFailed;
    }
    deleteTree(old.c_str());
    // Take the old entry out of the tree; the merge below puts the new one in its place. The
    // folder is found by the sub-folder's non-empty pieces, as the disk path and the chain name
    // it ("Metal/" and "Metal//Rough" are Metal and Metal/Rough).
    std::string treeFolder = assetCategoryFolder(p_kind);
    for (const std::string& piece : pieces) treeFolder += "/" + piece;
    if (m_root)
      if (Node* folder = findFolder(m_root.get(), treeFolder))
        for (const SmartReference<Node>& child : std::vector<SmartReference<Node>>(folder->children))
          if (child->isUser && !child->isFolder() && child->name == asset->name) child->detach(true);
  }
  reloadCachedLibraryResource(expanded + "/preview256.png");
  reloadCachedLibraryResource(expanded + "/preview1024.png");

  last->addChild(asset);
  SmartReference<Node> root(new Node());
  root->kind = kAssetFolder;
  root->isUser = 1;
  root->installed = 1;
  root->addChild(category);
  m_root = mergeUser(m_root, root);
  raiseContentsVersion();
  return kResultDone;
}

namespace {

Library::UserAssetWindowMaker& userAssetWindowMaker() {
  static Library::UserAssetWindowMaker maker;
  return maker;
}

}  // namespace

void Library::setUserAssetWindowMaker(UserAssetWindowMaker p_maker) { userAssetWindowMaker() = std::move(p_maker); }

void Library::createUserAsset(int32_t p_kind, const std::string& p_defaultName, SerializeFunction p_serialize,
                              ThumbnailFunction p_thumbnail, SmartReference<AutoWindow> p_extraPanel) {
  if (!p_serialize || !p_thumbnail) {
    logError("a valid serialize function and thumbnail function are mandatory");
    return;
  }
  // A kind without a category folder has nowhere to go. A category the tree does not show yet
  // (a library without assets of the kind, offline) is made by the first asset stored in it.
  if (assetCategoryFolder(p_kind)[0] == '\0') {
    logError("Error creating user asset:  TypeNode not found");
    return;
  }
  if (!userAssetWindowMaker()) {
    logError("Error creating user asset: no asset window");
    return;
  }
  userAssetWindowMaker()(*this, p_kind, p_defaultName, std::move(p_serialize), std::move(p_thumbnail),
                         std::move(p_extraPanel));
}

Library::Node* Library::moveUserAsset(Node* p_entry, const std::string& p_newName, const std::string& p_newSubfolder) {
  if (!p_entry) return nullptr;
  if (!isSafeLibraryName(p_newName)) {
    logError("asset name %s is not a file name", p_newName.c_str());
    return nullptr;
  }
  if (!p_entry->isUser || p_entry->isFolder()) return nullptr;
  const std::vector<std::string> pieces = splitPieces(p_newSubfolder);
  if (!piecesAreSafe(pieces)) {
    logError("asset folder %s is not a folder path", p_newSubfolder.c_str());
    return nullptr;
  }
  const char* category = assetCategoryFolder(p_entry->kind);
  const std::string destination = category[0] ? std::string(category) + "/" + p_newSubfolder : p_newSubfolder;
  const std::string newFolder = "%ORVOUSERLIBRARY%/" + destination + "/" + p_newName + "/";
  const std::string oldFolder = nodeFolder(p_entry);
  if (!isInsideRoots(newFolder) || !isInsideRoots(oldFolder)) return nullptr;
  const std::string newExpanded = withSingleSlashes(expandedLibraryPath(newFolder));
  const std::string oldExpanded = withSingleSlashes(expandedLibraryPath(oldFolder) + "/");
  if (newExpanded.compare(0, oldExpanded.size(), oldExpanded) == 0) {
    logError("asset %s cannot be moved into its own folder", oldFolder.c_str());
    return nullptr;
  }
  const std::string inside = assetFolderOnTheWay(category, pieces);
  if (!inside.empty()) {
    logError("asset %s cannot be moved to %s: %s is the folder of another asset", oldFolder.c_str(), newFolder.c_str(),
             inside.c_str());
    return nullptr;
  }
  const std::string newParent = pathFolder(newExpanded.substr(0, newExpanded.size() - 1).c_str());
  if (folderExists(newExpanded.c_str())) {
    logError("asset %s cannot be moved to %s: an asset of that name is there", oldFolder.c_str(), newFolder.c_str());
    return nullptr;
  }
  if (!createDirectories(newParent.c_str())) {
    logError("asset %s cannot be moved to %s: its folder cannot be made (%s)", oldFolder.c_str(), newFolder.c_str(),
             std::strerror(errno));
    return nullptr;
  }

  // The new folder is built under a hidden name and renamed into place once it is complete, and
  // the old one is renamed out of sight before it is deleted: a move cut short at any point
  // leaves the asset complete in one place (or, at worst, in both), never half-copied.
  AssetFolderLock writingNew(newParent, false);
  AssetFolderLock writingOld(pathFolder(oldExpanded.substr(0, oldExpanded.size() - 1).c_str()), false);
  const std::string building = newParent + "." + p_newName + ".moving/";
  deleteTree(building.c_str());
  if (!createDirectories((building + "contents/").c_str())) {
    // A name too long for the file system, most often.
    logError("asset %s cannot be moved to %s: %s", oldFolder.c_str(), newFolder.c_str(), std::strerror(errno));
    return nullptr;
  }

  // Copy everything first (sub-folders included) and delete the old folder only when every copy
  // arrived.
  bool copied = true;
  std::error_code error;
  std::vector<std::string> entries;
  listFolder(oldExpanded.c_str(), {}, entries);
  for (const std::string& entry : entries) {
    const std::string name = pathFileName(entry.c_str());
    if (name == "contents" || name == "contents/") continue;
    if (folderExists(entry.c_str())) {
      std::filesystem::copy(entry, building + name,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
      if (error) copied = false;
    } else if (!copyFile(entry.c_str(), (building + name).c_str())) {
      copied = false;
    }
  }
  entries.clear();
  listFolder((oldExpanded + "contents").c_str(), {}, entries);
  const std::string oldStem = p_entry->name;
  for (const std::string& entry : entries) {
    const std::string name = pathFileName(entry.c_str());
    if (folderExists(entry.c_str())) {
      std::filesystem::copy(entry, building + "contents/" + name,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
      if (error) copied = false;
      continue;
    }
    // Only the asset's own files (named by its old name) take the new name.
    std::string target = pathStripExtension(name.c_str()) == oldStem ? movedContentName(p_entry->kind, name, p_newName) : name;
    if (!copyFile(entry.c_str(), (building + "contents/" + target).c_str())) copied = false;
  }
  SmartReference<Node> moved(new Node(*p_entry));
  moved->name = p_newName;
  if (copied) copied = writeInfo(moved.get(), building + "info.json");
  if (copied) {
    const std::string builtFolder = building.substr(0, building.size() - 1);
    std::filesystem::rename(builtFolder, newExpanded.substr(0, newExpanded.size() - 1), error);
    copied = !error;
  }
  if (!copied) {
    deleteTree(building.c_str());
    logError("asset %s could not be moved to %s", oldFolder.c_str(), newFolder.c_str());
    return nullptr;
  }
  const std::string oldPath = oldExpanded.substr(0, oldExpanded.size() - 1);
  const std::string aside = pathFolder(oldPath.c_str()) + "." + pathFileName(oldPath.c_str()) + ".moved";
  deleteTree(aside.c_str());
  std::filesystem::rename(oldPath, aside, error);
  deleteTree(error ? oldExpanded.c_str() : aside.c_str());
  SmartReference<Node> keep(p_entry);
  p_entry->detach(true);

  // The folder the files went to: the category and the sub-folder's non-empty pieces, as on disk.
  // An empty sub-folder text is the category folder itself, where a rename in place leaves the asset.
  std::string treeFolder = category;
  for (const std::string& piece : pieces)
    if (!piece.empty()) treeFolder += (treeFolder.empty() ? "" : "/") + piece;
  if (Node* folder = findFolder(m_root.get(), treeFolder)) folder->addChild(moved);
  raiseContentsVersion();
  // When the destination is not in the tree yet, the entry lives until the next refresh only in
  // what the caller holds; keep it in the detached list so the pointer stays valid.
  if (!moved->parent) m_movedOutside.push_back(moved);
  return moved.get();
}

}  // namespace orvo
