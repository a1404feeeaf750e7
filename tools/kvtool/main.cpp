// kvtool entry point: dispatches to the area handlers that registered themselves.
#include "kvtool.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buildinfo.h"
#include "core/datafolder.h"
#include "core/safefilewriter.h"

namespace kvtool {

namespace {
std::vector<Area>& areas() {
  static std::vector<Area> s_areas;
  return s_areas;
}

void printUsage(FILE* p_out) {
  std::fprintf(p_out, "usage: kvtool <area> <verb> [args...]\n");
  std::fprintf(p_out, "       kvtool version\n");
  for (const Area& area : areas()) std::fprintf(p_out, "%s\n", area.usage);
}
}  // namespace

bool registerArea(const Area& p_area) {
  areas().push_back(p_area);
  return true;
}

bool writeOutput(const std::string& p_path, const void* p_data, size_t p_size) {
  return orvo::writeFileSafely(p_path.c_str(), p_data, int64_t(p_size));
}

int fail(const std::string& p_message) {
  std::fprintf(stderr, "kvtool: %s\n", p_message.c_str());
  return 1;
}

bool parseInt(const std::string& p_text, long long& r_value) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p_text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  r_value = v;
  return true;
}

bool parseDouble(const std::string& p_text, double& r_value) {
  if (p_text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(p_text.c_str(), &end);
  if (errno == ERANGE || *end != '\0') return false;
  r_value = v;
  return true;
}

bool option(const Args& p_args, const std::string& p_name, std::string& r_value) {
  for (size_t i = 0; i + 1 < p_args.size(); ++i) {
    if (p_args[i] == p_name) {
      r_value = p_args[i + 1];
      return true;
    }
  }
  return false;
}

}  // namespace kvtool

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  // A file-size limit makes a write fail (and a save report it) instead of killing the tool.
  orvo::ignoreFileSizeSignal();
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    kvtool::printUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 1 : 0;
  }
  if (std::strcmp(argv[1], "version") == 0 || std::strcmp(argv[1], "--version") == 0) {
    std::printf("kvtool %s (%s, %s, %s)\n", KV_VERSION_STRING, KV_GIT_COMMIT, KV_BUILD_TYPE, KV_COMPILER);
    return 0;
  }
  // Found once, before any verb opens a data file.
  orvo::dataFolder();
  for (const kvtool::Area& area : kvtool::areas()) {
    if (std::strcmp(area.name, argv[1]) == 0) {
      kvtool::Args args(argv + 2, argv + argc);
      return area.run(args);
    }
  }
  kvtool::printUsage(stderr);
  return kvtool::fail(std::string("unknown area '") + argv[1] + "'");
}
