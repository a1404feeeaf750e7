#include "net/httpserver.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/log.h"
#include "core/servedfile.h"

namespace orvo {

namespace {

struct ServerState {
  std::mutex mutex;
  std::unique_ptr<httplib::Server> server;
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
  // of the name, and readServedFile decodes the rest exactly once.
  std::string path = p_request.target.substr(0, p_request.target.find('?'));
  bool head = p_request.method == "HEAD";
  uint64_t size = 0;
  void* contents = nullptr;
  if (path.empty() || path[0] != '/' || !readServedFile(path.c_str(), size, head ? nullptr : &contents)) {
    r_response.status = 404;
    return;
  }
  r_response.status = 200;
  if (head) {
    r_response.set_header("Content-Type", contentTypeOf(path));
    r_response.set_header("Content-Length", std::to_string(size));
  } else {
    r_response.set_content(static_cast<const char*>(contents), size_t(size), contentTypeOf(path));
    std::free(contents);
  }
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

  auto server = std::make_unique<httplib::Server>();
  // One request at a time, every connection closed after its answer, a slow client given up.
  server->new_task_queue = [] { return new httplib::ThreadPool(1); };
  server->set_keep_alive_max_count(1);
  server->set_read_timeout(5, 0);
  server->set_write_timeout(5, 0);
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
  s.server->stop();
  s.thread.join();
  s.server.reset();
  s.port.store(0);
}

}  // namespace orvo
