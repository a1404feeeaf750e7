// Fixtures of the video tests: smooth moving frames, and the ffprobe and ffmpeg readings of a
// written file.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testutil/runtool.h"

namespace kvtest {

// Frames as raw files and decoders hold them: top row first, B, G, R, A per pixel. Three smooth
// waves, one per channel, that drift by three pixels a frame: every channel runs through its
// whole range, so saturated colours test the conversion matrix, and nothing is sharper than
// 4:2:0 chroma can hold.
inline std::vector<uint8_t> smoothFrames(int p_width, int p_height, int p_count) {
  std::vector<uint8_t> bytes(size_t(p_width) * p_height * 4 * p_count);
  uint8_t* p = bytes.data();
  const auto wave = [](double p_phase, double (*p_curve)(double)) {
    return uint8_t(std::lround(255.0 * (0.5 + 0.5 * p_curve(6.283185307 * p_phase))));
  };
  for (int k = 0; k < p_count; ++k) {
    for (int y = 0; y < p_height; ++y) {
      for (int x = 0; x < p_width; ++x, p += 4) {
        const double u = double(x + 3 * k) / p_width, v = double(y) / p_height;
        p[0] = wave(u + v, std::sin);
        p[1] = wave(v, std::cos);
        p[2] = wave(u, std::sin);
        p[3] = uint8_t(k * 7 + x);  // not shown by players, but kept by uncompressed files
      }
    }
  }
  return bytes;
}

inline void writeBytes(const std::string& p_path, const std::vector<uint8_t>& p_bytes) {
  std::ofstream(p_path, std::ios::binary).write(reinterpret_cast<const char*>(p_bytes.data()), std::streamsize(p_bytes.size()));
}

// "key=value" lines of `ffprobe -v error -select_streams v:0 -show_entries stream=...`.
inline std::map<std::string, std::string> probeStream(const std::string& p_file, const std::string& p_entries) {
  ToolResult r = runProgram(KV_FFPROBE, {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=" + p_entries,
                                         "-of", "default=noprint_wrappers=1", p_file});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> values;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Every frame of the file decoded by ffmpeg into raw pixels of p_pixelFormat ("bgra", "rgb24").
inline std::string decodeFrames(const std::string& p_file, const std::string& p_pixelFormat) {
  TempDir dir;
  const std::string out = dir.file("frames.raw");
  ToolResult r = runProgram(KV_FFMPEG, {"-v", "error", "-i", p_file, "-f", "rawvideo", "-pix_fmt", p_pixelFormat, out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return readWholeFile(out);
}

}  // namespace kvtest
