// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// 120 rendered frames of 1280 x 720 (a moving gradient) written as H.264 in MP4 by the video
// exporter, beside the ffmpeg program encoding the same frames with the same encoder (libx264,
// preset "medium", the same rate factor, 4:2:0 full range BT.709, +faststart). The program is
// timed from spawn to exit with the raw frames piped into it; the exporter from open to finish.
// Both start from the same images in memory and write into the same folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image.h"
#include "video/videoexporter.h"
#include "video/videoexporterffmpeg.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720, kFrames = 120;
constexpr uint32_t kQuality = 90;

// A colour gradient that slides three pixels to the right and one up per frame, with a soft
// diagonal wave across it.
const std::vector<orvo::ImageHandle>& frames() {
  static const std::vector<orvo::ImageHandle> s_frames = [] {
    std::vector<orvo::ImageHandle> list;
    for (uint32_t k = 0; k < kFrames; ++k) {
      orvo::ImageHandle image = orvo::createImage({kWidth, kHeight, 1, 1, 1, cpr::BGRA8});
      uint8_t* p = image->level(0, 0).data;
      for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x, p += 4) {
          const float u = float(x + 3 * k) / kWidth, v = float(y + k) / kHeight;
          p[0] = uint8_t(255.0f * (0.5f + 0.5f * std::sin(6.2831853f * (u + v))));
          p[1] = uint8_t(255.0f * std::fmod(v, 1.0f));
          p[2] = uint8_t(255.0f * std::fmod(u, 1.0f));
          p[3] = 255;
        }
      }
      list.push_back(image);
    }
    return list;
  }();
  return s_frames;
}

std::string outputFolder() {
  static const std::string s_folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-video-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data()));
  }();
  return s_folder;
}

void BM_ExporterH264(benchmark::State& state) {
  const auto& images = frames();
  const std::string path = outputFolder() + "/exporter.mp4";
  orvo::VideoExportSettings settings;
  settings.codec = orvo::VIDEO_CODEC_H264;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.frameRate = 30.0f;
  settings.frameCount = kFrames;
  settings.quality = kQuality;
  for (auto _ : state) {
    std::unique_ptr<orvo::VideoExporter> exporter = orvo::createVideoExporter(path.c_str(), settings);
    bool ok = exporter != nullptr;
    for (const orvo::ImageHandle& image : images) ok = ok && exporter->addFrame(image);
    ok = ok && exporter->finish();
    if (!ok) state.SkipWithError("the exporter failed");
  }
  state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = double(std::filesystem::file_size(path));
}

// Writes one image to the pipe top row first, in one call per frame where the system allows.
bool pipeFrame(int p_fd, const orvo::Image& p_image) {
  const uint8_t* data = p_image.level(0, 0).data;
  const size_t rowBytes = size_t(kWidth) * 4;
  std::vector<iovec> rows(kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    rows[y] = {const_cast<uint8_t*>(data + size_t(kHeight - 1 - y) * rowBytes), rowBytes};
  size_t first = 0;
  while (first < rows.size()) {
    const int count = int(std::min<size_t>(rows.size() - first, IOV_MAX));
    ssize_t written = ::writev(p_fd, rows.data() + first, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // Step over whole rows written and trim a row written in part.
    while (written > 0) {
      const size_t take = std::min<size_t>(size_t(written), rows[first].iov_len);
      rows[first].iov_base = static_cast<uint8_t*>(rows[first].iov_base) + take;
      rows[first].iov_len -= take;
      written -= ssize_t(take);
      if (rows[first].iov_len == 0) ++first;
    }
  }
  return true;
}

void BM_FfmpegProgramH264(benchmark::State& state) {
  const auto& images = frames();
  const std::string path = outputFolder() + "/program.mp4";
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const std::string crf = std::to_string(orvo::VideoExporterFFmpeg::rateFactorForQuality(kQuality));
  const std::vector<std::string> args = {
      KV_FFMPEG, "-nostats", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-framerate", "30",
      "-i", "pipe:0", "-vf", "scale=out_color_matrix=bt709:out_range=full:flags=bicubic", "-c:v", "libx264",
      "-preset", "medium", "-crf", crf, "-pix_fmt", "yuv420p", "-color_range", "pc", "-colorspace", "bt709",
      "-color_primaries", "bt709", "-color_trc", "iec61966-2-1", "-movflags", "+faststart", path};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  for (auto _ : state) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    bool ok = spawned;
    for (const orvo::ImageHandle& image : images) ok = ok && pipeFrame(fds[1], *image);
    ::close(fds[1]);
    int status = 0;
    while (spawned && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the ffmpeg program failed");
  }
  state.counters["fps"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = double(std::filesystem::file_size(path));
}

// Wall time: the encoder works on threads of its own. On a shared machine, run with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=N so that both see the same
// load.
BENCHMARK(BM_FfmpegProgramH264)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExporterH264)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
