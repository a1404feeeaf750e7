// Refresh of the asset library from a cached index of 20,000 assets (40 categories of 500),
// confirmed by a HEAD to a loopback server that answers with the cached date:
//   BM_RefreshCachedIndex  Library::refreshIndex (HEAD, folder scans, read and parse of the
//                          cached index, merge, prune, sort, installed states);
//   BM_CJsonParseIndex     cJSON_Parse and cJSON_Delete of the same text (the floor).
// The goal is a refresh within 3 times the floor.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/log.h"
#include "core/preferences.h"
#include "library/library.h"

namespace {

// Sets up a loopback HTTP responder and a generated index on disk once, then times two ways of
// working through that same text. The static fixture is built by whichever benchmark runs first,
// before its timed loop, and is torn down at program exit. The date below is shared state: it is
// written beside the index and sent in each reply, so the two must stay identical for the cached
// index to be accepted.
const char* const kDate = "Wed, 21 Oct 2015 07:28:00 GMT";

// Answers every request with 200 and the cached date.
struct DateServer {
  int socket = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  DateServer() {
    socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero from the value initialisation, so the kernel picks a free one and
    // parallel runs do not collide.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    ::listen(socket, 16);
    // Started last, when the socket already listens, so a client can connect as soon as the
    // constructor returns. The lambda keeps this pointer, so the object must stay where it was
    // built.
    thread = std::thread([this] {
      while (!stop) {
        int client = ::accept(socket, nullptr, nullptr);
        if (client < 0) break;
        // The request is read once and not parsed; its method and path have no effect on the
        // answer.
        char buffer[4096];
        (void)::recv(client, buffer, sizeof(buffer), 0);
        char answer[256];
        // With the 29-character date the answer is 84 bytes, well inside the buffer, and snprintf
        // returns that length without the terminator.
        int length = std::snprintf(answer, sizeof(answer), "HTTP/1.0 200 OK\r\nLast-Modified: %s\r\nContent-Length: 0\r\n\r\n", kDate);
        (void)::send(client, answer, size_t(length), 0);
        ::close(client);
      }
    });
  }
  ~DateServer() {
    // The flag goes first, then the shutdown, which on Linux wakes a thread blocked in accept. The
    // join is required because destroying a joinable std::thread terminates the program.
    stop = true;
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    thread.join();
  }
};

struct Fixture {
  std::string folder, text;
  // Constructed before the constructor body runs, so its port is known when the server address is
  // set.
  DateServer server;
  Fixture() {
    orvo::setLogConsole(nullptr, false);
    folder = (std::filesystem::temp_directory_path() / ("kv-bench-library-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder + "/library");
    std::filesystem::create_directories(folder + "/userlibrary");
    text = "{";
    char entry[512];
    for (int c = 0; c < 40; ++c) {
      std::snprintf(entry, sizeof(entry), "%s\"Category %d\": {", c ? ",\n" : "", c);
      text.append(entry);
      for (int a = 0; a < 500; ++a) {
        // The comma precedes each asset except the first of its category, since JSON allows no
        // trailing comma.
        std::snprintf(entry, sizeof(entry),
                      "%s\"Asset %d-%d\": {\"_info\": {\"name\": \"Asset %d-%d\", \"author\": \"Pellivar\", "
                      "\"link\": \"\", \"version\": 3, \"requiredClient\": 4000, \"contents\": {\"main\": "
                      "\"payload.tar.gz\"}, \"preview\": {\"small\": \"small.png\", \"large\": \"large.png\"}, "
                      "\"tags\": [\"metal\", \"rough\", \"tile\"], \"extension\": \"\", \"type\": \"material\", "
                      "\"filter\": 0, \"dependencies\": []}}",
                      a ? "," : "", c, a, c, a);
        text.append(entry);
      }
      text.append("}");
    }
    text.append("}");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // refresh reads it.
    std::ofstream(folder + "/library/index.json", std::ios::binary) << text;
    std::ofstream(folder + "/library/index_date.txt", std::ios::binary) << kDate;
    orvo::preferences().libraryLocalPath = folder + "/library";
    orvo::preferences().libraryUserPath = folder + "/userlibrary";
    orvo::Library::setupPaths(false);
    orvo::Library::setServerAddress("127.0.0.1:" + std::to_string(server.port));
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture() {
  static Fixture s_fixture;
  return s_fixture;
}

void BM_RefreshCachedIndex(benchmark::State& r_state) {
  Fixture& f = fixture();
  orvo::Library library;
  for (auto _ : r_state) {
    library.refreshIndex();
    // Without this check a refresh that took its index from elsewhere would still report a time,
    // but for different work.
    if (library.lastIndexSource() != orvo::Library::kIndexCached) r_state.SkipWithError("the cached index was not used");
  }
  r_state.SetBytesProcessed(int64_t(r_state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_RefreshCachedIndex)->Unit(benchmark::kMillisecond);

void BM_CJsonParseIndex(benchmark::State& r_state) {
  Fixture& f = fixture();
  for (auto _ : r_state) {
    cJSON* json = cJSON_Parse(f.text.c_str());
    benchmark::DoNotOptimize(json);
    cJSON_Delete(json);
  }
  r_state.SetBytesProcessed(int64_t(r_state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_CJsonParseIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
