// The file server's start rules, seen through the HTTP client: the first folder stays, a busy
// port fails and a later start tries again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
