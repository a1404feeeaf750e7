#include "net/httpserver.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/filestream.h"
#include "core/log.h"
#include "core/servedfile.h"

namespace orvo {

namespace {

using Clock = std::chrono::steady_clock;

// The whole request head must arrive within this time from the connection's accept, however
// slowly its bytes drip in; a write may wait this long for the client to take data.
constexpr auto kHeadTime = std::chrono::seconds(5);
constexpr int kWriteWaitMs = 5000;
// Connections served at once, each on a thread of its own; one more is closed at once.
constexpr int kMaxConnections = 32;
// Files up to this size are answered from memory, larger ones read piece by piece as sent.
constexpr uint64_t kInMemoryMaxBytes = uint64_t(8) << 20;
constexpr size_t kStreamPieceBytes = size_t(256) << 10;
// GET and HEAD carry no body: anything larger than this is refused unread (413).
constexpr size_t kMaxRequestBody = size_t(64) << 10;
// All a connection may send: a request head (whose lines the parser keeps, each at most 8 KiB)
// and a body up to the limit above. A client that sends more is cut off, so header lines sent
// without end cannot grow the program until its head deadline.
constexpr uint64_t kMaxRequestBytes = (uint64_t(192) << 10) + kMaxRequestBody;

// Set on a connection's thread before it is served: when it was accepted, or that it is one
// too many and is to be closed unserved.
thread_local Clock::time_point t_acceptedAt;
thread_local bool t_refused = false;

// waits for the descriptor to become ready for p_events; false on time-out or error.
bool waitReady(int p_socket, short p_events, int p_timeoutMs) {
  pollfd entry{p_socket, p_events, 0};
  for (;;) {
    const int n = ::poll(&entry, 1, std::max(p_timeoutMs, 0));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (entry.revents & (p_events | POLLHUP | POLLERR)) != 0;
  }
}

// The connection as the request parser reads it: buffered reads that all end at one deadline
// (so a client cannot keep the connection by sending a byte now and then) and that stop after
// kMaxRequestBytes, and writes that give up when the client takes nothing for a while.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int p_socket, Clock::time_point p_deadline) : m_socket(p_socket), m_deadline(p_deadline) {}

  bool is_readable() const override { return m_begin < m_end || waitReady(m_socket, POLLIN, msLeft()); }
  bool is_writable() const override { return waitReady(m_socket, POLLOUT, kWriteWaitMs); }

  ssize_t read(char* p_out, size_t p_size) override {
    if (m_begin == m_end) {
      if (m_received >= kMaxRequestBytes || !waitReady(m_socket, POLLIN, msLeft())) return -1;
      ssize_t n;
      do {
        n = ::recv(m_socket, m_buffer, size_t(std::min<uint64_t>(sizeof(m_buffer), kMaxRequestBytes - m_received)), 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      m_received += uint64_t(n);
      m_begin = 0;
      m_end = size_t(n);
    }
    const size_t count = std::min(p_size, m_end - m_begin);
    std::memcpy(p_out, m_buffer + m_begin, count);
    m_begin += count;
    return ssize_t(count);
  }

  ssize_t write(const char* p_data, size_t p_size) override {
    if (!waitReady(m_socket, POLLOUT, kWriteWaitMs)) return -1;
    ssize_t n;
    do {
      n = ::send(m_socket, p_data, p_size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& r_ip, int& r_port) const override { address(true, r_ip, r_port); }
  void get_local_ip_and_port(std::string& r_ip, int& r_port) const override { address(false, r_ip, r_port); }
  socket_t socket() const override { return m_socket; }

 private:
  int msLeft() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<int64_t>(left, 60000));
  }

  void address(bool p_peer, std::string& r_ip, int& r_port) const {
    sockaddr_in where{};
    socklen_t length = sizeof(where);
    r_ip.clear();
    r_port = 0;
    const int got = p_peer ? ::getpeername(m_socket, reinterpret_cast<sockaddr*>(&where), &length)
                           : ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&where), &length);
    if (got != 0 || where.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &where.sin_addr, text, sizeof(text))) r_ip = text;
    r_port = ntohs(where.sin_port);
  }

  int m_socket;
  Clock::time_point m_deadline;
  char m_buffer[4096];
  size_t m_begin = 0;
  size_t m_end = 0;
  uint64_t m_received = 0;  // bytes taken from the connection so far
};

// The server: every connection answers one request through a DeadlineStream and is closed.
class LoopbackServer : public httplib::Server {
 public:
  // Ends every connection in progress now (their reads and writes fail at once) and any that
  // is accepted later; then stops the listener.
  void stopAll() {
    {
      std::lock_guard<std::mutex> lock(m_socketsMutex);
      m_stopping = true;
      for (int socket : m_sockets) ::shutdown(socket, SHUT_RDWR);
    }
    stop();
  }

 private:
  bool process_and_close_socket(socket_t p_socket) override {
    bool served = false;
    bool registered = false;
    if (!t_refused) {
      std::lock_guard<std::mutex> lock(m_socketsMutex);
      registered = !m_stopping && m_sockets.insert(p_socket).second;
    }
    if (registered) {
      DeadlineStream stream(p_socket, t_acceptedAt + kHeadTime);
      bool closed = false;
      served = process_request(stream, true, closed, nullptr);
      std::lock_guard<std::mutex> lock(m_socketsMutex);
      m_sockets.erase(p_socket);
    }
    ::shutdown(p_socket, SHUT_RDWR);
    ::close(p_socket);
    return served;
  }

  std::mutex m_socketsMutex;
  std::set<int> m_sockets;  // connections being served
  bool m_stopping = false;
};

// A thread for each accepted connection, at most kMaxConnections at once: an idle or slow
// client holds only its own thread, and only until its head deadline. The listener destroys
// the queue after shutdown(), so the threads share their counter through a pointer of their own.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> p_serve) override {
    const Clock::time_point accepted = Clock::now();
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      if (m_shared->active < kMaxConnections) {
        ++m_shared->active;
        try {
          std::thread([shared = m_shared, serve = std::move(p_serve), accepted] {
            t_acceptedAt = accepted;
            serve();
            std::lock_guard<std::mutex> done(shared->mutex);
            --shared->active;
            shared->changed.notify_all();
          }).detach();
          return;
        } catch (const std::exception&) {
          --m_shared->active;
        }
      }
    }
    // One too many (or no thread to be had): closed unserved, here on the listener's thread.
    t_refused = true;
    p_serve();
    t_refused = false;
  }

  void shutdown() override {
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->changed.wait(lock, [this] { return m_shared->active == 0; });
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int active = 0;
  };
  std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

struct ServerState {
  // A server still running when the process ends through exit() (the preview's, which is never
  // stopped) is stopped here: a joinable thread left to its destructor would end the process.
  ~ServerState() {
    if (!thread.joinable()) return;
    server->stopAll();
    thread.join();
  }

  std::mutex mutex;
  std::unique_ptr<LoopbackServer> server;
  std::thread thread;
  std::atomic<int> port{0};
  std::atomic<uint64_t> served{0};
  std::atomic<bool> listenEnded{false};
};

ServerState& state() {
  static ServerState s_state;
  return s_state;
}

struct ContentType {
  const char* extension;
  const char* type;
};

constexpr ContentType kContentTypes[] = {
    {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
    {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
    {"txt", "text/plain"},       {"xml", "application/xml"},   {"svg", "image/svg+xml"},
    {"png", "image/png"},        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},        {"webp", "image/webp"},       {"ico", "image/x-icon"},
    {"wasm", "application/wasm"}, {"gltf", "model/gltf+json"}, {"glb", "model/gltf-binary"},
    {"bin", "application/octet-stream"},
};

std::string lowerCase(std::string p_text) {
  for (char& c : p_text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return p_text;
}

const char* contentTypeOf(const std::string& p_path) {
  size_t slash = p_path.rfind('/');
  size_t dot = p_path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
  std::string extension = lowerCase(p_path.substr(dot + 1));
  for (const ContentType& entry : kContentTypes)
    if (extension == entry.extension) return entry.type;
  return "application/octet-stream";
}

// Whether the Host header names this server (absent is accepted: HTTP/1.0 clients may omit it).
bool hostIsOurs(const httplib::Request& p_request, int p_port) {
  size_t count = p_request.get_header_value_count("Host");
  if (count == 0) return true;
  if (count > 1) return false;
  std::string host = lowerCase(p_request.get_header_value("Host"));
  std::string port = std::to_string(p_port);
  return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

enum class RangePlan { Whole, Ranges, Unsatisfiable };

// Turns the requested ranges into explicit first-last pairs inside a file of p_size bytes
// (suffix and open ranges resolved, ends cut to the file, ranges past the end dropped). A
// request whose ranges add up to more than the file (overlapping or repeated: an answer many
// times the file's size) gets the whole file instead; one with no range inside it, 416.
RangePlan planRanges(httplib::Ranges& r_ranges, uint64_t p_size) {
  if (r_ranges.empty()) return RangePlan::Whole;
  httplib::Ranges served;
  uint64_t total = 0;
  const int64_t size = int64_t(p_size);
  for (const httplib::Range& range : r_ranges) {
    int64_t first = range.first, last = range.second;
    if (first < 0 && last < 0) continue;
    if (first < 0) {
      // The last N bytes.
      if (last == 0) continue;
      first = std::max<int64_t>(0, size - last);
      last = size - 1;
    } else if (last < 0 || last >= size) {
      last = size - 1;
    }
    if (first >= size || first > last) continue;
    total += uint64_t(last - first + 1);
    if (total > p_size) return RangePlan::Whole;
    served.emplace_back(first, last);
  }
  if (served.empty()) return RangePlan::Unsatisfiable;
  r_ranges = std::move(served);
  return RangePlan::Ranges;
}

void answer(const httplib::Request& p_request, httplib::Response& r_response) {
  ServerState& s = state();
  s.served.fetch_add(1);
  r_response.set_header("X-Content-Type-Options", "nosniff");
  if (!hostIsOurs(p_request, s.port.load())) {
    r_response.status = 421;
    return;
  }
  if (p_request.method != "GET" && p_request.method != "HEAD") {
    r_response.status = 501;
    return;
  }
  // The path as it came, query cut off before anything is decoded: an encoded "%3F" stays part
  // of the name, and openServedFile decodes the rest exactly once.
  std::string path = p_request.target.substr(0, p_request.target.find('?'));
  auto file = std::make_shared<FileStream>();
  if (path.empty() || path[0] != '/' || !openServedFile(path.c_str(), *file)) {
    r_response.status = 404;
    return;
  }
  const uint64_t size = uint64_t(std::max<int64_t>(file->size(), 0));
  const char* type = contentTypeOf(path);
  // The parsed ranges are replaced by what is served: the library cuts the body (and builds
  // the parts of several ranges) from the request's list, and must only see ranges that lie
  // inside the file. (The request is the library's own object, handed to us as const.)
  httplib::Ranges& ranges = const_cast<httplib::Request&>(p_request).ranges;
  const bool head = p_request.method == "HEAD";
  const RangePlan plan = head ? RangePlan::Whole : planRanges(ranges, size);
  if (plan == RangePlan::Unsatisfiable) {
    ranges.clear();
    r_response.status = 416;
    r_response.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  if (plan == RangePlan::Whole) ranges.clear();
  r_response.status = ranges.empty() ? 200 : 206;
  if (head) {
    r_response.set_header("Content-Type", type);
    r_response.set_header("Content-Length", std::to_string(size));
    return;
  }
  if (size <= kInMemoryMaxBytes) {
    std::string body(size_t(size), '\0');
    if (size > 0 && file->read(body.data(), int64_t(size)) != int64_t(size)) {
      ranges.clear();
      r_response.status = 404;
      return;
    }
    r_response.body = std::move(body);
    r_response.set_header("Content-Type", type);
    return;
  }
  // A large file goes out piece by piece, read as the client takes it.
  r_response.set_content_provider(size_t(size), type, [file](size_t p_offset, size_t p_length, httplib::DataSink& r_sink) {
    std::string piece(std::min(p_length, kStreamPieceBytes), '\0');
    const int64_t n = file->readAt(int64_t(p_offset), piece.data(), int64_t(piece.size()));
    return n > 0 && r_sink.write(piece.data(), size_t(n));
  });
}

}  // namespace

bool startHttpServer(const char* p_folder, int p_port) {
  ServerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.thread.joinable()) return true;
  if (!p_folder || !*p_folder || p_port < 0 || p_port > 65535) {
    logError("cannot start the local HTTP server: no folder or a bad port");
    return false;
  }

  auto server = std::make_unique<LoopbackServer>();
  // A thread per connection, every connection closed after its answer; the head's deadline
  // and the write time-out are the connection's own (DeadlineStream).
  server->new_task_queue = [] { return new ConnectionThreads(); };
  server->set_keep_alive_max_count(1);
  server->set_payload_max_length(kMaxRequestBody);
  // SO_REUSEADDR only: with SO_REUSEPORT another process could bind the same port beside us.
  server->set_socket_options([](socket_t p_socket) {
    int yes = 1;
    ::setsockopt(p_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  server->set_pre_routing_handler([](const httplib::Request& p_request, httplib::Response& r_response) {
    answer(p_request, r_response);
    return httplib::Server::HandlerResponse::Handled;
  });

  int port = p_port;
  bool bound = p_port == 0 ? (port = server->bind_to_any_port("127.0.0.1")) > 0 : server->bind_to_port("127.0.0.1", p_port);
  if (!bound) {
    logError("cannot listen on 127.0.0.1:%d", p_port);
    return false;
  }
  std::string root = std::string(p_folder) + "/";
  setServedRootFolder(root.c_str());
  s.port.store(port);
  s.server = std::move(server);
  httplib::Server* running = s.server.get();
  s.listenEnded.store(false);
  try {
    s.thread = std::thread([running, &s] {
      running->listen_after_bind();
      s.listenEnded.store(true);
    });
  } catch (const std::exception&) {
    logError("cannot start the local HTTP server's thread");
    s.server.reset();
    s.port.store(0);
    return false;
  }
  // Until the loop runs, a stop would be lost; the socket is bound already, so this is brief.
  while (!running->is_running() && !s.listenEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

int httpServerPort() { return state().port.load(); }

uint64_t httpRequestsServed() { return state().served.load(); }

void stopHttpServer() {
  ServerState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.thread.joinable()) return;
  s.server->stopAll();
  s.thread.join();
  s.server.reset();
  s.port.store(0);
}

}  // namespace orvo
