#include "net/curlhttprequest.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dovrel {

namespace {

constexpr long kConnectSeconds = 10;
// A response slower than one byte a second for this long is given up.
constexpr long kLowSpeedSeconds = 60;
// How often the worker looks at the cancel flag while nothing arrives.
constexpr int kCancelPollMs = 50;
// The response's header lines together (status lines and headers of every head, interim
// answers and trailers after a chunked body included): past this the request fails. libcurl
// bounds the head itself but keeps every trailer line it is sent, without end.
constexpr uint64_t kMaxHeaderBytes = uint64_t(256) << 10;

void initialiseCurlOnce() {
  static std::once_flag s_once;
  std::call_once(s_once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

bool equalsIgnoringCase(const char* p_a, size_t p_length, const char* p_b) {
  if (std::strlen(p_b) != p_length) return false;
  for (size_t i = 0; i < p_length; ++i) {
    char a = p_a[i], b = p_b[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string trimmed(const char* p_begin, const char* p_end) {
  while (p_begin < p_end && (*p_begin == ' ' || *p_begin == '\t')) ++p_begin;
  while (p_end > p_begin && (p_end[-1] == ' ' || p_end[-1] == '\t' || p_end[-1] == '\r' || p_end[-1] == '\n')) --p_end;
  return std::string(p_begin, p_end);
}

bool holdsLineBreak(const std::string& p_text) { return p_text.find_first_of("\r\n") != std::string::npos; }

// Why a header cannot be sent as given; empty when it can.
std::string headerProblem(const std::string& p_name, const std::string& p_value) {
  if (holdsLineBreak(p_name) || holdsLineBreak(p_value))
    return "header '" + (holdsLineBreak(p_name) ? std::string("(name with a line break)") : p_name) +
           "' holds a line break; nothing was sent";
  if (p_name.empty() || p_name.find(':') != std::string::npos || p_name.find(' ') != std::string::npos)
    return "header name '" + p_name + "' is not a header name; nothing was sent";
  if (p_name.find('\0') != std::string::npos || p_value.find('\0') != std::string::npos)
    return "header '" + p_name + "' holds a NUL; nothing was sent";
  return std::string();
}

// Adds the certificates of a PEM file to the TLS context's trusted store (OpenSSL back-end).
CURLcode addTrustedCertificates(CURL*, void* p_sslContext, void* p_path) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(p_sslContext));
  BIO* file = BIO_new_file(static_cast<const char*>(p_path), "r");
  if (!store || !file) {
    if (file) BIO_free(file);
    return CURLE_SSL_CACERT_BADFILE;
  }
  int added = 0;
  while (X509* certificate = PEM_read_bio_X509(file, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, certificate) == 1) ++added;
    X509_free(certificate);
  }
  BIO_free(file);
  return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

// libcurl's callbacks, with access to the request's worker-side state.
struct CurlCallbacks {
  static size_t header(char* p_text, size_t p_size, size_t p_count, void* p_request) {
    auto* request = static_cast<CurlHTTPRequest*>(p_request);
    size_t length = p_size * p_count;
    CurlHTTPResult& result = request->m_result;
    const char* end = p_text + length;
    request->m_headerBytes += length;
    if (request->m_headerBytes > kMaxHeaderBytes) {
      request->m_headerTooLarge = true;
      return 0;
    }
    if (length > 5 && std::memcmp(p_text, "HTTP/", 5) == 0) {
      // A status line (also of an interim 1xx answer): a new head starts.
      const char* space = static_cast<const char*>(std::memchr(p_text, ' ', length));
      if (!space) return length;
      const char* code = space + 1;
      int status = 0, digits = 0;
      while (code < end && *code >= '0' && *code <= '9' && digits < 3) {
        status = status * 10 + (*code++ - '0');
        ++digits;
      }
      if (digits != 3) return length;
      request->m_headEnded = false;
      result.status = status;
      result.statusText = trimmed(code, end);
      result.authorization.clear();
      result.lastModified.clear();
      result.contentLength.store(0, std::memory_order_relaxed);
      return length;
    }
    if ((length == 2 && p_text[0] == '\r' && p_text[1] == '\n') || (length == 1 && p_text[0] == '\n')) {
      request->m_headEnded = true;
      return length;
    }
    const char* colon = static_cast<const char*>(std::memchr(p_text, ':', length));
    if (!colon) return length;
    size_t nameLength = size_t(colon - p_text);
    if (equalsIgnoringCase(p_text, nameLength, "Authorization")) {
      result.authorization = trimmed(colon + 1, end);
    } else if (equalsIgnoringCase(p_text, nameLength, "Last-Modified")) {
      result.lastModified = trimmed(colon + 1, end);
    } else if (equalsIgnoringCase(p_text, nameLength, "Content-Length")) {
      std::string value = trimmed(colon + 1, end);
      uint64_t number = 0;
      bool valid = !value.empty(), overflow = false;
      for (char c : value) {
        if (c < '0' || c > '9') {
          valid = false;
        } else if (number > (UINT64_MAX - uint64_t(c - '0')) / 10) {
          overflow = true;
        } else {
          number = number * 10 + uint64_t(c - '0');
        }
      }
      result.contentLength.store(valid && !overflow ? number : 0, std::memory_order_relaxed);
      // A body announced above the cap is refused before any of it is fetched; a length past
      // 64 bits is above every cap (libcurl would read such a body to the connection's end and
      // take whatever came as whole). An interim answer (1xx) announces no body of its own.
      if (valid && (overflow || number > request->m_desc.maxBytes) && result.status >= 200) {
        request->m_tooLarge = true;
        return 0;
      }
    }
    return length;
  }

  static size_t body(char* p_bytes, size_t p_size, size_t p_count, void* p_request) {
    auto* request = static_cast<CurlHTTPRequest*>(p_request);
    size_t n = p_size * p_count;
    if (request->m_cancel.load(std::memory_order_relaxed)) return 0;
    CurlHTTPResult& result = request->m_result;
    uint64_t position = result.received.load(std::memory_order_relaxed);
    if (n > request->m_desc.maxBytes - position) {
      request->m_tooLarge = true;
      return 0;
    }
    if (!result.data || position + n > request->m_capacity) {
      // Grow by half at least, so a body of unknown length is copied a logarithmic number of times.
      uint64_t capacity = request->m_capacity + request->m_capacity / 2;
      if (capacity < position + n) capacity = position + n;
      char* grown = static_cast<char*>(std::realloc(result.data, size_t(capacity) + 1));
      if (!grown) {
        result.message = "out of memory for a response of " + std::to_string(position + n) + " bytes";
        return 0;
      }
      result.data = grown;
      request->m_capacity = capacity;
    }
    std::memcpy(result.data + position, p_bytes, n);
    result.received.store(position + n, std::memory_order_relaxed);
    return n;
  }

  static int progress(void* p_request, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CurlHTTPRequest*>(p_request)->m_cancel.load(std::memory_order_relaxed) ? 1 : 0;
  }
};

CurlHTTPResult::~CurlHTTPResult() { releaseData(); }

void CurlHTTPResult::releaseData() {
  std::free(data);
  data = nullptr;
  received.store(0, std::memory_order_relaxed);
}

CurlHTTPRequest::CurlHTTPRequest(const HTTP::RequestDesc& p_desc) : m_desc(p_desc) {
  if (p_desc.body && p_desc.bodySize > 0) m_body.assign(static_cast<const char*>(p_desc.body), size_t(p_desc.bodySize));
  m_desc.body = m_body.empty() ? nullptr : m_body.data();
  m_desc.bodySize = m_body.size();
  m_start = std::chrono::steady_clock::now();
}

CurlHTTPRequest::~CurlHTTPRequest() {
  m_cancel.store(true, std::memory_order_relaxed);
  joinWorker();
}

void CurlHTTPRequest::start() {
  initialiseCurlOnce();
  m_running.store(true, std::memory_order_release);
  try {
    m_worker = std::thread([this] { run(); });
  } catch (const std::exception&) {
    // Without a thread the request would stay running for ever; it ends here instead.
    m_result.message = "cannot start a thread for the request";
    finish();
  }
}

void CurlHTTPRequest::joinWorker() {
  if (m_worker.joinable()) m_worker.join();
}

bool CurlHTTPRequest::waitUntil(std::chrono::steady_clock::time_point p_deadline) {
  std::unique_lock<std::mutex> lock(m_doneMutex);
  return m_done.wait_until(lock, p_deadline, [this] { return !running(); });
}

void CurlHTTPRequest::timeOut() {
  m_cancel.store(true, std::memory_order_relaxed);
  joinWorker();
  m_body.clear();
  m_body.shrink_to_fit();
  m_desc.body = nullptr;
  m_desc.bodySize = 0;
  m_result.releaseData();
  m_result.timedOut = true;
}

double CurlHTTPRequest::secondsRunning() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void CurlHTTPRequest::finish() {
  {
    std::lock_guard<std::mutex> lock(m_doneMutex);
    m_running.store(false, std::memory_order_release);
  }
  m_done.notify_all();
}

void CurlHTTPRequest::run() {
  CurlHTTPResult& result = m_result;
  for (const auto& [name, value] : m_desc.headers) {
    std::string problem = headerProblem(name, value);
    if (!problem.empty()) {
      result.message = problem;
      finish();
      return;
    }
  }

  CURL* easy = curl_easy_init();
  CURLU* url = curl_url();
  CURLM* multi = curl_multi_init();
  curl_slist* headers = nullptr;
  CURLcode code = CURLE_OK;
  bool ready = easy && url && multi;
  if (!ready) result.message = "cannot set up the transfer";

  if (ready) {
    // The object name: the path as given, then the query pairs, each encoded as a browser would.
    bool secure = (m_desc.port & 0xFFFF) == 443;
    std::string query;
    for (size_t i = 0; i < m_desc.query.size(); ++i) {
      if (i > 0) query += '&';
      query += HTTP::canonicalizeUrl(m_desc.query[i].first + "=" + m_desc.query[i].second);
    }
    std::string port = std::to_string(m_desc.port & 0xFFFF);
    if (curl_url_set(url, CURLUPART_SCHEME, secure ? "https" : "http", 0) != CURLUE_OK ||
        curl_url_set(url, CURLUPART_HOST, m_desc.host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url, CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url, CURLUPART_PATH, m_desc.path.c_str(), 0) != CURLUE_OK ||
        (!query.empty() && curl_url_set(url, CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK)) {
      result.message = "cannot form an address of host '" + m_desc.host + "' and path '" + m_desc.path + "'";
      ready = false;
    }
  }
  if (ready) {
    // libcurl writes the hex digits of the path's percent escapes in lower case; the address is
    // read back and parsed again whole with upper-case ones (RFC 3986), which it keeps as given.
    // Only an address that reads back the same but for that case is taken.
    char* formed = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &formed, 0) == CURLUE_OK && formed) {
      std::string address = formed;
      curl_free(formed);
      const std::string asFormed = address;
      for (size_t i = 0; i + 2 < address.size(); ++i)
        if (address[i] == '%' && std::isxdigit(static_cast<unsigned char>(address[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(address[i + 2]))) {
          address[i + 1] = char(std::toupper(static_cast<unsigned char>(address[i + 1])));
          address[i + 2] = char(std::toupper(static_cast<unsigned char>(address[i + 2])));
          i += 2;
        }
      CURLU* upper = address == asFormed ? nullptr : curl_url();
      char* reread = nullptr;
      if (upper && curl_url_set(upper, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
          curl_url_get(upper, CURLUPART_URL, &reread, 0) == CURLUE_OK && reread && address == reread) {
        curl_url_cleanup(url);
        url = upper;
        upper = nullptr;
      }
      if (reread) curl_free(reread);
      if (upper) curl_url_cleanup(upper);
    }
  }

  if (ready) {
    curl_easy_setopt(easy, CURLOPT_CURLU, url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A name lookup that hangs must not hold up a deleted request: its resolver thread is left
    // to finish on its own.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "dovrel");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_desc.caFile.empty()) {
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &addTrustedCertificates);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, m_desc.caFile.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlCallbacks::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlCallbacks::body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    bool hasAccept = false, hasContentType = false;
    for (const auto& header : m_desc.headers) {
      if (header.first == "Accept") hasAccept = true;
      if (equalsIgnoringCase(header.first.data(), header.first.size(), "Content-Type")) hasContentType = true;
    }
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // No accept type unless the caller names one ("Accept:" drops curl's own).
    if (!hasAccept) headers = curl_slist_append(headers, "Accept:");
    if (!m_body.empty() && !hasContentType) headers = curl_slist_append(headers, "Content-Type:");
    for (const auto& [name, value] : m_desc.headers) {
      // "Name;" is curl's way of sending a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headers = curl_slist_append(headers, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    if (m_desc.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      if (!m_body.empty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_body.data());
      }
      if (m_desc.method != (m_body.empty() ? "GET" : "POST"))
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_desc.method.c_str());
    }

    curl_multi_add_handle(multi, easy);
    int active = 1;
    code = CURLE_OK;
    while (active > 0) {
      if (curl_multi_perform(multi, &active) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
      if (active == 0) break;
      if (m_cancel.load(std::memory_order_relaxed)) {
        code = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      curl_multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) code = message->data.result;
    }
    curl_multi_remove_handle(multi, easy);

    if (m_tooLarge) {
      result.releaseData();
      result.message = "response larger than " + std::to_string(m_desc.maxBytes) + " bytes";
    } else if (m_headerTooLarge) {
      result.releaseData();
      result.message = "response header too large";
    } else if (m_cancel.load(std::memory_order_relaxed)) {
      result.message = "request stopped";
    } else if (result.status < 0) {
      // No status line: nothing was sent or nothing came back.
      result.releaseData();
      if (result.message.empty())
        result.message = code == CURLE_OUT_OF_MEMORY ? "response header too large" : curl_easy_strerror(code);
    } else if (code != CURLE_OK || !m_headEnded) {
      // A status line came, but the transfer did not end well (a body shorter than announced,
      // a head cut off, a broken chunk): whatever arrived is not the answer.
      result.releaseData();
      if (result.message.empty()) {
        if (!m_headEnded && code == CURLE_OUT_OF_MEMORY)
          result.message = "response header too large";  // libcurl's answer to an oversized header
        else if (code == CURLE_OK)
          result.message = "response head cut short";
        else
          result.message = curl_easy_strerror(code);
      }
    } else {
      // The body so far, zero-terminated (a lone zero byte for an empty body).
      if (!result.data) {
        result.data = static_cast<char*>(std::malloc(1));
        m_capacity = 0;
      }
      if (result.data) result.data[result.received.load(std::memory_order_relaxed)] = '\0';
    }
  }

  curl_slist_free_all(headers);
  if (multi) curl_multi_cleanup(multi);
  if (easy) curl_easy_cleanup(easy);
  if (url) curl_url_cleanup(url);
  finish();
}

}  // namespace dovrel
