// Runs a program of the build (normally kvtool) with an argument list, no shell, and
// captures its standard output, standard error and exit code.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testutil/tempdir.h"

namespace kvtest {

struct ToolResult {
  int exitCode = -1;
  std::string out;
  std::string err;

  // The last line of standard output (the tool's result line), without its newline.
  std::string lastLine() const {
    std::string text = out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    size_t nl = text.rfind('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
  }
};

// The kvtool program of the current build: KV_KVTOOL when set (the sanitizer build's reader
// tests run the reader driver kvtool_readers), else the build's kvtool.
inline std::string kvtoolPath() {
  if (const char* tool = std::getenv("KV_KVTOOL"); tool && *tool) return tool;
  const char* binary = std::getenv("KV_BINARY_DIR");
  return std::string(binary ? binary : "build/release") + "/bin/kvtool";
}

inline std::string readWholeFile(const std::string& p_path) {
  std::ifstream in(p_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs p_program with p_args; p_program is looked up on PATH when it holds no '/'.
inline ToolResult runProgram(const std::string& p_program, const std::vector<std::string>& p_args) {
  TempDir capture;
  std::string outPath = capture.file("out"), errPath = capture.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(p_program.c_str()));
  for (const std::string& a : p_args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ToolResult result;
  pid_t pid = 0;
  if (posix_spawnp(&pid, p_program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = readWholeFile(outPath);
  result.err = readWholeFile(errPath);
  return result;
}

inline ToolResult runKvtool(const std::vector<std::string>& p_args) { return runProgram(kvtoolPath(), p_args); }

}  // namespace kvtest
