// One request to the asset-library server, waited for on the calling thread: paths are made of
// percent-encoded segments, the "v" query is added for versions of 0 or more, and the wait ends
// early when the library is cancelling or the transfer stalls. Thread-safe: it reads only what
// it is given.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

struct LibraryFetch {
  // Input.
  std::string method = "GET";
  std::string host;  // empty: no server (the fetch fails at once)
  int32_t port = 443;
  std::string path;  // relative, segments separated by "/" (encoded here)
  int32_t version = -1;  // the "v" query when 0 or more
  std::vector<std::pair<std::string, std::string>> headers;
  double timeoutSeconds = 0;  // 0: none
  double stallSeconds = 0;    // 0: no stall limit
  uint64_t maxBytes = uint64_t(1) << 30;
  const std::atomic<bool>* cancel = nullptr;
  std::atomic<uint64_t>* received = nullptr;  // progress, when given
  std::atomic<uint64_t>* total = nullptr;

  // Output.
  int32_t status = -1;
  std::string body;
  bool hasBody = false;  // a complete body arrived (maybe empty)
  std::string lastModified;
  // Why there is no complete body: "stalled", "cut short", "cancelled", "timed out",
  // "no server", "larger than N bytes" or the client's message; empty on success.
  std::string failure;

  bool succeeded() const { return status >= 200 && status <= 299 && hasBody; }
};

// The request path for relative segments: "/" + each segment percent-encoded, joined by "/".
std::string libraryRequestPath(const std::string& p_relative);

// Runs the request to its end (or its failure). Returns succeeded().
bool runLibraryFetch(LibraryFetch& r_fetch);

}  // namespace orvo
