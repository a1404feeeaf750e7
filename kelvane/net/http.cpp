/*
 * Drives worker-backed requests through their life: send() builds and starts a CurlHTTPRequest,
 * and pollResult() or waitResult() later hands out a pointer to the Result inside it. Both join
 * the worker once it has ended and call timeOut() when the limit passes first. The pointer belongs
 * to the request, so the caller must keep the request alive while reading it. canonicalizeUrl()
 * stands apart and works on text alone.
 */
#include "net/http.h"

#include <chrono>

#include "net/curlhttprequest.h"

namespace dovrel {
namespace HTTP {

namespace {

constexpr size_t kMaxUrlLength = 2084;

// Unchecked downcast: it holds because send() creates nothing but CurlHTTPRequest, so a second
// kind of Request would break the functions below.
CurlHTTPRequest* asCurl(Request* p_request) { return static_cast<CurlHTTPRequest*>(p_request); }

// Characters a browser leaves as they are in an address: unreserved, reserved and '%'.
bool keptInUrl(unsigned char p_c) {
  if ((p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z') || (p_c >= '0' && p_c <= '9')) return true;
  switch (p_c) {
    case '-': case '.': case '_': case '~':                                       // unreserved
    case ':': case '/': case '?': case '#': case '[': case ']': case '@':         // reserved
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*':
    case '+': case ',': case ';': case '=': case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace

void RequestDesc::addHeader(const std::string& p_name, const std::string& p_value) { headers.emplace_back(p_name, p_value); }

void RequestDesc::addVersionParameter(const std::string& p_text) { query.emplace_back("v", p_text); }

std::unique_ptr<Request> send(const RequestDesc& p_desc) {
  auto request = std::make_unique<CurlHTTPRequest>(p_desc);
  request->start();
  return request;
}

std::unique_ptr<Request> get(const std::string& p_host, const std::string& p_path, int32_t p_timeout) {
  RequestDesc desc;
  desc.method = "GET";
  desc.host = p_host;
  desc.path = p_path;
  desc.port = 443;
  desc.timeout = p_timeout;
  return send(desc);
}

Result* pollResult(Request* p_request) {
  if (!p_request) return nullptr;
  CurlHTTPRequest* request = asCurl(p_request);
  if (!request->running()) {
    request->joinWorker();  // the worker is past its last step: this does not wait
    return &request->result();
  }
  int32_t limit = request->desc().timeout;
  if (limit <= 0 || request->secondsRunning() <= double(limit)) return nullptr;
  request->timeOut();
  return &request->result();
}

Result* waitResult(Request* p_request) {
  if (!p_request) return nullptr;
  CurlHTTPRequest* request = asCurl(p_request);
  int32_t limit = request->desc().timeout;
  if (!request->result().timedOut) {
    bool ended = true;
    if (limit <= 0) {
      request->joinWorker();
    } else {
      // The limit counts from this call, whereas pollResult() measures it by secondsRunning(); a
      // wait begun late with a timeout of 5 may still block 5 seconds.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
      ended = request->waitUntil(deadline);
      if (ended) request->joinWorker();
    }
    if (!ended) request->timeOut();
  }
  return &request->result();
}

std::pair<uint64_t, uint64_t> progress(const Request* p_request) {
  if (!p_request) return {0, 0};
  const Result& result = static_cast<const CurlHTTPRequest*>(p_request)->result();
  return {result.received.load(std::memory_order_relaxed), result.contentLength.load(std::memory_order_relaxed)};
}

std::string canonicalizeUrl(const std::string& p_text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(p_text.size());
  for (char c : p_text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0) return std::string();
    // '%' counts as kept, so "%20" stays as it is, while a space becomes "%20" and the UTF-8 bytes
    // C3 A9 become "%C3%A9".
    if (keptInUrl(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
    // Measured on the encoded output: 694 spaces give 2082 characters and pass, 695 give 2085 and
    // yield an empty string.
    if (out.size() > kMaxUrlLength) return std::string();
  }
  return out;
}

}  // namespace HTTP
}  // namespace dovrel
