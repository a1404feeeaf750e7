// The libcurl transport behind dovrel::HTTP: one easy handle and one std::thread per request.
// Internal to the net library; callers use net/http.h.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "net/http.h"

namespace dovrel {

// The result of a curl request; the data block belongs to the C heap.
struct CurlHTTPResult final : HTTP::Result {
  ~CurlHTTPResult() override;
  void releaseData();
};

class CurlHTTPRequest final : public HTTP::Request {
 public:
  explicit CurlHTTPRequest(const HTTP::RequestDesc& p_desc);
  // Stops the worker (cancel flag) and waits for it before anything it used is freed.
  ~CurlHTTPRequest() override;
  CurlHTTPRequest(const CurlHTTPRequest&) = delete;
  CurlHTTPRequest& operator=(const CurlHTTPRequest&) = delete;

  // Starts the worker; false (and the request finished with a message) when no thread starts.
  void start();

  // Waits for the worker when one is held. Returns at once when it has already ended.
  void joinWorker();
  // Waits at most until p_deadline for the worker to end; true when it ended.
  bool waitUntil(std::chrono::steady_clock::time_point p_deadline);
  // The time-out path: stop the worker, wait for it, drop the body copy and the data.
  void timeOut();

  bool running() const { return m_running.load(std::memory_order_acquire); }
  double secondsRunning() const;
  const HTTP::RequestDesc& desc() const { return m_desc; }
  CurlHTTPResult& result() { return m_result; }
  const CurlHTTPResult& result() const { return m_result; }

 private:
  void run();  // the worker body
  void finish();

  HTTP::RequestDesc m_desc;  // body points at m_body
  std::string m_body;
  std::chrono::steady_clock::time_point m_start;
  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_running{false};
  std::mutex m_doneMutex;
  std::condition_variable m_done;
  CurlHTTPResult m_result;
  uint64_t m_capacity = 0;  // bytes of m_result.data in use for the body (plus one for the zero)
  bool m_tooLarge = false;
  bool m_headEnded = false;  // the blank line after the last status line's headers arrived
  uint64_t m_headerBytes = 0;     // header lines received so far, every head and the trailers
  bool m_headerTooLarge = false;  // they passed their limit

  friend struct CurlCallbacks;
};

}  // namespace dovrel
