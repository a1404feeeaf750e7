// Library::Node: one folder or asset of the library tree, with the fields of its description
// ("info.json" or an index object) and its live state (installed, queued, progress).
//
// Entries are shared by reference count: views and jobs keep the entries they use, so an entry
// detached from the tree stays valid for its holders. Counts are not atomic: entries are made,
// kept and released on the main thread, except the descriptions a download job parses for
// itself, which nobody else sees until the job is finished.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "library/library.h"

namespace orvo {

class Library::Node : public SmartReferenceObject {
 public:
  Node() = default;
  // Copies every field except parent and children.
  Node(const Node& p_other);
  // Children that outlive their folder (held by a window or a job) lose their parent.
  ~Node() override;
  Node& operator=(const Node&) = delete;

  std::string name;             // the key in the tree: a folder's name, a scanned asset's folder name
  std::string author;
  std::string link;
  int32_t version = 0;          // the description's version (installed version for local assets)
  int32_t requiredClient = 0;   // carried and written back, not tested
  int32_t kind = kAssetUnknown;
  std::string mainFile;         // the payload's file name on the server ("contents" for user assets)
  std::string previewSmall;     // file names inside the asset folder; empty for none
  std::string previewLarge;
  std::vector<std::string> tags;
  std::string extension;
  uint8_t isUser = 0;
  int32_t indexVersion = 0;     // the version the online index lists (0 when not merged)
  uint8_t installed = 0;
  uint8_t queued = 0;           // a payload job is queued or running
  int32_t filter = 0;           // set per asset by the library window, kept in the description
  uint8_t updateAvailable = 0;  // version < indexVersion
  int64_t bytesReceived = 0;    // payload progress while downloading
  int64_t bytesTotal = 0;       // 0 while the server announced no length
  std::vector<std::string> dependencies;  // asset folders ("%MACRO%/.../Name/") this asset needs
  Node* parent = nullptr;       // not owning; null at the root
  std::vector<SmartReference<Node>> children;

  bool isFolder() const { return kind == kAssetFolder; }
  // The non-empty names of the entry and its ancestors, outermost first, joined by "/".
  std::string relativePath() const;
  // The child path of names joined by "/" whose entries have the given origin; null when none.
  Node* findByPath(const std::string& p_path, bool p_isUser);
  // True when the entry or any entry below it has that name.
  bool containsName(const std::string& p_name) const;
  void addChild(SmartReference<Node> p_child);
  // Takes the entry out of its parent's children (keeping their order).
  void detach(bool p_clearParent);
  // Recomputes installed from the files on disk (user assets) and the dependencies, recursively.
  void refreshInstalled();
  // A folder, or an asset whose "info.json", "contents" and a non-empty main file of its kind
  // named like the asset are present.
  bool hasValidContents() const;

  // The tree of a JSON item (see Library::parseDescription). p_key is the item's member key.
  // Names that are not file names are dropped with a logged reason (counted in *r_refused).
  static SmartReference<Node> fromJSON(const cJSON* p_item, const std::string& p_key, bool p_checkName,
                                       uint32_t* r_refused);
  // A new JSON object: a folder's children by name, or an asset's "_info" description.
  cJSON* toJSON() const;
};

}  // namespace orvo
