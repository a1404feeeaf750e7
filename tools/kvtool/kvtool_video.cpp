// kvtool video write OUT --size WxH --rate R [...]: writes a video file through the exporter.
#include <cstdio>
#include <memory>
#include <string>

#include "core/filestream.h"
#include "core/log.h"
#include "image/image.h"
#include "kvtool.h"
#include "video/videoexporterffmpeg.h"

namespace {

// Serves both as the registered help text and as the message for a missing or unknown verb.
constexpr const char* kUsage =
    "kvtool video write OUT --size WxH --rate R [--codec 0|1] [--quality Q] [--raw FRAMES.bgra] [--frames N]\n"
    "                   [--null-at K] [--finish-twice] [--no-finish]";

// The value -1 marks frames and nullAt as not given. Zero is a real value for both: no frames at
// all, and the first frame.
struct WriteOptions {
  std::string out;
  orvo::VideoExportSettings settings;
  std::string raw;          // top-down BGRA frames back to back; none: black frames
  long long frames = -1;    // -1: as many as the raw file holds (1 without one)
  long long nullAt = -1;    // frame handed over as an empty image
  bool finishTwice = false;
  bool noFinish = false;
};

// Splits at the first 'x', so "1920x1080" gives 1920 and 1080. The limits of 2^30 only keep the
// casts to int32_t exact; zero and negative sizes pass and reach the exporter's open(). The
// outputs are written only on success.
bool parseSize(const std::string& p_text, int32_t& r_width, int32_t& r_height) {
  const size_t x = p_text.find('x');
  long long w = 0, h = 0;
  if (x == std::string::npos || !kvtool::parseInt(p_text.substr(0, x), w) ||
      !kvtool::parseInt(p_text.substr(x + 1), h) || w < -(1LL << 30) || w > (1LL << 30) || h < -(1LL << 30) ||
      h > (1LL << 30))
    return false;
  r_width = int32_t(w);
  r_height = int32_t(h);
  return true;
}

// Empty on success, else what is wrong with the arguments.
std::string parseWriteOptions(const kvtool::Args& p_args, WriteOptions& r_options) {
  // rfind with position 0 is a prefix test, so an option in the place of the output file is not
  // taken as its name.
  if (p_args.size() < 2 || p_args[1].rfind("--", 0) == 0) return "write needs an output file";
  r_options.out = p_args[1];
  const std::string extension = r_options.out.size() >= 4 ? r_options.out.substr(r_options.out.size() - 4) : "";
  // The last four characters pick the default codec, case included: "a.avi" is uncompressed,
  // "a.mp4" is H.264. A later --codec replaces the choice.
  r_options.settings.codec = extension == ".avi" ? orvo::VIDEO_CODEC_UNCOMPRESSED : orvo::VIDEO_CODEC_H264;
  bool haveSize = false, haveRate = false;
  for (size_t i = 2; i < p_args.size(); ++i) {
    const std::string& name = p_args[i];
    if (name == "--finish-twice") {
      r_options.finishTwice = true;
      continue;
    }
    if (name == "--no-finish") {
      r_options.noFinish = true;
      continue;
    }
    // Both flags without a value are handled above, so every name that gets here consumes the next
    // argument. An unknown option in last place is thus reported as needing a value.
    if (i + 1 >= p_args.size()) return "'" + name + "' needs a value";
    const std::string& value = p_args[++i];
    long long number = 0;
    double real = 0.0;
    if (name == "--size") {
      if (!parseSize(value, r_options.settings.width, r_options.settings.height)) return "--size takes WxH";
      haveSize = true;
    } else if (name == "--rate") {
      if (!kvtool::parseDouble(value, real)) return "--rate takes a number";
      r_options.settings.frameRate = float(real);
      haveRate = true;
    } else if (name == "--codec") {
      // The range only protects the cast; whether the codec number is known is left to open().
      if (!kvtool::parseInt(value, number) || number < -(1LL << 30) || number > (1LL << 30)) return "--codec takes a whole number";
      r_options.settings.codec = int32_t(number);
    } else if (name == "--quality") {
      if (!kvtool::parseInt(value, number) || number < 0 || number > 100) return "--quality takes 0 to 100";
      r_options.settings.quality = uint32_t(number);
    } else if (name == "--raw") {
      r_options.raw = value;
    } else if (name == "--frames") {
      if (!kvtool::parseInt(value, number) || number < 0) return "--frames takes a count";
      r_options.frames = number;
    } else if (name == "--null-at") {
      if (!kvtool::parseInt(value, number) || number < 0) return "--null-at takes a frame number";
      r_options.nullAt = number;
    } else {
      return "unknown option '" + name + "'";
    }
  }
  if (!haveSize || !haveRate) return "write needs --size and --rate";
  return {};
}

int runVideo(const kvtool::Args& p_args) {
  kvtool::logToStandardError();
  if (p_args.empty() || p_args[0] != "write") return kvtool::fail(std::string("video: use '") + kUsage + "'");
  WriteOptions options;
  const std::string wrong = parseWriteOptions(p_args, options);
  if (!wrong.empty()) return kvtool::fail("video: " + wrong);

  orvo::FileStream raw;
  // Without --raw the stream stays closed, and raw.isOpen() is what later tells the two kinds of
  // input apart.
  if (!options.raw.empty() && !raw.open(options.raw.c_str(), orvo::FILE_MODE_READ, orvo::FILE_OPEN_NO_MACROS))
    return kvtool::fail("video: cannot open '" + options.raw + "'");

  // Held by pointer so that --no-finish can destroy it early.
  auto exporter = std::make_unique<orvo::VideoExporterFFmpeg>();
  if (!exporter->open(options.out.c_str(), options.settings)) {
    std::printf("open=false\n");
    return 1;  // the exporter logged the reason to standard error
  }
  std::printf("open=true\n");
  // Fetched now because the exporter may already be destroyed when the last line prints it.
  const orvo::VideoFrameRate rate = exporter->frameRate();

  const uint32_t width = uint32_t(options.settings.width), height = uint32_t(options.settings.height);
  // Computed in 64 bits since large frames exceed 32: 40000x40000 takes 6.4 billion bytes. A
  // 1920x1080 frame has rows of 7680 bytes and 8294400 bytes in all.
  const int64_t rowBytes = int64_t(width) * 4, frameBytes = rowBytes * height;
  long long count = options.frames;
  if (raw.isOpen()) {
    // The division drops an incomplete last frame: 20000000 bytes at 1920x1080 hold 2 frames.
    const long long available = raw.size() / frameBytes;
    if (count < 0) count = available;
    if (count > available)
      return kvtool::fail("video: '" + options.raw + "' holds " + std::to_string(available) + " frames, not " + std::to_string(count));
  } else if (count < 0) {
    count = 1;
  }

  // One image carries every frame: the exporter is done with it when addFrame returns.
  orvo::ImageHandle image = orvo::createImage({width, height, 1, 1, 1, cpr::BGRA8});
  if (!orvo::hasLevels(image)) return kvtool::fail("video: no memory for a " + p_args[1] + " frame");
  uint8_t* pixels = image->level(0, 0).data;
  long long accepted = 0;
  bool failed = false;
  for (long long k = 0; k < count; ++k) {
    // Raw frames run top-down; images keep the bottom row first.
    for (uint32_t y = 0; raw.isOpen() && y < height; ++y) {
      // File row 0 goes to the last image row, which for a height of 1080 is row 1079 at byte
      // 8286720. A short read ends the command.
      if (raw.read(pixels + int64_t(height - 1 - y) * rowBytes, rowBytes) != rowBytes)
        return kvtool::fail("video: cannot read '" + options.raw + "'");
    }
    // The raw frame has been read even when an empty image is handed over, so the following frames
    // stay in step with the file.
    const bool isNull = k == options.nullAt;
    if (exporter->addFrame(isNull ? orvo::ImageHandle() : image)) {
      ++accepted;
    } else {
      std::printf("frame %lld=false\n", k);
      // Refusing the empty image does not count as a failure, while refusing a real frame does.
      // The loop continues in both cases.
      failed = failed || !isNull;
    }
  }

  if (options.noFinish) {
    // Destroys the exporter with no call to finish(), so no "finish=" line is printed.
    exporter.reset();
  } else {
    const bool finished = exporter->finish();
    std::printf("finish=%s\n", finished ? "true" : "false");
    // The second result is only printed; the exit code depends on the first.
    if (options.finishTwice) std::printf("finish=%s\n", exporter->finish() ? "true" : "false");
    failed = failed || !finished;
  }
  // The number counts accepted frames: 10 frames with one refused print frames=9.
  std::printf("video=%s frames=%lld rate=%d/%d\n", options.out.c_str(), accepted, rate.num, rate.den);
  return failed ? 1 : 0;
}

KVTOOL_AREA("video", kUsage, runVideo);

}  // namespace
