// kvtool net serve DIR [--port P] [--seconds S]: the local file server on 127.0.0.1:P (default
// 8080; 0 picks a free port) for S seconds (default 30). Prints "listening=127.0.0.1:P" once
// listening and "served=N" at the end; a port that cannot be bound exits 1.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "kvtool.h"
#include "kvtool_net.h"
#include "net/httpserver.h"

namespace kvtool_net {

int runServe(const kvtool::Args& p_args) {
  if (p_args.size() < 2) return kvtool::fail("net serve: use 'net serve DIR [--port P] [--seconds S]'");
  const std::string& folder = p_args[1];
  long long port = orvo::kHttpServerPort;
  double seconds = 30;
  for (size_t i = 2; i < p_args.size(); i += 2) {
    if (i + 1 >= p_args.size()) return kvtool::fail("net serve: " + p_args[i] + " needs a value");
    const std::string& value = p_args[i + 1];
    if (p_args[i] == "--port") {
      if (!kvtool::parseInt(value, port) || port < 0 || port > 65535) return kvtool::fail("net serve: bad port '" + value + "'");
    } else if (p_args[i] == "--seconds") {
      if (!kvtool::parseDouble(value, seconds) || seconds < 0) return kvtool::fail("net serve: bad time '" + value + "'");
    } else {
      return kvtool::fail("net serve: unknown option '" + p_args[i] + "'");
    }
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kvtool::fail("net serve: '" + folder + "' is not a folder");
  if (!orvo::startHttpServer(folder.c_str(), int(port))) return 1;  // the reason is logged
  std::printf("listening=127.0.0.1:%d\n", orvo::httpServerPort());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  orvo::stopHttpServer();
  std::printf("served=%llu\n", static_cast<unsigned long long>(orvo::httpRequestsServed()));
  return 0;
}

}  // namespace kvtool_net
