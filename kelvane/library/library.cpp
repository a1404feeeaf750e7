/*
 * Ties the asset tree to folders on disk: it chooses the two root folders and the server, turns
 * JSON descriptions into Node entries and back, finds assets by path, loads previews and deletes
 * files. The roots, host and port sit in one process-wide record whose folders setupPaths fills,
 * so it has to run before path checks, macro paths and removals can work. Folder scans build
 * entries from the description in each asset folder, while parseDescription builds them from a
 * text under limits. Setting the root, writing a description and removing an entry raise the
 * contents version, so a reader holding an older number knows to look again.
 */
#include "library/library.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <filesystem>
#include <cstring>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/jobqueue.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/safefilewriter.h"
#include "library/libraryassetjob.h"
#include "library/libraryfilehelpers.h"
#include "library/libraryindexshape.h"
#include "library/librarynode.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

struct KindRow {
  const char* word;
  const char* category;
  const char* extensions;  // space-separated, lower case, with the dots
};

// The row number is the AssetKind value, so the rows must keep the enum's order: kAssetTexture is
// 4 and row 4 is "img". Row 0 only fills the place of folders, and kind 9 has no row, so lookups
// stay within 1 to 8.
const KindRow kKinds[] = {
    {"unknown", "", ""},
    {"scene", "Scenes", ".qxscene"},
    {"material", "Materials", ".qxmat"},
    {"sky", "Skies", ".qxsky"},
    {"img", "Textures", ".tga .bmp .dds .psd .psb .tif .tiff .png .jpg .jpeg .pfm .pbm .hdr .rgbe .exr .zpic"},
    {"smartmat", "Smart Materials", ".smartmat"},
    {"smartmask", "Smart Masks", ".smartmask"},
    {"brush", "Brushes", ".qxtool"},
    {"object", "Objects", ".usdc .usda"},
};

const char* const kProductionServer = "library.pellivar.com";
const char* const kStagingServer = "library-staging.pellivar.com";

// The server has a default, but both folders stay empty until setupPaths runs, and isInsideRoots
// accepts no path while they are.
struct Roots {
  std::string local;  // with "/", expanded
  std::string user;
  std::string host = kProductionServer;
  int32_t port = 443;
};

// Built at the first call, so it is ready even for code that runs during static initialisation.
// The getters return references into this record, which therefore show later changes.
Roots& roots() {
  static Roots s_roots;
  return s_roots;
}

// Registers the name only when changing it returns false, so setupPaths can be run again with
// other folders.
void setMacro(const char* p_name, const std::string& p_folder) {
  if (!setPathMacro(p_name, p_folder.c_str())) registerPathMacro(p_name, p_folder.c_str());
}

// The size test keeps a lone "/" from becoming empty; "/data/lib//" gives "/data/lib".
std::string withoutTrailingSlashes(std::string p_folder) {
  while (p_folder.size() > 1 && p_folder.back() == '/') p_folder.pop_back();
  return p_folder;
}

// Folder levels and objects of a parsed description, for the limits.
bool withinLimits(const cJSON* p_item, uint32_t p_depth, const LibraryLimits& p_limits, uint32_t& r_count,
                  std::string& r_why) {
  // The count is shared by the whole recursion, so the limit holds for the tree and not for one
  // branch. With a limit of 3, the third object passes and the fourth ends the walk.
  if (++r_count > p_limits.maxIndexEntries) {
    r_why = "more than " + std::to_string(p_limits.maxIndexEntries) + " entries";
    return false;
  }
  // The outermost object is level 0, so with a limit of 16 an object at level 16 passes and one at
  // 17 is refused. This also bounds the recursion of this function.
  if (p_depth > p_limits.maxIndexDepth) {
    r_why = "more than " + std::to_string(p_limits.maxIndexDepth) + " levels";
    return false;
  }
  // Descriptions are leaves: their own members do not count as levels.
  if (cJSON_GetObjectItem(p_item, "_info") || cJSON_GetObjectItem(p_item, "name")) return true;
  for (const cJSON* member = p_item->child; member; member = member->next)
    if (cJSON_IsObject(member) && !withinLimits(member, p_depth + 1, p_limits, r_count, r_why)) return false;
  return true;
}

}  // namespace

const char* assetKindWord(int32_t p_kind) {
  return (p_kind >= kAssetScene && p_kind <= kAssetObject) ? kKinds[p_kind].word : "unknown";
}

int32_t assetKindFromWord(const char* p_word) {
  if (!p_word) return kAssetUnknown;
  for (int32_t kind = kAssetScene; kind <= kAssetObject; ++kind)
    if (std::strcmp(kKinds[kind].word, p_word) == 0) return kind;
  return kAssetUnknown;
}

const char* assetCategoryFolder(int32_t p_kind) {
  return (p_kind >= kAssetScene && p_kind <= kAssetObject) ? kKinds[p_kind].category : "";
}

bool assetKindTakesFile(int32_t p_kind, const std::string& p_fileName) {
  // Tested before the range check, which would otherwise turn kind 9 away.
  if (p_kind == kAssetUnknown) return true;
  if (p_kind < kAssetScene || p_kind > kAssetObject) return false;
  std::string extension = pathExtension(p_fileName.c_str());
  if (extension.empty()) return false;
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Spaces around both the list and the extension make only whole words match: " .tif " is not
  // found inside " .tiff ", and "A.TIF" still matches because it was lowered first.
  const std::string list = std::string(" ") + kKinds[p_kind].extensions + " ";
  return list.find(" " + extension + " ") != std::string::npos;
}

bool isSafeLibraryName(const std::string& p_name) {
  if (p_name.empty() || p_name[0] == '.') return false;
  bool blank = true;
  // Read as unsigned, so that bytes of 0x80 and above, as in UTF-8 names, are not taken for
  // control characters.
  for (unsigned char c : p_name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '%') return false;
    if (c != ' ' && c != '\t') blank = false;
  }
  // Two dots are refused anywhere, so "a..b" fails as well, while "Oak v1.2" passes.
  return !blank && p_name.find("..") == std::string::npos;
}

// ---- Construction ----

Library::Library()
    : m_payloadQueue(new JobQueue(2)), m_smallPreviewQueue(new JobQueue(2)), m_largePreviewQueue(new JobQueue(1)) {}

// Jobs are finished by reset before their lists, the queues and the tree are released, since a
// worker may use its job until then. The destructor is defined here because unique_ptr needs the
// complete JobQueue type to delete it.
Library::~Library() {
  reset();
  m_payloadJobs.clear();
  m_smallPreviewJobs.clear();
  m_largePreviewJobs.clear();
  m_payloadQueue.reset();
  m_smallPreviewQueue.reset();
  m_largePreviewQueue.reset();
  m_root = nullptr;
}

void Library::setRoot(SmartReference<Node> p_root) {
  m_root = std::move(p_root);
  raiseContentsVersion();
}

// ---- Roots and server ----

void Library::setupPaths(bool p_useStagingServer) {
  // Host and port are overwritten on each call, so an address given to setServerAddress lasts only
  // when it is set afterwards.
  Roots& state = roots();
  state.host = p_useStagingServer ? kStagingServer : kProductionServer;
  state.port = 443;
  Preferences& prefs = preferences();
  // The per-user data folder is already the product's own folder.
  const std::string base = userDataFolder();
  if (prefs.libraryLocalPath.empty()) prefs.libraryLocalPath = base + "/library";
  if (prefs.libraryUserPath.empty()) prefs.libraryUserPath = base + "/userlibrary";
  const std::string local = withoutTrailingSlashes(prefs.libraryLocalPath);
  const std::string user = withoutTrailingSlashes(prefs.libraryUserPath);
  // The macros go without a trailing slash because nodeFolder writes its own after the macro. The
  // stored roots keep one, so that a prefix comparison ends at a folder boundary:
  // "/data/library2/x" does not begin with "/data/library/".
  setMacro("RUDIDIDUVEV", local);
  setMacro("ORVOUSERLIBRARY", user);
  state.local = local + "/";
  state.user = user + "/";
}

bool Library::parseServerAddress(const std::string& p_address, std::string& r_host, int32_t& r_port) {
  // An empty host is the stored form of "no server", and it counts as success.
  if (p_address == "none" || p_address.empty()) {
    r_host.clear();
    r_port = 443;
    return true;
  }
  std::string host = p_address;
  int32_t port = 443;
  // The last colon splits the text. In "a:b:80" the host becomes "a:b", which the character check
  // below refuses.
  size_t colon = p_address.rfind(':');
  if (colon != std::string::npos) {
    host = p_address.substr(0, colon);
    const std::string digits = p_address.substr(colon + 1);
    // Five digits at most keep the sum below 100000, so it cannot overflow before the range check.
    // "8080" runs through 8, 80 and 808 to 8080.
    if (digits.empty() || digits.size() > 5) return false;
    port = 0;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
  }
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_')) return false;
  // The results are written only once everything has passed, so a refused address leaves the
  // caller's values as they were.
  r_host = host;
  r_port = port;
  return true;
}

bool Library::setServerAddress(const std::string& p_address) {
  Roots& state = roots();
  std::string host;
  int32_t port = 443;
  // Parsed into locals first, so a refused address keeps the server chosen before.
  if (!parseServerAddress(p_address, host, port)) return false;
  state.host = host;
  state.port = port;
  return true;
}

const std::string& Library::serverHost() { return roots().host; }
int32_t Library::serverPort() { return roots().port; }
const std::string& Library::localRoot() { return roots().local; }
const std::string& Library::userRoot() { return roots().user; }
const char* Library::productIdentifier() { return "Pellivar Kelvane 4"; }

bool Library::isInsideRoots(const std::string& p_path) {
  std::string path = p_path;
  // Macros are expanded and slashes unified before the checks, because the roots are stored as
  // plain folders and segments are split at "/" alone.
  pathExpandMacros(path);
  toForwardSlashes(path);
  // Lexical check: no segment may climb.
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Whole segments are compared, so a folder named "a..b" is allowed here while "x/../y" is
    // refused, even if it would end up inside a root.
    if (segment == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (const std::string* root : {&roots().local, &roots().user}) {
    // An unset root, or one of a single character, would be a prefix of nearly any path, so it is
    // left out.
    if (root->size() < 2) continue;
    // The path must be longer than the root, so the root folder itself does not count as inside.
    if (path.size() > root->size() && path.compare(0, root->size(), *root) == 0) return true;
  }
  return false;
}

// The macro form without a trailing slash, such as "%ORVOUSERLIBRARY%/Materials/Oak"; callers add
// the slash and expand macros where they need a real path.
std::string Library::nodeFolder(const Node* p_entry) {
  if (!p_entry) return {};
  return std::string(p_entry->isUser ? "%ORVOUSERLIBRARY%/" : "%RUDIDIDUVEV%/") + p_entry->relativePath();
}

std::string Library::nodeContentsFolder(const Node* p_entry) { return nodeFolder(p_entry) + "/contents/"; }

std::string Library::firstPartyAssetFolderOf(const std::string& p_path) {
  const size_t contents = p_path.find("/contents/");
  // The 14 characters are the macro with its slash, compared unexpanded, so an already expanded
  // path gives an empty result. The cut keeps the slash before "contents".
  if (p_path.compare(0, 14, "%RUDIDIDUVEV%/") != 0 || contents == std::string::npos) return {};
  return p_path.substr(0, contents + 1);
}

// ---- Reading and writing descriptions ----

namespace {

SmartReference<Library::Node> scanLevel(const std::string& p_folder, uint32_t p_depth, LibraryFolderChain& r_chain) {
  // Deeper folders than any index allows are not libraries.
  if (p_depth > 32) return nullptr;
  std::vector<std::string> entries;
  if (!listFolder(p_folder.c_str(), {}, entries)) return nullptr;
  for (const std::string& entry : entries) {
    // The whole listing is searched for a description before any sub-folder is opened, because a
    // description makes this folder an asset and its contents are then not scanned.
    if (pathFileName(entry.c_str()).find("info.json") == std::string::npos) continue;
    SmartReference<Library::Node> asset = Library::readInfoFile(entry);
    // A description that gives no entry does not end the scan: without another one, the folder is
    // read as a plain folder below.
    if (!asset) continue;
    // The folder's name wins over the description's, so that paths built from the tree lead back
    // to this folder.
    asset->name = pathFileName(withoutTrailingSlashes(p_folder).c_str());
    return asset;
  }
  SmartReference<Library::Node> result;
  for (const std::string& entry : entries) {
    std::string name = pathFileName(entry.c_str());
    // A folder is read whatever its name holds (an asset saved as "Oak v1.2" or imported from
    // bricks_v1.2.png); a file with a dot in its name is no folder and is passed over unopened.
    if (name.find('.') != std::string::npos && !folderExists(entry.c_str())) continue;
    // Each successful enter is matched by a leave right after the recursion, so the chain holds
    // just the folders on the way down to the current one. A refused folder is skipped.
    if (!r_chain.enter(entry)) continue;
    SmartReference<Library::Node> child = scanLevel(entry, p_depth + 1, r_chain);
    r_chain.leave();
    if (!child) continue;
    // The folder entry is made with its first child, so a folder with no asset anywhere below it
    // yields null and does not appear in the tree.
    if (!result) {
      result = new Library::Node();
      result->kind = kAssetFolder;
      result->installed = 1;
    }
    child->name = name;
    result->addChild(child);
  }
  return result;
}

}  // namespace

SmartReference<Library::Node> Library::scanFolder(const std::string& p_folder) {
  LibraryFolderChain chain;
  if (!chain.enter(p_folder)) return nullptr;
  return scanLevel(p_folder, 0, chain);
}

SmartReference<Library::Node> Library::readInfoFile(const std::string& p_path) {
  FileStream file(p_path.c_str(), FILE_MODE_READ);
  if (!file.isOpen()) return nullptr;
  // A description that is there but unreadable hides its asset: say which file it is.
  auto damaged = [&](const char* p_why) {
    logError("library description %s is damaged (%s); its folder is not read as an asset", p_path.c_str(), p_why);
    return nullptr;
  };
  int64_t size = file.size();
  LibraryLimits limits;
  if (size <= 0) return damaged("empty");
  // The size is known to be positive here, so the unsigned cast is exact, and the limit is applied
  // before memory is taken for the text.
  if (uint64_t(size) > limits.maxIndexBytes) return damaged("too large");
  std::string text(size_t(size), '\0');
  if (file.read(text.data(), size) != size) return damaged("shorter than its size");
  cJSON* json = cJSON_ParseWithLength(text.data(), text.size());
  if (!json) return damaged("not JSON");
  // The folder's name replaces the description's, so that is not checked here.
  SmartReference<Node> entry = Node::fromJSON(json, "", false, nullptr);
  cJSON_Delete(json);
  if (entry) entry->installed = 1;
  return entry;
}

SmartReference<Library::Node> Library::parseDescription(const char* p_text, size_t p_size,
                                                        const LibraryLimits& p_limits, std::string* r_refusal) {
  if (!p_text) return nullptr;
  // Compared before the shape scan, so an oversized text is refused without being read.
  if (p_size > p_limits.maxIndexBytes) {
    if (r_refusal) *r_refusal = "larger than " + std::to_string(p_limits.maxIndexBytes) + " bytes";
    return nullptr;
  }
  // Refused from a scan of the text first: a tree of an oversized index would cost far more memory.
  std::string why;
  if (LibraryIndexShape::check(p_text, p_size, p_limits, why) > LibraryIndexShape::kWithin) {
    if (r_refusal) *r_refusal = why;
    return nullptr;
  }
  cJSON* json = cJSON_ParseWithLength(p_text, p_size);
  // A text that does not parse returns null without a reason; r_refusal is left as the caller had
  // it.
  if (!json) return nullptr;
  uint32_t count = 0;
  SmartReference<Node> tree;
  if (!cJSON_IsObject(json)) {
    why = "not a JSON object";
  } else if (withinLimits(json, 0, p_limits, count, why)) {
    tree = Node::fromJSON(json, "", true, nullptr);
  }
  cJSON_Delete(json);
  // The reason can be an empty text here, when the limits held but fromJSON gave no entry.
  if (!tree && r_refusal) *r_refusal = why;
  return tree;
}

bool Library::writeInfo(const Node* p_entry, const std::string& p_path) {
  raiseContentsVersion();
  if (!p_entry) return false;
  cJSON* json = p_entry->toJSON();
  char* text = cJSON_Print(json);
  cJSON_Delete(json);
  // cJSON_Print gives null when it runs out of memory. Past this point the text belongs to this
  // function and has to reach cJSON_free on every path.
  if (!text) return false;
  SafeFileWriter file(p_path.c_str());
  bool written = file.isOpen();
  if (written) {
    int64_t length = int64_t(std::strlen(text));
    // The commit is reached only after a full write, so a short write counts as failure and is
    // never committed.
    written = file.write(text, length) == length && file.commit();
  }
  cJSON_free(text);
  return written;
}

bool Library::writeNodeInfo(const Node* p_entry) {
  if (!p_entry) return false;
  std::string path = nodeFolder(p_entry) + "/info.json";
  if (!isInsideRoots(path)) {
    logError("library description %s is not written: outside the library folders", path.c_str());
    // Raised here because writeInfo, which does it otherwise, is not reached.
    raiseContentsVersion();
    return false;
  }
  if (writeInfo(p_entry, path)) return true;
  // A folder gone from under the library (deleted from outside) or one that cannot be written.
  logError("library description %s could not be written", path.c_str());
  return false;
}

// ---- Lookups ----

namespace {

// Depth-first search for an asset whose name is the last component; the first match in child order
// wins. Folders are searched but never returned.
Library::Node* findMatch(Library::Node* p_entry, const std::vector<std::string>& p_components) {
  for (const SmartReference<Library::Node>& child : p_entry->children) {
    Library::Node* entry = child.get();
    if (!entry->isFolder() && entry->name == p_components.back()) {
      size_t index = p_components.size() - 1;
      bool match = true;
      // Parents are compared with the components from the end backwards, until the components run
      // out or the nameless top of the tree is reached. For "Materials","Wood","Oak" the asset Oak
      // needs a parent Wood and above it Materials; a different name at either step sends the
      // search on.
      for (const Library::Node* up = entry->parent; up && !up->name.empty() && index > 0; up = up->parent) {
        if (up->name != p_components[--index]) {
          match = false;
          break;
        }
      }
      if (match) return entry;
    }
    if (Library::Node* found = findMatch(entry, p_components)) return found;
  }
  return nullptr;
}

}  // namespace

Library::Node* Library::findAsset(const std::string& p_path) const {
  size_t slash = p_path.find('/');
  // The part before the first slash is dropped, normally the root macro:
  // "%RUDIDIDUVEV%/Materials/Oak" leaves "Materials" and "Oak". A path with no slash, or with one
  // at the very start, finds nothing.
  if (!m_root || slash == std::string::npos || slash == 0) return nullptr;
  std::vector<std::string> components;
  size_t start = slash + 1;
  while (start <= p_path.size()) {
    size_t next = p_path.find('/', start);
    std::string component = p_path.substr(start, next == std::string::npos ? std::string::npos : next - start);
    // Empty pieces are skipped, so doubled and trailing slashes make no difference.
    if (!component.empty()) components.push_back(component);
    if (next == std::string::npos) break;
    start = next + 1;
  }
  if (components.empty()) return nullptr;
  return findMatch(m_root.get(), components);
}

// ---- Previews ----

namespace {

SmartReference<TextureLoadJob> loadPreview(const Library::Node* p_entry, const std::string& p_name) {
  if (!p_entry || p_name.empty()) return nullptr;
  std::string path = Library::nodeFolder(p_entry) + "/" + p_name;
  pathExpandMacros(path);
  // Previews are pictures shown as they are: sRGB, clamped at the edges like the GUI's images.
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  SmartReference<TextureLoadJob> job = makeTextureLoadJob(path.c_str(), desc);
  // A job that already holds its texture has nothing left to load and is returned without being
  // submitted.
  if (job && !job->resource) defaultJobQueue().submit(job);
  return job;
}

}  // namespace

SmartReference<TextureLoadJob> Library::loadSmallPreview(const Node* p_entry) {
  return loadPreview(p_entry, p_entry ? p_entry->previewSmall : std::string());
}

SmartReference<TextureLoadJob> Library::loadLargePreview(const Node* p_entry) {
  return loadPreview(p_entry, p_entry ? p_entry->previewLarge : std::string());
}

// ---- Removal ----

namespace {

// p_relative is the entry's path below its root and ends with "/", so file names can be appended
// directly. The recursion extends it by each child's name: "Materials/" becomes "Materials/Oak/".
void removeEntry(Library::Node* p_entry, const std::string& p_relative, int32_t p_flags) {
  if (!p_entry->isFolder()) {
    // A job may be writing into the folder of a queued asset, so its files are left alone.
    if (p_entry->queued) return;
    std::string folder = (p_entry->isUser ? Library::userRoot() : Library::localRoot()) + p_relative;
    if (!Library::isInsideRoots(folder)) {
      logError("library asset %s is not removed: outside the library folders", folder.c_str());
      return;
    }
    // User assets go as a whole, whichever flags are given, since no index lists them for another
    // download.
    if (p_entry->isUser) {
      // Out of sight first, so a removal cut short never leaves a described asset half deleted.
      const std::string trimmed = withoutTrailingSlashes(folder);
      const std::string aside = pathFolder(trimmed.c_str()) + "." + pathFileName(trimmed.c_str()) + ".removed";
      // Clears what an earlier interrupted removal left under this name; a rename onto a folder
      // that is not empty would fail.
      deleteTree(aside.c_str());
      std::error_code error;
      std::filesystem::rename(trimmed, aside, error);
      // When the rename failed, the asset is still at its old place and is deleted there.
      deleteTree(error ? folder.c_str() : aside.c_str());
      // Detaching may drop the tree's reference, so this one keeps the entry alive until the call
      // is over.
      SmartReference<Library::Node> keep(p_entry);
      p_entry->detach(true);
      return;
    }
    // Either preview flag deletes both pictures.
    if (p_flags & (kLibrarySmallPreview | kLibraryLargePreview)) {
      if (!p_entry->previewSmall.empty()) deleteFile((folder + p_entry->previewSmall).c_str());
      if (!p_entry->previewLarge.empty()) deleteFile((folder + p_entry->previewLarge).c_str());
    }
    if (p_flags & kLibraryPayload) {
      // The description goes first: without it the folder no longer reads as an installed asset.
      deleteFile((folder + "info.json").c_str());
      deleteTree((folder + "contents/").c_str());
      // The entry stays in the tree with its download state cleared, so it shows as not installed
      // and can be fetched again.
      p_entry->installed = 0;
      p_entry->bytesReceived = 0;
      p_entry->bytesTotal = 0;
      p_entry->filter = 0;
      p_entry->updateAvailable = 0;
    }
    return;
  }
  // Without the recursive flag a folder is left untouched, with everything below it.
  if (!(p_flags & kLibraryRecursive)) return;
  // A removed user asset leaves the children list, so walk a copy.
  std::vector<SmartReference<Library::Node>> children = p_entry->children;
  for (const SmartReference<Library::Node>& child : children)
    removeEntry(child.get(), p_relative + child->name + "/", p_flags);
}

}  // namespace

// True means the entry was given, not that files were deleted: a queued asset or a refused path is
// passed over and still returns true.
bool Library::remove(Node* p_entry, int32_t p_flags) {
  if (!p_entry) return false;
  // Holds the entry through the whole call, as removing a user asset takes it out of the tree.
  SmartReference<Node> keep(p_entry);
  std::string relative = p_entry->relativePath();
  // The root's path is empty and gets no slash, so its children start at "Materials/" and not at
  // "/Materials/".
  removeEntry(p_entry, relative.empty() ? std::string() : relative + "/", p_flags);
  // Runs after the deletions, so that the folders' installed state is worked out from the entries
  // as they are now.
  if (m_root) m_root->refreshInstalled();
  raiseContentsVersion();
  return true;
}

}  // namespace orvo
