// The library's index refresh: the online index (fetched only when its Last-Modified date
// changed, else read from the cache in the library folder), merged with the scans of both roots;
// and the hard resets that end in a refresh.
#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "library/library.h"
#include "library/libraryassetjob.h"
#include "library/libraryfetch.h"
#include "library/libraryfilehelpers.h"
#include "library/librarynode.h"

namespace orvo {

namespace {

constexpr double kIndexTimeout = 15.0;

bool readWholeFile(const std::string& p_path, uint64_t p_limit, std::string& r_bytes, bool& r_tooLarge) {
  r_tooLarge = false;
  FileStream file(p_path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) return false;
  int64_t size = file.size();
  if (size < 0) return false;
  if (uint64_t(size) > p_limit) {
    r_tooLarge = true;
    return true;
  }
  r_bytes.assign(size_t(size), '\0');
  return file.read(r_bytes.data(), size) == size;
}

bool replaceFile(const std::string& p_path, const std::string& p_bytes) {
  SafeFileWriter file(p_path.c_str(), FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) return false;
  if (file.write(p_bytes.data(), int64_t(p_bytes.size())) != int64_t(p_bytes.size())) return false;
  return file.commit();
}

void markUser(Library::Node* p_entry) {
  p_entry->isUser = 1;
  p_entry->installed = 1;
  for (const SmartReference<Library::Node>& child : p_entry->children) markUser(child.get());
}

void collectNames(const Library::Node* p_entry, std::unordered_set<std::string>& r_names) {
  r_names.insert(p_entry->name);
  for (const SmartReference<Library::Node>& child : p_entry->children) collectNames(child.get(), r_names);
}

void collectUnlisted(Library::Node* p_entry, const std::unordered_set<std::string>& p_names,
                     std::vector<Library::Node*>& r_unlisted) {
  for (const SmartReference<Library::Node>& child : p_entry->children) collectUnlisted(child.get(), p_names, r_unlisted);
  if (!p_entry->name.empty() && p_names.count(p_entry->name) == 0) r_unlisted.push_back(p_entry);
}

void removeStalePreviews(const Library::Node* p_entry, const std::string& p_root) {
  for (const SmartReference<Library::Node>& child : p_entry->children) {
    if (child->isFolder()) {
      removeStalePreviews(child.get(), p_root);
      continue;
    }
    if (child->installed) continue;
    const std::string folder = p_root + child->relativePath() + "/";
    if (!child->previewSmall.empty()) deleteFile((folder + child->previewSmall).c_str());
    if (!child->previewLarge.empty()) deleteFile((folder + child->previewLarge).c_str());
  }
}

void sortChildren(Library::Node* p_entry) {
  std::stable_sort(p_entry->children.begin(), p_entry->children.end(),
                   [](const SmartReference<Library::Node>& a, const SmartReference<Library::Node>& b) {
                     return a->name < b->name;
                   });
}

// The temporary folders of downloads ("{GUID}" and "{GUID}.old") anywhere below the folder.
void deleteTemporaryFolders(const std::string& p_folder, uint32_t p_depth, LibraryFolderChain& r_chain) {
  if (p_depth > 32) return;
  std::vector<std::string> entries;
  if (!listFolder(p_folder.c_str(), {}, entries)) return;
  for (const std::string& entry : entries) {
    std::string name = pathFileName(entry.c_str());
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (!folderExists(entry.c_str())) continue;
    if (name.size() >= 38 && name[0] == '{' && (name[37] == '}')) {
      deleteTree(entry.c_str());
      continue;
    }
    if (!r_chain.enter(entry)) continue;
    deleteTemporaryFolders(entry, p_depth + 1, r_chain);
    r_chain.leave();
  }
}

// What a user asset save or move killed on its way leaves beside the asset's folder, under a
// hidden name: ".NAME.new" and ".NAME.moving" (built, never put in place), ".NAME.moved" (the old
// folder of a finished move) and ".NAME.old" (an asset being replaced, put aside where folders
// cannot be exchanged). The first three go. An asset left aside goes back in place when nothing
// took its name, and goes otherwise. Only folders shaped as assets are touched, and none in a
// folder another program is writing in.
void tidyUserLeftovers(const std::string& p_folder, uint32_t p_depth, LibraryFolderChain& r_chain) {
  if (p_depth > 32 || !r_chain.enter(p_folder)) return;
  static const char* const kSuffixes[] = {".new", ".moving", ".moved", ".old"};
  struct Leftover {
    std::string path, name;
    bool aside;
  };
  std::vector<Leftover> leftovers;
  std::vector<std::string> below;
  const LibraryFolderListing listing = listLibraryFolder(p_folder);
  const bool asset = listing.described;
  for (const auto& [name, path] : listing.folders) {
    std::error_code kind;
    if (name[0] != '.') {
      if (name != "contents") below.push_back(path);
      continue;
    }
    for (const char* suffix : kSuffixes) {
      const size_t length = std::strlen(suffix);
      if (name.size() <= length + 1 || name.compare(name.size() - length, length, suffix) != 0) continue;
      const std::string assetName = name.substr(1, name.size() - 1 - length);
      if (isSafeLibraryName(assetName) &&
          (std::filesystem::exists(path + "/info.json", kind) || std::filesystem::is_directory(path + "/contents", kind)))
        leftovers.push_back({path, assetName, std::strcmp(suffix, ".old") == 0});
      break;
    }
  }
  if (asset) {
    r_chain.leave();
    return;
  }
  if (!leftovers.empty()) {
    AssetFolderLock lock(p_folder, true);
    if (lock.held())
      for (const Leftover& leftover : leftovers) {
        const std::string place = p_folder + "/" + leftover.name;
        std::error_code renamed;
        if (leftover.aside && !std::filesystem::exists(place, renamed)) {
          std::filesystem::rename(leftover.path, place, renamed);
          if (!renamed) {
            logWarning("restoring the user asset %s, left aside by a save that did not finish", place.c_str());
            continue;
          }
        }
        logWarning("removing %s, left by a save or move that did not finish", leftover.path.c_str());
        deleteTree(leftover.path.c_str());
      }
  }
  for (const std::string& folder : below) tidyUserLeftovers(folder, p_depth + 1, r_chain);
  r_chain.leave();
}

void deleteRootContents(const std::string& p_root, bool p_withIndex) {
  if (p_root.size() < 2) return;
  for (int32_t kind = kAssetScene; kind <= kAssetObject; ++kind) {
    const std::string folder = p_root + assetCategoryFolder(kind);
    if (Library::isInsideRoots(folder)) deleteTree(folder.c_str());
  }
  if (p_withIndex) {
    deleteFile((p_root + "index.json").c_str());
    deleteFile((p_root + "index_date.txt").c_str());
  }
  LibraryFolderChain chain;
  if (chain.enter(p_root)) deleteTemporaryFolders(p_root, 0, chain);
}

}  // namespace

SmartReference<Library::Node> Library::merge(SmartReference<Node> p_local, SmartReference<Node> p_index) {
  if (!p_local) return p_index;
  if (!p_index) return p_local;
  p_local->indexVersion = p_index->version;
  if (p_local->version < p_local->indexVersion) p_local->updateAvailable = 1;
  p_local->tags = p_index->tags;
  // The first child of each name, looked up by name: a folder of tens of thousands of assets
  // would otherwise cost a walk of the folder for each of them. A child appended here is found
  // by the index children after it, as it would be in the folder's list.
  std::unordered_map<std::string, Node*> byName;
  byName.reserve(p_local->children.size());
  for (const SmartReference<Node>& local : p_local->children) byName.emplace(local->name, local.get());
  std::vector<SmartReference<Node>> indexChildren = p_index->children;
  for (const SmartReference<Node>& child : indexChildren) {
    const auto match = byName.find(child->name);
    if (match != byName.end()) {
      merge(SmartReference<Node>(match->second), child);
    } else {
      p_local->addChild(child);
      byName.emplace(child->name, child.get());
    }
  }
  return p_local;
}

SmartReference<Library::Node> Library::mergeUser(SmartReference<Node> p_tree, SmartReference<Node> p_user) {
  if (!p_tree) return p_user;
  if (!p_user) return p_tree;
  // The first folder of each name among the tree's children, as in merge.
  std::unordered_map<std::string, Node*> folders;
  for (const SmartReference<Node>& entry : p_tree->children)
    if (entry->isFolder()) folders.emplace(entry->name, entry.get());
  std::vector<SmartReference<Node>> userChildren = p_user->children;
  for (const SmartReference<Node>& child : userChildren) {
    const auto match = folders.find(child->name);
    if (match != folders.end() && child->isFolder()) {
      mergeUser(SmartReference<Node>(match->second), child);
    } else {
      p_tree->addChild(child);
      if (child->isFolder()) folders.emplace(child->name, child.get());
    }
  }
  return p_tree;
}

void Library::refreshIndex() {
  m_root = nullptr;
  m_movedOutside.clear();
  m_lastIndexSource = kIndexNone;
  const std::string libraryFolder = localRoot().empty() ? std::string() : localRoot().substr(0, localRoot().size() - 1);
  const std::string indexPath = libraryFolder + "/index.json";
  const std::string datePath = libraryFolder + "/index_date.txt";

  // The date request runs while the folders are scanned.
  LibraryFetch head;
  head.method = "HEAD";
  head.host = serverHost();
  head.port = serverPort();
  head.path = "index.json";
  head.timeoutSeconds = kIndexTimeout;
  auto fetchHead = [&head]() { return runLibraryFetch(head); };
  std::future<bool> headDone;
  try {
    headDone = std::async(std::launch::async, fetchHead);
  } catch (const std::system_error&) {
    // No thread to spare (a small machine, an address-space limit): the request runs here,
    // after the scan.
    headDone = std::async(std::launch::deferred, fetchHead);
  }

  // Downloads killed before they finished leave their temporary folders in the asset folders;
  // they go at start-up, and whenever the library folder changes.
  if (!libraryFolder.empty() && libraryFolder != m_cleanedFolder) {
    removeDeadDownloadFolders(expandedLibraryPath(libraryFolder));
    m_cleanedFolder = libraryFolder;
  }
  const std::string userFolder = userRoot().empty() ? std::string() : userRoot().substr(0, userRoot().size() - 1);
  if (!userFolder.empty() && userFolder != m_cleanedUserFolder) {
    LibraryFolderChain chain;
    tidyUserLeftovers(expandedLibraryPath(userFolder), 0, chain);
    m_cleanedUserFolder = userFolder;
  }

  std::string cachedDate;
  bool tooLarge = false;
  if (!libraryFolder.empty()) readWholeFile(datePath, 4096, cachedDate, tooLarge);
  SmartReference<Node> local = libraryFolder.empty() ? nullptr : scanFolder(localRoot());
  SmartReference<Node> user = userRoot().empty() ? nullptr : scanFolder(userRoot());
  if (user) markUser(user.get());

  bool headOk = headDone.get();
  bool needDownload = !(headOk && head.lastModified == cachedDate);
  SmartReference<Node> index;
  bool fresh = false;
  if (!needDownload && !libraryFolder.empty()) {
    std::string text;
    if (readWholeFile(indexPath, m_limits.maxIndexBytes, text, tooLarge)) {
      std::string refusal;
      if (tooLarge)
        refusal = "larger than " + std::to_string(m_limits.maxIndexBytes) + " bytes";
      else
        index = parseDescription(text.data(), text.size(), m_limits, &refusal);
      if (!index) {
        if (!refusal.empty()) logError("library index refused: %s", refusal.c_str());
        logError("cached library index could not be loaded!");
      } else {
        m_lastIndexSource = kIndexCached;
      }
    }
  }
  if (!index && !serverHost().empty()) {
    LibraryFetch get;
    get.host = serverHost();
    get.port = serverPort();
    get.path = "index.json";
    get.timeoutSeconds = kIndexTimeout;
    get.maxBytes = m_limits.maxIndexBytes;
    if (runLibraryFetch(get)) {
      std::string refusal;
      index = parseDescription(get.body.data(), get.body.size(), m_limits, &refusal);
      if (!index && !refusal.empty()) logError("library index refused: %s", refusal.c_str());
      if (!libraryFolder.empty() && createDirectories(libraryFolder.c_str())) {
        // Cached whether or not it parsed: the next refresh reports it and fetches again. The
        // date vouches for the cached index, so it is written only once the index is.
        if (replaceFile(indexPath, get.body))
          replaceFile(datePath, get.lastModified);
        else
          logError("library index could not be cached in %s", indexPath.c_str());
      }
      fresh = true;
      if (index) m_lastIndexSource = kIndexFresh;
    } else if (get.failure.compare(0, 12, "larger than ") == 0) {
      logError("library index refused: %s", get.failure.c_str());
    }
  }
  if (!index && !serverHost().empty()) logError("library index could not be retrieved!");

  SmartReference<Node> root = merge(local, index);
  if (root && index) {
    std::unordered_set<std::string> names;
    collectNames(index.get(), names);
    std::vector<Node*> unlisted;
    collectUnlisted(root.get(), names, unlisted);
    for (Node* entry : unlisted) entry->detach(false);
  }
  if (fresh && root) removeStalePreviews(root.get(), localRoot());
  root = mergeUser(root, user);
  if (root) {
    sortChildren(root.get());
    for (const SmartReference<Node>& child : root->children) sortChildren(child.get());
    root->refreshInstalled();
  }
  m_root = root;
  raiseContentsVersion();
}

void Library::hardReset() {
  reset();
  deleteRootContents(localRoot(), true);
  refreshIndex();
}

void Library::hardResetUser() {
  reset();
  deleteRootContents(userRoot(), false);
  refreshIndex();
}

}  // namespace orvo
