// Start-up to the first present, each case a fresh process timed from its start to the line
// "first-frame ..." it prints when its first frame is presented:
//   Floor               a bare SDL window with a swap chain presenting one cleared frame
//   Kelvane             the program on the X display (-frames 1)
//   KelvaneHeadless     the program with -headless and no display (-frames 1)
// Each program case runs with data and cache folders of the benchmark's own, never the user's.
// The cold cases start every run with an empty cache folder, so each pays for compiling its
// shaders; the warm cases fill their cache folder in untimed runs first. The Vulkan driver's
// own pipeline cache (Mesa's, which would follow the cache folder) stays in a folder of the
// benchmark's that two untimed runs fill, so every case measures the program, not the driver's
// first compile of its pipelines.
// Needs a display for Floor and Kelvane: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string binFolder() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  std::string folder(path, size_t(n));
  return folder.substr(0, folder.rfind('/'));
}

// Starts the program and returns the seconds until it printed a line starting with
// "first-frame "; negative when it did not. The process is waited for afterwards (not timed).
double timeToFirstPresent(const std::vector<std::string>& p_args, const std::vector<std::string>& p_env) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : p_args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : p_env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  double seconds = -1.0;
  if (spawned == 0) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      pollfd p{pipeFds[0], POLLIN, 0};
      if (poll(&p, 1, 120000) <= 0) break;
      const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      pending.append(buffer, size_t(n));
      const size_t at = pending.find("first-frame ");
      if (at != std::string::npos && (at == 0 || pending[at - 1] == '\n')) {
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        break;
      }
      if (pending.size() > 65536) pending.erase(0, pending.size() - 64);
    }
    // Drain what is left so the program never blocks on a full pipe, then reap it.
    while (read(pipeFds[0], buffer, sizeof(buffer)) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) seconds = -1.0;
  }
  close(pipeFds[0]);
  return seconds;
}

std::vector<std::string> environment(bool p_display, const std::string& p_userFolder, const std::string& p_cacheFolder,
                                     const std::string& p_driverFolder) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!p_display && std::strncmp(*e, "DISPLAY=", 8) == 0) continue;
    if (std::strncmp(*e, "XDG_DATA_HOME=", 14) == 0 || std::strncmp(*e, "XDG_DATA_DIRS=", 14) == 0 ||
        std::strncmp(*e, "XDG_CACHE_HOME=", 15) == 0 || std::strncmp(*e, "MESA_SHADER_CACHE_DIR=", 22) == 0)
      continue;
    env.emplace_back(*e);
  }
  // The program's folders (the shared one and the compiled-shader cache too) go to the
  // benchmark's temporary folder.
  env.push_back("XDG_DATA_HOME=" + p_userFolder);
  env.push_back("XDG_DATA_DIRS=" + p_userFolder + ":/usr/local/share:/usr/share");
  env.push_back("XDG_CACHE_HOME=" + p_cacheFolder);
  env.push_back("MESA_SHADER_CACHE_DIR=" + p_driverFolder);
  return env;
}

bool removeFolder(const std::string& p_folder) {
  const std::string remove = std::string("rm -rf '") + p_folder + "'";
  return std::system(remove.c_str()) == 0;
}

enum class Cache { Cold, Warm };

void run(benchmark::State& r_state, const std::vector<std::string>& p_args, bool p_display, Cache p_cache) {
  if (p_display && !std::getenv("DISPLAY")) {
    r_state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  char folder[] = "/tmp/kelvane-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    r_state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::string userFolder = std::string(folder) + "/data";
  const std::string cacheFolder = std::string(folder) + "/cache";
  const std::string driverFolder = std::string(folder) + "/driver";
  if (::mkdir(userFolder.c_str(), 0700) != 0 || ::mkdir(driverFolder.c_str(), 0700) != 0) {
    r_state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::vector<std::string> env = environment(p_display, userFolder, cacheFolder, driverFolder);
  // Two untimed runs fill the folders (each as its case starts): after a single one the driver's
  // cache now and then still lacked a pipeline or two, and the timed run that compiled them took
  // seconds longer.
  for (int fill = 0; fill < 2; ++fill) {
    if (p_cache == Cache::Cold) removeFolder(cacheFolder);
    if (timeToFirstPresent(p_args, env) < 0.0) r_state.SkipWithError("the program did not present a frame");
  }
  for (auto _ : r_state) {
    if (p_cache == Cache::Cold && !removeFolder(cacheFolder)) {
      r_state.SkipWithError("cannot empty the cache folder");
      break;
    }
    const double seconds = timeToFirstPresent(p_args, env);
    if (seconds < 0.0) {
      r_state.SkipWithError("the program did not present a frame");
      break;
    }
    r_state.SetIterationTime(seconds);
  }
  if (!removeFolder(folder)) r_state.SkipWithError("cannot remove the temporary folder");
}

void Floor(benchmark::State& r_state) { run(r_state, {binFolder() + "/bench_startup_floor"}, true, Cache::Cold); }
void KelvaneCold(benchmark::State& r_state) {
  run(r_state, {binFolder() + "/kelvane", "-frames", "1"}, true, Cache::Cold);
}
void KelvaneHeadlessCold(benchmark::State& r_state) {
  run(r_state, {binFolder() + "/kelvane", "-headless", "-frames", "1"}, false, Cache::Cold);
}
void Kelvane(benchmark::State& r_state) { run(r_state, {binFolder() + "/kelvane", "-frames", "1"}, true, Cache::Warm); }
void KelvaneHeadless(benchmark::State& r_state) {
  run(r_state, {binFolder() + "/kelvane", "-headless", "-frames", "1"}, false, Cache::Warm);
}

BENCHMARK(Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(KelvaneCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(KelvaneHeadlessCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(Kelvane)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(KelvaneHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
