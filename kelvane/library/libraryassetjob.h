// Library::AssetJob: one download of an asset's files (payload, small or large preview, or the
// small preview again for an updated asset), run on one of the library's job queues.
//
// The job is made on the main thread with everything its worker needs: a private copy of the
// entry's description, the asset folder with its macros expanded, the server and the limits.
// The worker touches only the job's own fields and files inside that asset folder; the entry
// itself is changed only by Library::poll on the main thread (finish).
//
// A payload is built aside and swapped in: it is inflated in memory (at most maxUnpack bytes),
// checked as a whole (every entry a plain file or folder inside the asset's contents, no link, no
// cut header), unpacked into "{GUID}/" beside "contents/" with mode 0644, and only then put in
// place of the old contents, which come back when anything later fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/job.h"
#include "core/smartreference.h"
#include "library/library.h"
#include "library/librarynode.h"

namespace orvo {

class LibraryDownload;

class Library::AssetJob : public Job {
 public:
  AssetJob() = default;
  ~AssetJob() override;

  void run() override;
  void runSteps();
  // Main thread, from the poll: applies the result to the entry and calls the callback.
  void finish(bool p_failed, const std::string& p_why);

  Library* library = nullptr;         // not owning
  SmartReference<Node> node;          // the entry the job is for
  SmartReference<Node> result;        // the description written after a payload download
  std::string relativePath;           // with a trailing "/"
  std::string folder;                 // "%RUDIDIDUVEV%/" + relativePath (a dependency: as stored)
  std::string contentsFolder;         // folder + "contents/"
  std::string authToken;
  int32_t flags = 255;
  JobCallback callback;

  // Prepared on the main thread for the worker.
  SmartReference<Node> description;   // private copy of the entry's description
  std::string expandedFolder;         // folder with macros expanded, trailing "/"
  std::string host;
  int32_t port = 443;
  LibraryLimits limits;
  const std::atomic<bool>* cancel = nullptr;

  // Set once run() returned; the payload jobs of missing dependencies hold on to theirs so that
  // an asset's worker starts its own request only after its dependencies' requests ended.
  std::shared_ptr<std::atomic<bool>> ran = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::shared_ptr<std::atomic<bool>>> waitFor;

  // Progress of the payload request (any thread).
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> total{0};
  bool requestRunning() const { return m_requestRunning.load(); }

  // What the worker reports (read after the job is done).
  bool payloadFailed = false;
  std::string failure;

  // The download record the status bar and the resource locator show.
  SmartReference<LibraryDownload> record;

 private:
  bool runPayload(Node* p_description);
  bool unpackPayload(const std::string& p_body, const std::string& p_temporary);
  std::atomic<bool> m_requestRunning{false};
};

// Checks a TAR archive in memory as a whole: true when every entry is a regular file or folder
// whose name stays inside the target (no absolute name, no "..", no backslash), or a hard link
// to a file stored before it (unpacked as a copy), nothing is a symbolic link or device, and no
// header or data is cut short. Otherwise false with the reason.
bool checkTarArchive(const char* p_data, size_t p_size, std::string& r_why);

// Deletes the temporary folders ("{GUID}/" and "{GUID}.old") that downloads killed before they
// finished left in the asset folders below a library root (a path without macros). A download
// running in any process holds its asset folder locked while it unpacks and moves the contents
// into place; folders it is using are never touched.
void removeDeadDownloadFolders(const std::string& p_root);

// A block of the C heap that grows in place where the system can (realloc).
struct InflatedBlock {
  InflatedBlock() = default;
  ~InflatedBlock();
  InflatedBlock(const InflatedBlock&) = delete;
  InflatedBlock& operator=(const InflatedBlock&) = delete;
  char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};

// Inflates a gzip stream, every member of it, into memory, at most p_limit bytes (else false
// with the reason); anything but zeros after the last member fails it. The block starts at 1.5
// times the input and grows in steps of 64 MiB.
bool inflateGzip(const std::string& p_input, uint64_t p_limit, InflatedBlock& r_output, std::string& r_why);

}  // namespace orvo
