/*
 * Turns a LibraryFetch into one HTTP request and blocks the calling thread until it ends.
 * runLibraryFetch clears the outputs, sends the request, then polls about every 5 ms, publishing
 * progress and testing cancellation, stall and time limit in that order. Leaving early keeps
 * status at -1 with the reason in failure, so callers can tell a silent server from one that
 * answered with an error.
 */
#include "library/libraryfetch.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

#include "core/urlencode.h"
#include "net/http.h"

namespace orvo {

// Encoding segment by segment keeps "/" as the separator. Empty segments are dropped: "a//b/"
// becomes "/a/b", and an empty path becomes "/".
std::string libraryRequestPath(const std::string& p_relative) {
  std::string path;
  size_t start = 0;
  while (start < p_relative.size()) {
    size_t slash = p_relative.find('/', start);
    std::string segment = p_relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!segment.empty()) {
      path.push_back('/');
      path.append(urlEncode(segment));
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return path.empty() ? "/" : path;
}

bool runLibraryFetch(LibraryFetch& r_fetch) {
  using Clock = std::chrono::steady_clock;
  r_fetch.status = -1;
  r_fetch.body.clear();
  r_fetch.hasBody = false;
  r_fetch.failure.clear();
  if (r_fetch.host.empty()) {
    r_fetch.failure = "no server";
    return false;
  }
  dovrel::HTTP::RequestDesc desc;
  desc.method = r_fetch.method;
  desc.host = r_fetch.host;
  desc.port = r_fetch.port;
  desc.path = libraryRequestPath(r_fetch.path);
  desc.timeout = -1;  // the wait below keeps the time
  if (r_fetch.version >= 0) desc.addVersionParameter(std::to_string(r_fetch.version));
  for (const auto& header : r_fetch.headers) desc.addHeader(header.first, header.second);
  desc.maxBytes = r_fetch.maxBytes;

  std::unique_ptr<dovrel::HTTP::Request> request = dovrel::HTTP::send(desc);
  const Clock::time_point start = Clock::now();
  Clock::time_point lastByte = start;
  uint64_t lastReceived = 0;
  dovrel::HTTP::Result* result = nullptr;
  for (;;) {
    // Looked at before the limits, so an answer that is already there wins over a timeout reached
    // in the same round.
    result = dovrel::HTTP::pollResult(request.get());
    if (result) break;
    if (r_fetch.cancel && r_fetch.cancel->load()) {
      r_fetch.failure = "cancelled";
      return false;  // deleting the request stops its worker
    }
    const Clock::time_point now = Clock::now();
    std::pair<uint64_t, uint64_t> progress = dovrel::HTTP::progress(request.get());
    if (r_fetch.received) r_fetch.received->store(progress.first);
    if (r_fetch.total) r_fetch.total->store(progress.second);
    // Any new byte restarts the stall clock, which first starts with the request. With a limit of
    // 10 seconds and the last byte at 7, the fetch fails just after 17.
    if (progress.first != lastReceived) {
      lastReceived = progress.first;
      lastByte = now;
    }
    if (r_fetch.stallSeconds > 0 && std::chrono::duration<double>(now - lastByte).count() > r_fetch.stallSeconds) {
      r_fetch.failure = "stalled";
      return false;
    }
    if (r_fetch.timeoutSeconds > 0 && std::chrono::duration<double>(now - start).count() > r_fetch.timeoutSeconds) {
      r_fetch.failure = "timed out";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r_fetch.status = result->status;
  r_fetch.lastModified = result->lastModified;
  if (r_fetch.received) r_fetch.received->store(result->received.load());
  if (r_fetch.total) r_fetch.total->store(result->contentLength.load());
  if (result->data) {
    // An empty body still counts as complete. So does the body of a 404: failure stays empty then,
    // and only the status makes the fetch return false.
    const uint64_t length = std::min<uint64_t>(result->received.load(), r_fetch.maxBytes);
    if (length > 0) r_fetch.body.assign(result->data, result->data + ptrdiff_t(length));
    r_fetch.hasBody = true;
  } else if (desc.method == "HEAD" && result->status >= 0 && result->message.empty()) {
    r_fetch.hasBody = true;  // a head has no body
  } else if (result->contentLength.load() > r_fetch.maxBytes ||
             result->message.compare(0, 21, "response larger than ") == 0) {
    // Announced too long, or (without a length) grown past the cap as it arrived.
    r_fetch.failure = "larger than " + std::to_string(r_fetch.maxBytes) + " bytes";
  } else if (result->status >= 0) {
    // The server answered, but no complete body came with it.
    r_fetch.failure = result->timedOut ? "timed out" : "cut short";
  } else {
    r_fetch.failure = result->message.empty() ? "no answer" : result->message;
  }
  return r_fetch.succeeded();
}

}  // namespace orvo
