// kvtool profile: frames of the general profiler with nested zones, then its report.
//   profile --frames N [--zone PATH:MS]... [--gpu] [--nowait] [--disabled] [--validate]
// Each frame begins "Frame"; every --zone opens the '/'-separated names of PATH in order
// (nested), sleeps MS milliseconds in the innermost and closes them; --gpu records a clear of
// a render target inside each zone (on the machine's Vulkan device, under the validation
// layer with --validate); --nowait ends frames without waiting for GPU results; --disabled
// begins every frame with recording off. The report lines follow, then
// "collected=C queued=Q gpu=0|1".
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/profiler.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "cpr/output.h"
#include "cpr/texture.h"

namespace {

struct ZoneSpec {
  std::vector<std::string> names;
  double milliseconds = 0.0;
};

bool parseZone(const std::string& p_text, ZoneSpec& r_zone) {
  size_t colon = p_text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!kvtool::parseDouble(p_text.substr(colon + 1), r_zone.milliseconds) || r_zone.milliseconds < 0.0 ||
      r_zone.milliseconds > 60000.0)
    return false;
  std::string path = p_text.substr(0, colon);
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash == start) return false;  // an empty name
    r_zone.names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return !r_zone.names.empty();
}

// A render target the zones clear, current while it lives.
class ClearTarget {
 public:
  bool create() {
    cpr::TextureDesc desc;
    desc.width = desc.height = 512;
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    if (!m_texture.create(desc, nullptr, 0) || !m_output.createFromTexture(&m_texture, nullptr)) return false;
    cpr::Render::setOutput(&m_output);
    return true;
  }
  ~ClearTarget() { cpr::Render::setOutput(nullptr); }

 private:
  cpr::Texture m_texture;
  cpr::Output m_output;
};

int runProfile(const kvtool::Args& p_args) {
  long long frames = -1;
  std::vector<ZoneSpec> zones;
  bool gpu = false, nowait = false, disabled = false;
  for (size_t i = 0; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    if (arg == "--frames" && i + 1 < p_args.size()) {
      if (!kvtool::parseInt(p_args[++i], frames) || frames < 0 || frames > 100000)
        return kvtool::fail("profile: --frames takes a count from 0 to 100000");
    } else if (arg == "--zone" && i + 1 < p_args.size()) {
      ZoneSpec zone;
      if (!parseZone(p_args[++i], zone))
        return kvtool::fail("profile: --zone takes PATH:MS ('/'-separated names, milliseconds up to 60000)");
      zones.push_back(zone);
    } else if (arg == "--gpu") {
      gpu = true;
    } else if (arg == "--nowait") {
      nowait = true;
    } else if (arg == "--disabled") {
      disabled = true;
    } else if (arg != "--validate") {
      return kvtool::fail("profile: unknown argument '" + arg + "'");
    }
  }
  if (frames < 0) return kvtool::fail("profile: give --frames N");

  std::unique_ptr<kvtool::GpuSession> session;
  std::unique_ptr<ClearTarget> target;
  if (gpu) {
    session = std::make_unique<kvtool::GpuSession>(p_args);
    if (!session->isOpen()) return kvtool::fail("profile: no usable Vulkan device");
    target = std::make_unique<ClearTarget>();
    if (!target->create()) return kvtool::fail("profile: cannot create the render target");
  }

  orvo::Profiler& profiler = orvo::generalProfiler();
  for (long long frame = 0; frame < frames; ++frame) {
    profiler.beginFrame("Frame", !disabled);
    for (const ZoneSpec& zone : zones) {
      for (const std::string& name : zone.names) {
        orvo::profileScopeBegin(profiler, name.c_str());
        if (gpu) cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.2f, 0.4f, 0.6f, 1.0f, 1.0f, 0);
      }
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(zone.milliseconds));
      for (size_t i = 0; i < zone.names.size(); ++i) orvo::profileScopeEnd(profiler, false);
    }
    profiler.endFrame(!nowait);
    // A frame ends with a submission, as presenting it would.
    if (gpu) cpr::Render::flush();
  }

  orvo::ProfileNode results;
  profiler.takeResults(results);
  for (const std::string& line : orvo::profileReportLines(results)) std::printf("%s\n", line.c_str());
  std::printf("collected=%u queued=%u gpu=%d\n", results.frameCount, profiler.queuedFrameCount(),
              profiler.hasGpuTiming() ? 1 : 0);
  std::fflush(stdout);

  if (session) {
    // Queued frames hold queries: they go before the device.
    profiler.beginFrame("Frame", false);
    target.reset();
    if (!session->close() || session->reports != 0) return kvtool::fail("profile: the GPU library reported errors");
  }
  return 0;
}

}  // namespace

KVTOOL_AREA("profile",
            "kvtool profile --frames N [--zone PATH:MS]... [--gpu] [--nowait] [--disabled] [--validate]", runProfile);
