// The file server's start rules, seen through the HTTP client: the first folder stays, a busy
// port fails and a later start tries again; a stop does not wait for idle clients.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "net/http.h"
#include "net/httpserver.h"
#include "testutil/tempdir.h"

namespace {

std::string fetch(int p_port, const std::string& p_path) {
  dovrel::HTTP::RequestDesc desc;
  desc.host = "127.0.0.1";
  desc.port = p_port;
  desc.path = p_path;
  desc.timeout = 10;
  auto request = dovrel::HTTP::send(desc);
  dovrel::HTTP::Result* result = dovrel::HTTP::waitResult(request.get());
  if (!result || !result->data) return "no answer";
  return std::to_string(result->status) + " " + std::string(result->data, result->received.load());
}

void writeFile(const std::string& p_path, const std::string& p_text) { std::ofstream(p_path) << p_text; }

TEST(HttpServer, FirstFolderStaysAndABusyPortCanBeRetried) {
  kvtest::TempDir first, second;
  writeFile(first.file("page.txt"), "first");
  writeFile(second.file("page.txt"), "second");

  ASSERT_TRUE(orvo::startHttpServer(first.path().c_str(), 0));
  int port = orvo::httpServerPort();
  ASSERT_GT(port, 0);
  EXPECT_TRUE(orvo::startHttpServer(second.path().c_str(), 0)) << "a running server answers true";
  EXPECT_EQ(orvo::httpServerPort(), port);
  EXPECT_EQ(fetch(port, "/page.txt"), "200 first");
  orvo::stopHttpServer();
  EXPECT_EQ(orvo::httpServerPort(), 0);

  // A port someone else holds: the start fails, and a later call on a free port serves.
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  EXPECT_FALSE(orvo::startHttpServer(second.path().c_str(), ntohs(address.sin_port)));
  EXPECT_EQ(orvo::httpServerPort(), 0);
  ::close(holder);
  ASSERT_TRUE(orvo::startHttpServer(second.path().c_str(), ntohs(address.sin_port)));
  EXPECT_EQ(fetch(orvo::httpServerPort(), "/page.txt"), "200 second");
  orvo::stopHttpServer();
}

TEST(HttpServer, StopEndsConnectionsStillWaitingForTheirHead) {
  kvtest::TempDir folder;
  writeFile(folder.file("page.txt"), "page");
  ASSERT_TRUE(orvo::startHttpServer(folder.path().c_str(), 0));
  // Two clients that connect and send nothing: the stop must not wait out their deadline.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(orvo::httpServerPort()));
  int idle[2];
  for (int& client : idle) {
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  }
  EXPECT_EQ(fetch(orvo::httpServerPort(), "/page.txt"), "200 page");
  const auto start = std::chrono::steady_clock::now();
  orvo::stopHttpServer();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (int client : idle) ::close(client);
}

}  // namespace
