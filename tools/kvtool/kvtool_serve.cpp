// kvtool serve-read ROOT PATH: what the local HTTP server would send for PATH, written to
// standard output.
#include <cstdio>
#include <cstdlib>

#include "core/servedfile.h"
#include "kvtool.h"

namespace {

int runServeRead(const kvtool::Args& p_args) {
  if (p_args.size() != 2) return kvtool::fail("serve-read: use 'serve-read ROOT PATH'");
  orvo::setServedRootFolder((p_args[0] + "/").c_str());
  uint64_t size = 0;
  void* contents = nullptr;
  if (!orvo::readServedFile(p_args[1].c_str(), size, &contents)) {
    return kvtool::fail("serve-read: '" + p_args[1] + "' is not served (no such file inside the root, or refused)");
  }
  bool ok = std::fwrite(contents, 1, size, stdout) == size && std::fflush(stdout) == 0;
  std::free(contents);
  return ok ? 0 : kvtool::fail("serve-read: cannot write to standard output");
}

KVTOOL_AREA("serve-read", "kvtool serve-read ROOT PATH", runServeRead);

}  // namespace
