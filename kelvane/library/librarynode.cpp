/*
 * Holds the library's tree of folders and assets, built from parsed JSON and written back to JSON.
 * A parent owns its children through counted references, while the child's link back is a plain
 * pointer that addChild, detach and the destructor keep in step. fromJSON drops names and
 * dependency paths that fail the checks as the tree is built, because the names later become parts
 * of disk paths. What is on disk is looked up separately, by refreshInstalled and
 * hasValidContents, and never goes into the JSON.
 */
#include "library/librarynode.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"

namespace orvo {

namespace {

// Numbers are taken as integers, clamped to the field's range.
int32_t integerOf(const cJSON* p_item) {
  double value = p_item->valuedouble;
  // NaN compares false with everything, so the clamp below would turn it into 2147483647 instead
  // of 0.
  if (std::isnan(value)) return 0;
  // The clamp has to come before the cast, as converting an out-of-range double to int32_t is
  // undefined. 3e9 becomes 2147483647; 2.9 is in range and the cast cuts it to 2.
  value = std::max(-2147483648.0, std::min(2147483647.0, value));
  return int32_t(value);
}

// A missing member or one of another type leaves r_field as it was, so the node's defaults survive
// incomplete descriptions.
void readString(const cJSON* p_object, const char* p_key, std::string& r_field) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(p_object, p_key);
  if (cJSON_IsString(item) && item->valuestring) r_field = item->valuestring;
}

void readInteger(const cJSON* p_object, const char* p_key, int32_t& r_field) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(p_object, p_key);
  if (cJSON_IsNumber(item)) r_field = integerOf(item);
}

// An array replaces the whole list, even when it is empty; anything else leaves the list alone.
// Elements that are not strings are skipped one by one.
void readStrings(const cJSON* p_array, std::vector<std::string>& r_field) {
  if (!cJSON_IsArray(p_array)) return;
  r_field.clear();
  for (const cJSON* element = p_array->child; element; element = element->next)
    if (cJSON_IsString(element) && element->valuestring) r_field.emplace_back(element->valuestring);
}

// A file name from a description: kept only when it is one safe name (else empty).
void keepSafeFileName(std::string& r_name) {
  if (!r_name.empty() && !isSafeLibraryName(r_name)) r_name.clear();
}

// An extension from a description: kept only when it is "." and a safe name, so that the asset's
// main file (its name and the extension) stays a file of its contents folder (else empty).
void keepSafeExtension(std::string& r_extension) {
  if (!r_extension.empty() && !(r_extension[0] == '.' && isSafeLibraryName(r_extension.substr(1))))
    r_extension.clear();
}

// A dependency is an asset folder of one of the two roots: the macro, then safe names, then "/".
bool isDependencyPath(const std::string& p_path) {
  static const char* const kRoots[] = {"%RUDIDIDUVEV%/", "%ORVOUSERLIBRARY%/"};
  for (const char* root : kRoots) {
    size_t length = std::char_traits<char>::length(root);
    if (p_path.compare(0, length, root) != 0) continue;
    // The bare root is refused, and the required closing slash also guarantees that the find below
    // always hits. "%ORVOUSERLIBRARY%/Props/Chair/" is checked as "Props", then "Chair"; without
    // its last slash it is refused here.
    if (p_path.size() <= length || p_path.back() != '/') return false;
    size_t start = length;
    while (start < p_path.size()) {
      size_t slash = p_path.find('/', start);
      if (!isSafeLibraryName(p_path.substr(start, slash - start))) return false;
      start = slash + 1;
    }
    return true;
  }
  return false;
}

// An empty list counts as present, so entries without dependencies pass.
bool dependenciesPresent(const std::vector<std::string>& p_dependencies) {
  for (const std::string& dependency : p_dependencies) {
    std::string file = dependency + (dependency.empty() || dependency.back() != '/' ? "/" : "") + "info.json";
    if (!isFileReadable(file.c_str())) return false;
  }
  return true;
}

}  // namespace

// The base is default-constructed rather than copied, so the copy does not inherit the source's
// reference state. Parent and children are left out too: a copied folder comes without its entries
// and belongs to no tree until addChild.
Library::Node::Node(const Node& p_other)
    : SmartReferenceObject(),
      name(p_other.name),
      author(p_other.author),
      link(p_other.link),
      version(p_other.version),
      requiredClient(p_other.requiredClient),
      kind(p_other.kind),
      mainFile(p_other.mainFile),
      previewSmall(p_other.previewSmall),
      previewLarge(p_other.previewLarge),
      tags(p_other.tags),
      extension(p_other.extension),
      isUser(p_other.isUser),
      indexVersion(p_other.indexVersion),
      installed(p_other.installed),
      queued(p_other.queued),
      filter(p_other.filter),
      updateAvailable(p_other.updateAvailable),
      bytesReceived(p_other.bytesReceived),
      bytesTotal(p_other.bytesTotal),
      dependencies(p_other.dependencies) {}

// A child can outlive its parent when someone else holds a reference, and its plain parent pointer
// would then dangle. The comparison spares a child that addChild has since placed under another
// node.
Library::Node::~Node() {
  for (const SmartReference<Node>& child : children)
    if (child && child->parent == this) child->parent = nullptr;
}

// Collects the names from this entry up to the root, then joins them in reverse. Unnamed nodes add
// nothing, so "Chair" in "Props" under an unnamed root gives "Props/Chair".
std::string Library::Node::relativePath() const {
  std::vector<const Node*> chain;
  for (const Node* entry = this; entry; entry = entry->parent)
    if (!entry->name.empty()) chain.push_back(entry);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->name;
  }
  return path;
}

// Matches one component per level, starting with the children, so this node's own name is not part
// of the path. Name and user flag must both match at each level, and the first match is followed
// without backtracking. The result is a borrowed pointer, null when nothing matches.
Library::Node* Library::Node::findByPath(const std::string& p_path, bool p_isUser) {
  Node* from = this;
  size_t start = 0;
  for (;;) {
    size_t slash = p_path.find('/', start);
    std::string component = p_path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    Node* found = nullptr;
    for (const SmartReference<Node>& child : from->children) {
      if (child->name == component && (child->isUser != 0) == p_isUser) {
        found = child.get();
        break;
      }
    }
    if (!found || slash == std::string::npos) return found;
    from = found;
    start = slash + 1;
  }
}

bool Library::Node::containsName(const std::string& p_name) const {
  if (name == p_name) return true;
  for (const SmartReference<Node>& child : children)
    if (child->containsName(p_name)) return true;
  return false;
}

// A null child is ignored, which lets fromJSON pass on refused entries unchecked. The child is not
// removed from an earlier parent's list; call detach first when moving it.
void Library::Node::addChild(SmartReference<Node> p_child) {
  if (!p_child) return;
  p_child->parent = this;
  children.push_back(std::move(p_child));
}

// With p_clearParent false the entry leaves the list but still points at the old parent, so
// relativePath keeps giving the old path. That parent's destructor no longer reaches it, so the
// pointer is good only while the parent lives.
void Library::Node::detach(bool p_clearParent) {
  Node* from = parent;
  if (p_clearParent) parent = nullptr;
  if (!from) return;
  for (auto it = from->children.begin(); it != from->children.end(); ++it) {
    if (it->get() == this) {
      // The erased handle may hold the last reference to this entry.
      SmartReference<Node> keep = *it;
      // Once this function returns, the entry may be gone unless the caller holds its own
      // reference.
      from->children.erase(it);
      return;
    }
  }
}

// User assets get their flag straight from the disk. For all other entries a missing dependency
// clears the flag, but present ones never set it.
void Library::Node::refreshInstalled() {
  bool present = dependenciesPresent(dependencies);
  if (isUser && !isFolder()) {
    std::string info = Library::nodeFolder(this) + "/info.json";
    installed = present && isFileReadable(info.c_str());
    queued = 0;
  } else if (!present) {
    installed = 0;
  }
  for (const SmartReference<Node>& child : children) child->refreshInstalled();
}

bool Library::Node::hasValidContents() const {
  if (isFolder()) return true;
  std::string folder = Library::nodeFolder(this);
  if (!isFileReadable((folder + "/info.json").c_str())) return false;
  std::string contents = folder + "/contents";
  if (!folderExists(contents.c_str())) return false;
  std::vector<std::string> files;
  if (!listFolder(contents.c_str(), {}, files)) return false;
  for (const std::string& file : files) {
    std::string fileName = pathFileName(file.c_str());
    if (!assetKindTakesFile(kind, fileName)) continue;
    // The file must carry the asset's name before its extension; mainFile is not consulted. Empty
    // files and folders of that name do not count.
    if (pathStripExtension(fileName.c_str()) != name) continue;
    if (getFileSize(file.c_str()) > 0 && !folderExists(file.c_str())) return true;
  }
  return false;
}

// Returns null for a refused name, which drops that entry with everything below it while its
// siblings stay; r_refused then grows by one, not by the size of the subtree. p_key names folders
// only, as a description brings its own name.
SmartReference<Library::Node> Library::Node::fromJSON(const cJSON* p_item, const std::string& p_key,
                                                      bool p_checkName, uint32_t* r_refused) {
  SmartReference<Node> entry(new Node());
  // This lookup ignores case, which is why the shape scan lower-cases keys before comparing them.
  const cJSON* info = cJSON_GetObjectItem(p_item, "_info");
  if (!cJSON_IsObject(info)) info = nullptr;
  // Both forms are read: the fields wrapped in "_info", or a "name" directly in the object.
  if (!info && cJSON_GetObjectItem(p_item, "name")) info = p_item;

  if (!info) {
    if (p_checkName && !p_key.empty() && !isSafeLibraryName(p_key)) {
      logError("library index entry %s refused: not a file name", p_key.c_str());
      if (r_refused) ++*r_refused;
      return nullptr;
    }
    entry->kind = kAssetFolder;
    entry->name = p_key;
    if (cJSON_IsObject(p_item)) {
      for (const cJSON* member = p_item->child; member; member = member->next) {
        if (!cJSON_IsObject(member)) continue;  // only objects describe folders or assets
        entry->addChild(fromJSON(member, member->string ? member->string : "", true, r_refused));
      }
    }
    return entry;
  }

  readString(info, "name", entry->name);
  if (p_checkName && !isSafeLibraryName(entry->name)) {
    logError("library index entry %s refused: not a file name", entry->name.c_str());
    if (r_refused) ++*r_refused;
    return nullptr;
  }
  readString(info, "author", entry->author);
  readString(info, "link", entry->link);
  readInteger(info, "version", entry->version);
  readInteger(info, "requiredClient", entry->requiredClient);
  const cJSON* contents = cJSON_GetObjectItem(info, "contents");
  if (cJSON_IsObject(contents)) readString(contents, "main", entry->mainFile);
  const cJSON* preview = cJSON_GetObjectItem(info, "preview");
  if (cJSON_IsObject(preview)) {
    readString(preview, "small", entry->previewSmall);
    readString(preview, "large", entry->previewLarge);
  }
  readStrings(cJSON_GetObjectItem(info, "tags"), entry->tags);
  readString(info, "extension", entry->extension);
  const cJSON* type = cJSON_GetObjectItemCaseSensitive(info, "type");
  if (cJSON_IsString(type) && type->valuestring) entry->kind = assetKindFromWord(type->valuestring);
  if (cJSON_GetObjectItem(info, "filter")) readInteger(info, "filter", entry->filter);
  readStrings(cJSON_GetObjectItem(info, "dependencies"), entry->dependencies);

  // Names the library turns into paths must stay single file names.
  keepSafeFileName(entry->mainFile);
  keepSafeFileName(entry->previewSmall);
  keepSafeFileName(entry->previewLarge);
  keepSafeExtension(entry->extension);
  // A refused dependency is only removed from the list; the entry itself is kept.
  entry->dependencies.erase(std::remove_if(entry->dependencies.begin(), entry->dependencies.end(),
                                           [&](const std::string& p_dependency) {
                                             if (isDependencyPath(p_dependency)) return false;
                                             logError("library entry %s: dependency %s refused: not an asset folder",
                                                      entry->name.c_str(), p_dependency.c_str());
                                             return true;
                                           }),
                            entry->dependencies.end());
  return entry;
}

// The caller owns the returned tree and frees it with cJSON_Delete. A folder's name is written
// only as its key in the parent, so the name of the node this is called on is lost if it is a
// folder.
cJSON* Library::Node::toJSON() const {
  cJSON* object = cJSON_CreateObject();
  if (isFolder()) {
    for (const SmartReference<Node>& child : children) cJSON_AddItemToObject(object, child->name.c_str(), child->toJSON());
    return object;
  }
  cJSON* info = cJSON_AddObjectToObject(object, "_info");
  cJSON_AddStringToObject(info, "name", name.c_str());
  cJSON_AddStringToObject(info, "author", author.c_str());
  cJSON_AddStringToObject(info, "link", link.c_str());
  cJSON_AddNumberToObject(info, "version", version);
  cJSON_AddNumberToObject(info, "requiredClient", requiredClient);
  cJSON* contents = cJSON_AddObjectToObject(info, "contents");
  cJSON_AddStringToObject(contents, "main", mainFile.c_str());
  cJSON* preview = cJSON_AddObjectToObject(info, "preview");
  cJSON_AddStringToObject(preview, "small", previewSmall.c_str());
  cJSON_AddStringToObject(preview, "large", previewLarge.c_str());
  cJSON* tagArray = cJSON_AddArrayToObject(info, "tags");
  for (const std::string& tag : tags) cJSON_AddItemToArray(tagArray, cJSON_CreateString(tag.c_str()));
  cJSON_AddStringToObject(info, "extension", extension.c_str());
  cJSON_AddStringToObject(info, "type", assetKindWord(kind));
  cJSON_AddNumberToObject(info, "filter", filter);
  cJSON* dependencyArray = cJSON_AddArrayToObject(info, "dependencies");
  for (const std::string& dependency : dependencies)
    cJSON_AddItemToArray(dependencyArray, cJSON_CreateString(dependency.c_str()));
  return object;
}

}  // namespace orvo
