// The asset library: one object for the whole run that knows every asset the user can browse,
// first-party assets listed by the online index (downloaded or not) and the user's own assets,
// as one tree of Library::Node entries (folders and assets).
//
// On disk every asset is a folder under one of two roots, described by its "info.json":
//   %RUDIDIDUVEV%/<Category>/<sub-folders>/<Asset>/       first-party (downloaded) assets
//   %ORVOUSERLIBRARY%/<Category>/<sub-folders>/<Asset>/   the user's assets
// each holding "info.json", its previews and "contents/". The first root also keeps the cached
// online index ("index.json", "index_date.txt").
//
// Call flow of one download:
//   main: queueAssetJob -> AssetJob on payloadQueue -> worker: GET, inflate, check and unpack the
//   TAR into "{GUID}/", swap it with "contents/", write "info.json" -> main: poll -> finish ->
//   entry installed, downloadsCompleted raised, callback(entry, ok).
//
// What it deliberately does not do: trust names. Every name that comes from the index, an
// "info.json" or the user must be one file name (isSafeName); an index entry that breaks the
// rule is dropped, and every write, delete and rename is checked to stay inside its root. Nothing
// from a payload is ever run (unpacked files are 0644), redirects are not followed, and the
// account token travels only over TLS or to 127.0.0.1.
//
// The tree, the job lists and the token are used on the main thread only; jobs run on the
// library's own queues (2 payload, 2 small-preview, 1 large-preview workers) and touch only their
// own fields and files in their own asset folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "image/image.h"

struct cJSON;

namespace orvo {

class AutoWindow;
class JobQueue;
class LibraryDownload;
class TextureLoadJob;

// What an entry is; the value is what each entry stores.
enum AssetKind : int32_t {
  kAssetFolder = 0,
  kAssetScene = 1,
  kAssetMaterial = 2,
  kAssetSky = 3,
  kAssetTexture = 4,
  kAssetSmartMaterial = 5,
  kAssetSmartMask = 6,
  kAssetBrush = 7,
  kAssetObject = 8,
  kAssetUnknown = 9,
};

// Which files of an asset an operation concerns (removal and the download jobs).
enum LibraryJobFlags : int32_t {
  kLibraryRecursive = 2,
  kLibrarySmallPreview = 4,
  kLibraryPayload = 8,
  kLibraryLargePreview = 16,
  kLibraryRefreshPreview = 32,
};

// The description word of a kind ("unknown" for folders and kind 9) and back (9 for others).
const char* assetKindWord(int32_t p_kind);
int32_t assetKindFromWord(const char* p_word);
// The category folder of kinds 1 to 8 ("Materials", ...); empty for any other.
const char* assetCategoryFolder(int32_t p_kind);
// True when the file name's extension is one of the kind's content types (any case); kind 9
// takes every file, folders none.
bool assetKindTakesFile(int32_t p_kind, const std::string& p_fileName);

// True when the text is one usable file name: not blank, no "/", "\", "..", ":", "%", no leading
// "." and no control characters.
bool isSafeLibraryName(const std::string& p_name);

// Limits on what the library reads and unpacks; defaults in the comments.
struct LibraryLimits {
  uint64_t maxUnpack = uint64_t(4) << 30;       // bytes a payload may inflate to (4 GiB)
  uint64_t maxIndexBytes = uint64_t(64) << 20;  // an index (and any description) text (64 MiB)
  uint32_t maxIndexEntries = 100000;            // objects in one description tree
  uint32_t maxIndexDepth = 16;                  // folder levels in one description tree
  uint64_t maxPreviewBytes = uint64_t(16) << 20;  // one preview file (16 MiB)
  double stallSeconds = 10.0;                   // a download that gets no byte this long is dropped
};

class Library {
 public:
  class Node;
  class AssetJob;

  // What the user storage operations report.
  enum Result : int32_t { kResultDone = 0, kResultDeclined = 1, kResultFailed = -1 };

  struct UserAssetDetails {
    std::string name;       // the asset's name, also its folder name
    std::string comment;    // carried, not read by the storage operations
    std::string subfolder;  // folder path inside the category, pieces separated by "/"
    std::string author;
    std::string tags;       // comma-separated
    std::string extension;
  };

  // Called on the main thread once a job finished, with its entry and whether it did its work.
  using JobCallback = std::function<void(Node*, bool)>;
  // Writes the asset's content into the contents folder and lists the folders of the library
  // assets it refers to; false when it failed.
  using SerializeFunction =
      std::function<bool(const std::string& p_contentsFolder, const UserAssetDetails& p_details,
                         std::vector<std::string>& r_dependencies)>;
  // An image of the size, or null for none.
  using ThumbnailFunction = std::function<ImageHandle(uint32_t p_width, uint32_t p_height)>;

  Library();
  // Cancels and waits for every job first, so that no worker outlives the library.
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // ---- Roots and server (process-wide; main thread) ----
  // Chooses the server (staging or production), the two root folders (the preferences
  // libraryLocalPath and libraryUserPath, or their defaults, which are then stored back) and
  // registers their path macros.
  static void setupPaths(bool p_useStagingServer);
  // "host", "host:port" or "none" (no server: nothing is fetched). Port 443 means TLS.
  static bool setServerAddress(const std::string& p_address);
  // The host and port such an address names, without choosing it; false when it is none of
  // the three forms.
  static bool parseServerAddress(const std::string& p_address, std::string& r_host, int32_t& r_port);
  static const std::string& serverHost();
  static int32_t serverPort();
  // The two roots with a trailing "/", macros expanded.
  static const std::string& localRoot();
  static const std::string& userRoot();
  // True when the path (macros allowed) lies strictly inside one of the two roots.
  static bool isInsideRoots(const std::string& p_path);
  // The text sent in "pellivar-product".
  static const char* productIdentifier();

  void setAuthToken(const std::string& p_token) { m_authToken = p_token; }
  const std::string& authToken() const { return m_authToken; }
  LibraryLimits& limits() { return m_limits; }
  const LibraryLimits& limits() const { return m_limits; }

  // ---- The tree ----
  Node* root() const { return m_root.get(); }
  const SmartReference<Node>& rootReference() const { return m_root; }
  void setRoot(SmartReference<Node> p_root);

  static std::string nodeFolder(const Node* p_entry);
  static std::string nodeContentsFolder(const Node* p_entry);
  // The folder of the first-party asset a file of it lies in ("%RUDIDIDUVEV%/Cat/Name/" of
  // "%RUDIDIDUVEV%/Cat/Name/contents/..."), as dependency lists name it; "" for other paths.
  static std::string firstPartyAssetFolderOf(const std::string& p_path);
  // The folder as an entry tree: an asset when it holds a readable "info.json", else a folder of
  // the sub-folders that yield something; null for nothing.
  static SmartReference<Node> scanFolder(const std::string& p_folder);
  static SmartReference<Node> readInfoFile(const std::string& p_path);
  // Parses a description or index text (the text may continue after the value). Null when it
  // does not parse or breaks the limits (then *r_refusal, when given, says why).
  static SmartReference<Node> parseDescription(const char* p_text, size_t p_size, const LibraryLimits& p_limits,
                                               std::string* r_refusal = nullptr);
  // Writes the entry's description (or a folder's tree) as formatted JSON, replacing the file
  // only once the new one is complete. Raises contentsVersion whatever happens.
  bool writeInfo(const Node* p_entry, const std::string& p_path);
  // writeInfo into the entry's own folder ("info.json"); null does nothing.
  bool writeNodeInfo(const Node* p_entry);
  Node* findAsset(const std::string& p_path) const;
  bool hasAsset(const std::string& p_path) const { return findAsset(p_path) != nullptr; }
  // A background load of the entry's small (large) preview on the default job queue; a texture
  // the cache already holds under that path is taken as it is (the job then holds it). Null
  // when the entry names no such preview or the file cannot be read.
  static SmartReference<TextureLoadJob> loadSmallPreview(const Node* p_entry);
  static SmartReference<TextureLoadJob> loadLargePreview(const Node* p_entry);
  // Deletes an asset's local files (see LibraryJobFlags); a queued asset is left alone.
  bool remove(Node* p_entry, int32_t p_flags);

  // ---- Index refresh ----
  enum IndexSource : int32_t { kIndexNone = 0, kIndexCached = 1, kIndexFresh = 2 };
  // Rebuilds the tree from both roots and the online index (fetched when its date changed).
  void refreshIndex();
  IndexSource lastIndexSource() const { return m_lastIndexSource; }
  // Waits for every job, deletes the root's category folders, cached index and temporary
  // folders (nothing else), then refreshes.
  void hardReset();
  void hardResetUser();
  static SmartReference<Node> merge(SmartReference<Node> p_local, SmartReference<Node> p_index);
  static SmartReference<Node> mergeUser(SmartReference<Node> p_tree, SmartReference<Node> p_user);

  // ---- Downloads ----
  bool queueAssetJob(Node* p_entry, int32_t p_flags, JobCallback p_callback = nullptr);
  bool isQueued(const Node* p_entry, int32_t p_flags) const;
  bool isDownloading(const std::string& p_path) const;
  bool download(const std::string& p_path, JobCallback p_callback);
  // Waits (on the calling thread, 15 s at most) for the asset's current description, then
  // queues the update. False, with the reason, when the server gave no answer at all to that
  // request.
  bool updateAsset(Node* p_entry, std::string* r_failure = nullptr);
  // Updates the assets in turn; stops at the first one the server does not answer for, leaving
  // the rest marked, so that a server that stalls holds the caller up once.
  void updateAssets(const std::vector<Node*>& p_entries);
  // updateAssets of every asset marked for an update.
  void updateAll();
  // Finishes done jobs and copies download progress into the entries; main thread, per frame.
  void poll();
  // Cancels the running requests, waits for every job and polls.
  void reset();
  // Waits for every job to run to its end, requests included, and polls: for a caller that
  // needs the downloads it queued.
  void waitForJobs();
  uint32_t activeJobCount() const;
  // The status-bar record of the entry's running payload download, or null.
  SmartReference<LibraryDownload> downloadRecord(const Node* p_entry) const;
  uint32_t payloadJobCount() const { return uint32_t(m_payloadJobs.size()); }

  // ---- User assets ----
  Result addUserAsset(int32_t p_kind, const SerializeFunction& p_serialize, const ThumbnailFunction& p_thumbnail,
                      UserAssetDetails p_details);
  Node* moveUserAsset(Node* p_entry, const std::string& p_newName, const std::string& p_newSubfolder);
  static Node* findFolder(Node* p_from, const std::string& p_path);
  // Opens the asset-creation window for a new user asset of the kind (1 to 8) with the default
  // name: the user picks name, sub-folder, author and tags, and its Save stores the asset with
  // addUserAsset. Logs and does nothing when a function is empty, the kind's category folder is
  // not in the tree, or no window maker is installed (the application installs it).
  void createUserAsset(int32_t p_kind, const std::string& p_defaultName, SerializeFunction p_serialize,
                       ThumbnailFunction p_thumbnail, SmartReference<AutoWindow> p_extraPanel = {});
  using UserAssetWindowMaker = std::function<void(Library&, int32_t, const std::string&, SerializeFunction,
                                                  ThumbnailFunction, SmartReference<AutoWindow>)>;
  static void setUserAssetWindowMaker(UserAssetWindowMaker p_maker);

  // ---- Counters (any thread) ----
  int64_t contentsVersion() const { return m_contentsVersion.load(); }
  int64_t downloadsCompleted() const { return m_downloadsCompleted.load(); }
  void raiseContentsVersion() { ++m_contentsVersion; }

  // Set while reset() runs: workers stop their requests.
  bool cancelling() const { return m_cancel.load(); }

 private:
  friend class AssetJob;
  void enqueue(Node* p_entry, const std::string& p_relative, int32_t p_flags, const JobCallback& p_callback);
  void submitJob(AssetJob* p_job, int32_t p_flags);
  void finishJob(AssetJob* p_job, bool p_failed, const std::string& p_why);
  bool dependencyPending(const std::string& p_dependency) const;

  SmartReference<Node> m_root;
  std::unique_ptr<JobQueue> m_payloadQueue;
  std::unique_ptr<JobQueue> m_smallPreviewQueue;
  std::unique_ptr<JobQueue> m_largePreviewQueue;
  std::vector<SmartReference<AssetJob>> m_payloadJobs;
  std::vector<SmartReference<AssetJob>> m_smallPreviewJobs;
  std::vector<SmartReference<AssetJob>> m_largePreviewJobs;
  std::string m_authToken;
  std::atomic<int64_t> m_contentsVersion{0};
  std::atomic<int64_t> m_downloadsCompleted{0};
  std::atomic<bool> m_cancel{false};
  LibraryLimits m_limits;
  // Moved user assets whose new folder is not in the tree yet (kept until the next refresh).
  std::vector<SmartReference<Node>> m_movedOutside;
  IndexSource m_lastIndexSource = kIndexNone;
  // The library folder whose dead downloads' temporary folders were last cleaned away.
  std::string m_cleanedFolder;
  // The user library folder whose leftovers of killed saves and moves were last tidied away.
  std::string m_cleanedUserFolder;
};

// Trims the set's characters from both ends and replaces every inner run of them by the
// replacement.
std::string collapseWhitespace(const std::string& p_text, const std::string& p_set, const std::string& p_replacement);

}  // namespace orvo
