// kvtool log --info I --warn W --error E: writes through the program's logger, in that order.
#include "kvtool.h"

#include "core/log.h"

namespace {

int runLog(const kvtool::Args& p_args) {
  if (p_args.empty()) return kvtool::fail("log: give at least one of --info, --warn, --error");
  for (size_t i = 0; i < p_args.size(); i += 2) {
    if (i + 1 >= p_args.size()) return kvtool::fail("log: " + p_args[i] + " needs a message");
    const std::string& kind = p_args[i];
    const char* text = p_args[i + 1].c_str();
    if (kind == "--info") {
      orvo::logInfo("%s", text);
    } else if (kind == "--warn") {
      orvo::logWarning("%s", text);
    } else if (kind == "--error") {
      orvo::logError("%s", text);
    } else {
      return kvtool::fail("log: unknown option '" + kind + "'");
    }
  }
  return 0;
}

KVTOOL_AREA("log", "kvtool log [--info I] [--warn W] [--error E]", runLog);

}  // namespace
