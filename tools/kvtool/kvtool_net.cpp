// kvtool net: the HTTP client (the other verbs: kvtool_net_*.cpp).
//   net request --host H --port P --path /P [--method M] [--query N=V]... [--header N=V]...
//               [--body FILE] [--timeout S] [--max-bytes N] [--wait|--poll] [--delete-after S]
//               [--ca FILE] [--out FILE]
// prints "status=S reason=TEXT received=N length=L lastModified=TEXT", then the last line
// "result=done|timeout|failed|deleted secs=T"; a failed request's message goes to stderr and the
// exit code is 1 after "timeout" and "failed".
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "core/filestream.h"
#include "kvtool.h"
#include "kvtool_net.h"
#include "net/http.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time out of the measured span.
double secondsSince(Clock::time_point p_start) { return std::chrono::duration<double>(Clock::now() - p_start).count(); }

// Splits at the first '=', so a value may hold more of them: "a=b=c" gives "a" and "b=c". "=x"
// passes with an empty name. Without an '=' r_pair is left as it was.
bool splitPair(const std::string& p_text, std::pair<std::string, std::string>& r_pair) {
  size_t equals = p_text.find('=');
  if (equals == std::string::npos) return false;
  r_pair = {p_text.substr(0, equals), p_text.substr(equals + 1)};
  return true;
}

// Sizes the string from the file and reads into it in one call. A short read counts as a failure,
// and r_bytes then already has the file's length, so callers must not use it after false.
bool readWholeFile(const std::string& p_path, std::string& r_bytes) {
  orvo::FileStream file(p_path.c_str(), orvo::FILE_MODE_READ, orvo::FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) return false;
  r_bytes.assign(size_t(file.size()), '\0');
  return file.read(r_bytes.data(), int64_t(r_bytes.size())) == int64_t(r_bytes.size());
}

// Parses the options into one request description, sends it, then either blocks for the result or
// polls for it. Wrong options return through fail before anything is sent.
int runRequest(const kvtool::Args& p_args) {
  dovrel::HTTP::RequestDesc desc;
  // -1 marks a port not given. The --port branch takes only 1 to 65535, so the check after the
  // loop can tell the two apart by the sign.
  desc.port = -1;
  std::string bodyFile, outFile;
  std::string mode = "wait";
  // Negative means no deletion; the option itself refuses negative times, so 0 stays usable as
  // "delete at the first poll without a result".
  double deleteAfter = -1;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& name = p_args[i];
    if (name == "--wait" || name == "--poll") {
      // Drops the two dashes, leaving "wait" or "poll"; when both are given the later one wins.
      mode = name.substr(2);
      continue;
    }
    if (i + 1 >= p_args.size()) return kvtool::fail("net request: " + name + " needs a value");
    // Steps over the value here, so the loop's own increment lands on the next option name.
    const std::string& value = p_args[++i];
    long long number = 0;
    double seconds = 0;
    std::pair<std::string, std::string> pair;
    if (name == "--host") {
      desc.host = value;
    } else if (name == "--port") {
      if (!kvtool::parseInt(value, number) || number < 1 || number > 65535) return kvtool::fail("net request: bad port '" + value + "'");
      desc.port = int32_t(number);
    } else if (name == "--path") {
      desc.path = value;
    } else if (name == "--method") {
      desc.method = value;
    } else if (name == "--query" || name == "--header") {
      // Repeated --query and --header options add up in the order given, while a repeated single
      // option such as --host overwrites the earlier value.
      if (!splitPair(value, pair)) return kvtool::fail("net request: " + name + " takes NAME=VALUE, not '" + value + "'");
      (name == "--query" ? desc.query : desc.headers).push_back(pair);
    } else if (name == "--body") {
      bodyFile = value;
    } else if (name == "--timeout") {
      // -1 is let through to the request unchanged; the upper bound of 86400 seconds is one day.
      if (!kvtool::parseInt(value, number) || number < -1 || number > 86400) return kvtool::fail("net request: bad timeout '" + value + "'");
      desc.timeout = int32_t(number);
    } else if (name == "--max-bytes") {
      if (!kvtool::parseInt(value, number) || number < 0) return kvtool::fail("net request: bad byte count '" + value + "'");
      desc.maxBytes = uint64_t(number);
    } else if (name == "--delete-after") {
      if (!kvtool::parseDouble(value, seconds) || seconds < 0) return kvtool::fail("net request: bad time '" + value + "'");
      deleteAfter = seconds;
    } else if (name == "--ca") {
      desc.caFile = value;
    } else if (name == "--out") {
      outFile = value;
    } else {
      return kvtool::fail("net request: unknown option '" + name + "'");
    }
  }
  // The empty test on the path comes before path[0] is looked at.
  if (desc.host.empty() || desc.port < 0 || desc.path.empty() || desc.path[0] != '/')
    return kvtool::fail("net request: use 'net request --host H --port P --path /P ...'");
  // desc.body points into this string. It is declared outside the block and before the request, so
  // it is destroyed only after the request is gone.
  std::string body;
  if (!bodyFile.empty()) {
    if (!readWholeFile(bodyFile, body)) return kvtool::fail("net request: cannot read '" + bodyFile + "'");
    desc.body = body.data();
    desc.bodySize = body.size();
  }

  Clock::time_point start = Clock::now();
  std::unique_ptr<dovrel::HTTP::Request> request = dovrel::HTTP::send(desc);
  dovrel::HTTP::Result* result = nullptr;
  // A deletion time forces polling even with --wait, because waitResult would block past the
  // moment to delete.
  if (mode == "poll" || deleteAfter >= 0) {
    // Once per frame at 60 Hz, as the program polls.
    while (!(result = dovrel::HTTP::pollResult(request.get()))) {
      // Tested only after a poll came back empty, so a result that is already there wins over the
      // deletion.
      if (deleteAfter >= 0 && secondsSince(start) >= deleteAfter) {
        // The request is destroyed before the time is printed, so secs includes what the
        // destruction itself took.
        request.reset();
        std::printf("result=deleted secs=%.2f\n", secondsSince(start));
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
  } else {
    result = dovrel::HTTP::waitResult(request.get());
  }
  double secs = secondsSince(start);
  std::printf("status=%d reason=%s received=%llu length=%llu lastModified=%s\n", result->status, result->statusText.c_str(),
              static_cast<unsigned long long>(result->received.load()),
              static_cast<unsigned long long>(result->contentLength.load()), result->lastModified.c_str());
  // Data is written whatever the status is, so the body of a 404 or the part received before a
  // timeout lands in the file too. A failed write returns before the verdict line.
  if (!outFile.empty() && result->data && !kvtool::writeOutput(outFile, result->data, size_t(result->received.load())))
    return kvtool::fail("net request: cannot write '" + outFile + "'");
  // The timeout is tested first, so a timed-out request with a negative status reads "timeout" and
  // not "failed". A 404 that brought data is "done".
  const char* verdict = result->timedOut ? "timeout" : (result->status < 0 || !result->data) ? "failed" : "done";
  if (!result->message.empty()) std::fprintf(stderr, "kvtool: net request: %s\n", result->message.c_str());
  std::printf("result=%s secs=%.2f\n", verdict, secs);
  // A request that failed or timed out fails the run; a response of any status is an answer.
  return result->timedOut || result->status < 0 || !result->data ? 1 : 0;
}

// Hands the arguments on with the verb still at index 0, which is why the verbs start reading
// their options at index 1 or later.
int runNet(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("net: use 'net request|serve|news ...'");
  if (p_args[0] == "request") return runRequest(p_args);
  if (p_args[0] == "serve") return kvtool_net::runServe(p_args);
  if (p_args[0] == "news") return kvtool_net::runNews(p_args);
  return kvtool::fail("net: unknown verb '" + p_args[0] + "'");
}

KVTOOL_AREA("net",
            "kvtool net request --host H --port P --path /P [--method M] [--query N=V]... [--header N=V]...\n"
            "                   [--body FILE] [--timeout S] [--max-bytes N] [--wait|--poll] [--delete-after S]\n"
            "                   [--ca FILE] [--out FILE]\n"
            "kvtool net serve DIR [--port P] [--seconds S]\n"
            "kvtool net news [--pref NAME=VALUE]... [--seconds S] [--click]",
            runNet);

}  // namespace
