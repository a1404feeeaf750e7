// The asynchronous HTTP and HTTPS client of the dovrel layer.
//
// Every request runs on a worker thread of its own with its own connection: the caller fills a
// RequestDesc, sends it, then either polls the request once per frame (pollResult) or blocks on
// it once (waitResult), reads the result and deletes the request. Nothing is cached, no
// connection is kept between requests, and the client logs nothing: callers decide by the
// status (and by the data, which a time-out or a refused request leaves empty).
//
// What goes on the wire: HTTP/1.0, the agent "dovrel", "Pragma: no-cache", then the headers in
// the order added (duplicates included); the query pairs appended to the path as "?n=v&n=v",
// percent-encoded as a browser would (spaces become %20); TLS exactly when the port is 443, with
// the peer's certificate and host name checked against the system's trusted certificates.
//
// What it deliberately does not do: follow redirects, keep cookies, decompress, or set an Accept
// header of its own. It never hangs: connecting gives up after 10 seconds, a response that
// delivers less than one byte a second for a minute is dropped, and a cancelled request (time
// limit passed, or deleted) stops within a fraction of a second, whatever the server does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dovrel {
namespace HTTP {

// The largest body a request accepts unless its description says otherwise (1 GiB).
constexpr uint64_t kDefaultMaxBytes = uint64_t(1) << 30;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One request, filled by the caller and copied by send().
struct RequestDesc {
  std::string method = "GET";  // sent unchanged; "HEAD" asks for the head only
  std::string host;            // server name or address, no scheme or port
  std::string path;            // object path beginning with "/", without query
  int32_t port = 443;          // 443 selects TLS; only the low 16 bits are used
  int32_t timeout = -1;        // seconds for pollResult/waitResult; 0 or less: no limit
  Pairs query;                 // appended to the path in order
  Pairs headers;               // sent in order after "Pragma: no-cache"
  const void* body = nullptr;  // owned by the caller, copied by send()
  uint64_t bodySize = 0;
  uint64_t maxBytes = kDefaultMaxBytes;  // a longer body ends the request without data
  std::string caFile;  // a PEM file of certificates trusted besides the system's (tests); empty: none

  void addHeader(const std::string& p_name, const std::string& p_value);
  // Appends the query pair ("v", text).
  void addVersionParameter(const std::string& p_text);
};

// What came back. Valid while its request lives; read it only once pollResult or waitResult
// returned it (the counters excepted, see progress()).
struct Result {
  virtual ~Result() = default;

  int32_t status = -1;         // HTTP status; -1 until a status line arrived
  std::string statusText;      // the status line's reason phrase
  std::string authorization;   // the response's Authorization header, empty when absent
  std::string lastModified;    // the response's Last-Modified header, empty when absent
  // The body followed by one zero byte (C heap); null until the response was read, null after
  // a time-out, a refused request, a body above the size cap, or a transfer that ended in a
  // transport error (a body shorter than its Content-Length, a head cut off, a broken chunk),
  // whatever status line had arrived.
  char* data = nullptr;
  std::atomic<uint64_t> received{0};       // body bytes so far (without the zero byte)
  std::atomic<uint64_t> contentLength{0};  // the Content-Length header; 0 when absent
  // Why the request failed or lost its data ("response larger than N bytes", a refused header,
  // "response header too large", "response head cut short", the transport's error); empty when
  // it simply ran to its end.
  std::string message;
  bool timedOut = false;  // the time limit passed and the request was stopped
};

// A request in flight or finished. Deleting it stops its worker and waits for it (briefly: the
// worker notices within a fraction of a second), then frees everything it owned.
struct Request {
  virtual ~Request() = default;
};

// Starts a request on a worker thread of its own. Never returns null.
std::unique_ptr<Request> send(const RequestDesc& p_desc);

// A GET of host and path on port 443 with the given time limit, sent at once.
std::unique_ptr<Request> get(const std::string& p_host, const std::string& p_path, int32_t p_timeout);

// The result once the worker has ended, else null; never blocks for long. When the time limit
// has passed the worker is stopped and the result returned with no data. Calling it again after
// it returned a result gives the same result.
Result* pollResult(Request* p_request);

// Blocks until the worker ends or the time limit passes (then as pollResult's time-out).
Result* waitResult(Request* p_request);

// (received, content length) while the worker runs; (0, 0) for no request.
std::pair<uint64_t, uint64_t> progress(const Request* p_request);

// The text with the characters a browser would escape percent-encoded (spaces, quotes, angle
// brackets, controls, bytes above 127, ...); reserved characters and existing escapes stay.
// Empty when the result would be longer than 2084 characters or the text holds a NUL.
std::string canonicalizeUrl(const std::string& p_text);

}  // namespace HTTP
}  // namespace dovrel
