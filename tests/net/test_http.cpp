// The HTTP client's own rules without a server: address encoding, null requests, time limits
// and deletion against a port that accepts and never answers, and the message handler.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/http.h"
#include "net/printmessage.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test cannot shift the
// limits checked.
double secondsSince(Clock::time_point p_start) { return std::chrono::duration<double>(Clock::now() - p_start).count(); }

// A listening socket on 127.0.0.1 that never accepts: connections complete (the kernel's
// backlog) and then nothing is ever answered.
class SilentPort {
 public:
  // The port is left 0 for bind, which makes the kernel pick a free one; getsockname then reads it
  // back. If any of the three calls fails, m_port stays 0, which the tests that depend on a
  // stalled connection assert against first.
  SilentPort() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_socket, 8) == 0 &&
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_port = ntohs(address.sin_port);
  }
  ~SilentPort() { ::close(m_socket); }
  int port() const { return m_port; }

 private:
  int m_socket = -1;
  int m_port = 0;
};

// The timeout is in seconds: the test passing 1 expects its result after about one second, while 0
// and -1 are expected to mean no limit.
dovrel::HTTP::RequestDesc silentRequest(int p_port, int p_timeout) {
  dovrel::HTTP::RequestDesc desc;
  desc.host = "127.0.0.1";
  desc.port = p_port;
  desc.path = "/x";
  desc.timeout = p_timeout;
  return desc;
}

TEST(HttpClient, CanonicalizeUrlEscapesWhatABrowserWould) {
  // 2084 characters is the longest result accepted. The 700 spaces pass as input but become 2100
  // characters, three for each "%20", and so give an empty string. Bytes above 0x7F are escaped
  // one by one, which turns the two bytes of one accented letter into two escapes.
  struct Case {
    // A std::string rather than a char pointer, so that the last case keeps its embedded null and
    // its length of 3.
    std::string text, expected;
  } cases[] = {
      {"v=3", "v=3"},
      {"q=a b", "q=a%20b"},
      {"q=\"<x>\"|^`{}\\", "q=%22%3Cx%3E%22%7C%5E%60%7B%7D%5C"},
      {"p=a%20b&c=d/e?f#g", "p=a%20b&c=d/e?f#g"},  // escapes and reserved characters stay
      {"n=\xC3\xA9\t\x7F", "n=%C3%A9%09%7F"},
      {"", ""},
      {std::string(2084, 'a'), std::string(2084, 'a')},
      {std::string(2085, 'a'), ""},  // longer than the canonical buffer
      {std::string(700, ' '), ""},   // grows past it when escaped
      {std::string("a\0b", 3), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dovrel::HTTP::canonicalizeUrl(c.text), c.expected) << c.text.substr(0, 40);
}

TEST(HttpClient, NoRequestGivesNothing) {
  EXPECT_EQ(dovrel::HTTP::pollResult(nullptr), nullptr);
  EXPECT_EQ(dovrel::HTTP::waitResult(nullptr), nullptr);
  EXPECT_EQ(dovrel::HTTP::progress(nullptr), std::make_pair(uint64_t(0), uint64_t(0)));
}

TEST(HttpClient, NoTimeLimitNeverTimesOutAndDeletingStopsTheWorker) {
  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  for (int limit : {0, -1}) {
    auto request = dovrel::HTTP::send(silentRequest(silent.port(), limit));
    Clock::time_point start = Clock::now();
    // Polls for longer than the one second after which the timeout test expects a result, so a
    // limit of 0 or -1 wrongly taken as a short one would show up here.
    while (secondsSince(start) < 1.5) {
      EXPECT_EQ(dovrel::HTTP::pollResult(request.get()), nullptr) << limit;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Restarted so that only the deletion is timed, not the polling before it.
    start = Clock::now();
    // The worker is still waiting for an answer that never comes, so deletion has to interrupt it
    // rather than wait for it to finish.
    request.reset();
    EXPECT_LT(secondsSince(start), 1.5) << "deleting a stalled request with limit " << limit;
  }
}

TEST(HttpClient, TimedOutResultIsEmptyAndStaysTheSame) {
  // Declared before the request, so it is destroyed after it and the port stays open for the
  // request's whole life.
  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  auto request = dovrel::HTTP::send(silentRequest(silent.port(), 1));
  Clock::time_point start = Clock::now();
  dovrel::HTTP::Result* result = dovrel::HTTP::waitResult(request.get());
  ASSERT_NE(result, nullptr);
  // The clock starts after send returns, when the worker's second may already be running, so
  // slightly less than 1.0 is accepted.
  EXPECT_GE(secondsSince(start), 0.9);
  EXPECT_LT(secondsSince(start), 3.0);
  EXPECT_TRUE(result->timedOut);
  EXPECT_EQ(result->status, -1);
  EXPECT_EQ(result->data, nullptr);
  EXPECT_EQ(result->received.load(), 0u);
  // Compares pointers: neither polling nor waiting uses the result up, and both keep returning the
  // same object.
  EXPECT_EQ(dovrel::HTTP::pollResult(request.get()), result);
  EXPECT_EQ(dovrel::HTTP::waitResult(request.get()), result);
}

TEST(HttpClient, RefusedHeaderEndsTheRequestBeforeConnecting) {
  SilentPort silent;
  auto desc = silentRequest(silent.port(), 5);
  desc.addHeader("X-Fine", "yes");
  // The line break would end this header and start a second one, "Injected: 1", if the value were
  // sent as it is.
  desc.addHeader("X-Evil", "a\r\nInjected: 1");
  auto request = dovrel::HTTP::send(desc);
  dovrel::HTTP::Result* result = dovrel::HTTP::waitResult(request.get());
  ASSERT_NE(result, nullptr);
  // With a limit of 5 seconds on a silent port, this tells a refusal of the header from a request
  // that merely ran out of time.
  EXPECT_FALSE(result->timedOut);
  EXPECT_EQ(result->status, -1);
  EXPECT_EQ(result->data, nullptr);
  EXPECT_NE(result->message.find("X-Evil"), std::string::npos) << result->message;
}

// The handler lambda captures nothing, so it passes the text out through this global, as a copy
// that stays valid after the call.
std::string g_lastMessage;

TEST(HttpClient, MessagesReachTheHandlerWholeOrNowhere) {
  dovrel::messageHandler = nullptr;
  dovrel::printMessage("dropped %d", 1);  // no handler: nothing happens
  dovrel::messageHandler = [](const char* p_text) { g_lastMessage = p_text; };
  dovrel::printMessage("cannot write file '%s'", "/x/y.jpg");
  EXPECT_EQ(g_lastMessage, "cannot write file '/x/y.jpg'");
  // With the angle brackets the message is 5002 characters, so formatting into a smaller fixed
  // buffer would cut it and lose the closing bracket.
  std::string longText(5000, 'q');
  dovrel::printMessage("<%s>", longText.c_str());
  EXPECT_EQ(g_lastMessage, "<" + longText + ">");
  // The handler is global, so it is cleared to keep later tests in the same process from writing
  // to g_lastMessage.
  dovrel::messageHandler = nullptr;
}

}  // namespace
