// kvtool time: the scene clock and the time scaler.
//   time run [--read IN.blk] [OP]... [--write OUT.blk]
//     A fresh Timeline (IN.blk / OUT.blk: bare streams holding one "TimeData" block) and the
//     operations in order: fps:R frames:N len:S frame:F step:D play:0|1 advance:DT start:I
//     end:I shift:D grow:D time:T[:wrap] loop:0|1 speed:S snap:0|1 lock:0|1 clear-changed
//     print; round:T prints round=F, at:T[:clamp] prints frameat=F; a refused setter prints
//     refused=OP. The last line is timeline=ok.
//   time scale KEYS --frames N --region A,B --drag start|end:TO
//     One object keyed with KEYS (as anim eval takes them) in a scene of N frames; the region
//     is placed by two Shift-clicks at A and B and the handle dragged to TO and released (with
//     A = B, the first click's end handle is dragged at once).
//     Prints keys=F:V:M,... then frames=N.
#include <cstdio>
#include <string>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "anim/keyframesequence.h"
#include "anim/timeline.h"
#include "core/actionnames.h"
#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "editor/timescaler.h"
#include "kvtool.h"
#include "kvtool_anim.h"
#include "kvtool_gpusession.h"
#include "kvtool_time.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace kvtool {

std::string timelineStateLine(const orvo::Timeline& p_timeline) {
  std::string pending = orvo::nextActionName();
  for (char& c : pending)
    if (c == ' ' || c == '\t') c = '_';
  if (pending.empty()) pending = "null";
  char line[512];
  std::snprintf(line, sizeof(line),
                "timeline fps=%.9g frames=%u len=%.9g time=%.9g frame=%u range=%u-%u loop=%d speed=%.9g playing=%d "
                "snap=%d lock=%d changed=%d current=%.9g pending=%s deferred=%d",
                double(p_timeline.fps), p_timeline.frameCount, double(p_timeline.length), double(p_timeline.time),
                p_timeline.frame, p_timeline.selectedStart, p_timeline.selectedEnd, p_timeline.loop ? 1 : 0,
                double(p_timeline.speed), p_timeline.playing ? 1 : 0, p_timeline.snapToFrame ? 1 : 0,
                p_timeline.lockToFrame ? 1 : 0, p_timeline.changed ? 1 : 0, double(p_timeline.getCurrentTime()),
                pending.c_str(), orvo::deferredHistoryCommitRequested() ? 1 : 0);
  return line;
}

namespace {

bool parseFlag(const std::string& p_text, bool& r_value) {
  if (p_text == "0" || p_text == "1") {
    r_value = p_text == "1";
    return true;
  }
  return false;
}

bool parseU32(const std::string& p_text, uint32_t& r_value) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < 0 || value > 0xFFFFFFFFll) return false;
  r_value = uint32_t(value);
  return true;
}

bool parseI32(const std::string& p_text, int32_t& r_value) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < INT32_MIN || value > INT32_MAX) return false;
  r_value = int32_t(value);
  return true;
}

bool parseTimeFloat(const std::string& p_text, float& r_value) {
  double value = 0;
  if (!parseDouble(p_text, value)) return false;
  r_value = float(value);
  return true;
}

// One operation; false with r_error for an operation that cannot be read.
bool runTimeOp(orvo::Timeline& r_timeline, const std::string& p_op, std::string& r_error) {
  const std::vector<std::string> parts = splitAt(p_op, ':');
  const std::string& name = parts[0];
  const std::string value = parts.size() > 1 ? parts[1] : std::string();
  const bool one = parts.size() == 2;
  const auto bad = [&r_error, &p_op] {
    r_error = "bad operation '" + p_op + "'";
    return false;
  };
  const auto refused = [&p_op] { std::printf("refused=%s\n", p_op.c_str()); };
  float f = 0.0f;
  uint32_t u = 0;
  int32_t i = 0;
  bool b = false;
  if (name == "print" && parts.size() == 1) {
    std::printf("%s\n", timelineStateLine(r_timeline).c_str());
  } else if (name == "clear-changed" && parts.size() == 1) {
    r_timeline.changed = false;
  } else if (name == "fps" && one && parseTimeFloat(value, f)) {
    if (!r_timeline.setFrameRate(f)) refused();
  } else if (name == "frames" && one && parseU32(value, u)) {
    r_timeline.setFrameCount(u);
  } else if (name == "len" && one && parseTimeFloat(value, f)) {
    if (!r_timeline.setLength(f)) refused();
  } else if (name == "frame" && one && parseU32(value, u)) {
    r_timeline.setCurrentFrame(u);
  } else if (name == "step" && one && parseI32(value, i)) {
    r_timeline.stepFrame(i);
  } else if (name == "play" && one && parseFlag(value, b)) {
    r_timeline.setPlaying(b);
  } else if (name == "advance" && one && parseTimeFloat(value, f)) {
    r_timeline.advance(f);
  } else if (name == "start" && one && parseU32(value, u)) {
    if (!r_timeline.setSelectedStartFrameIndex(u)) refused();
  } else if (name == "end" && one && parseU32(value, u)) {
    if (!r_timeline.setSelectedEndFrameIndex(u)) refused();
  } else if (name == "shift" && one && parseI32(value, i)) {
    r_timeline.shiftSelection(i);
  } else if (name == "grow" && one && parseI32(value, i)) {
    r_timeline.growSelection(i);
  } else if (name == "time" && (one || (parts.size() == 3 && parts[2] == "wrap")) && parseTimeFloat(value, f)) {
    r_timeline.setTime(f, parts.size() == 3);
  } else if (name == "loop" && one && parseFlag(value, b)) {
    r_timeline.setLoop(b);
  } else if (name == "speed" && one && parseTimeFloat(value, f)) {
    r_timeline.setSpeed(f);
  } else if (name == "snap" && one && parseFlag(value, b)) {
    r_timeline.setSnapToFrame(b);
  } else if (name == "lock" && one && parseFlag(value, b)) {
    r_timeline.setLockToFrame(b);
  } else if (name == "round" && one && parseTimeFloat(value, f)) {
    std::printf("round=%u\n", r_timeline.frameAtTime(f, false));
  } else if (name == "at" && (one || (parts.size() == 3 && parts[2] == "clamp")) && parseTimeFloat(value, f)) {
    std::printf("frameat=%u\n", r_timeline.frameAtTime(f, parts.size() == 3));
  } else {
    return bad();
  }
  return true;
}

int runTimeline(const Args& p_args) {
  std::string readPath, writePath;
  const bool reading = option(p_args, "--read", readPath);
  const bool writing = option(p_args, "--write", writePath);
  std::vector<std::string> ops;
  for (size_t i = 1; i < p_args.size(); ++i) {
    if (p_args[i] == "--read" || p_args[i] == "--write") {
      if (i + 1 >= p_args.size()) return fail("time run: " + p_args[i] + " needs a file");
      ++i;
      continue;
    }
    ops.push_back(p_args[i]);
  }
  orvo::Timeline timeline;
  if (reading) {
    orvo::FileStream in(readPath.c_str(), orvo::FILE_MODE_READ);
    if (!in.isOpen()) return fail("time run: cannot open '" + readPath + "'");
    orvo::Serializer serializer(&in);
    timeline.read(serializer);
  }
  for (const std::string& op : ops) {
    std::string error;
    if (!runTimeOp(timeline, op, error)) return fail("time run: " + error);
  }
  if (writing) {
    orvo::SafeFileWriter out(writePath.c_str());
    if (!out.isOpen()) return fail("time run: cannot open '" + writePath + "'");
    orvo::Serializer serializer(&out);
    if (!(timeline.write(serializer) && out.commit())) return fail("time run: writing '" + writePath + "' failed");
  }
  std::printf("timeline=ok\n");
  return 0;
}

// The pixel x of a frame in the scaler's view: 10 pixels per frame, so a click within half a
// frame of a handle grabs it.
float viewX(int32_t p_frame) { return float(p_frame) * 10.0f; }

int runScale(const Args& p_args) {
  std::string framesText, regionText, dragText, error;
  if (p_args.size() < 2 || !option(p_args, "--frames", framesText) || !option(p_args, "--region", regionText) ||
      !option(p_args, "--drag", dragText))
    return fail("time scale: use 'time scale KEYS --frames N --region A,B --drag start|end:TO'");
  uint32_t frames = 0;
  if (!parseU32(framesText, frames) || frames == 0) return fail("time scale: bad frame count '" + framesText + "'");
  const std::vector<std::string> region = splitAt(regionText, ',');
  int32_t a = 0, b = 0, to = 0;
  if (region.size() != 2 || !parseI32(region[0], a) || !parseI32(region[1], b) || a < 0 || b < 0)
    return fail("time scale: bad region '" + regionText + "'");
  const std::vector<std::string> drag = splitAt(dragText, ':');
  if (drag.size() != 2 || (drag[0] != "start" && drag[0] != "end") || !parseI32(drag[1], to) || to < 0)
    return fail("time scale: bad drag '" + dragText + "' (start|end:TO)");
  orvo::KeyFrameSequence keys;
  if (!parseAnimKeys(p_args[1], keys, error)) return fail("time scale: " + error);

  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::SmartReference<orvo::Scene> scene(new orvo::Scene(false));
    orvo::Timeline& timeline = scene->timeline;
    timeline.setFrameCount(frames);
    timeline.setSelectedStartFrameIndex(0);
    timeline.setSelectedEndFrameIndex(frames - 1);
    // The keys go on the camera's first property: any animated object of the scene serves.
    orvo::AnimatedProperty* property = nullptr;
    scene->visitSceneObjects([&property](orvo::SceneObject& r_object) {
      orvo::AnimatedPropertySet* set = r_object.getPropertySet();
      if (!property && set && set->getAnimatedPropertyCount() > 0) property = set->getAnimatedProperty(0);
    });
    if (!property) {
      result = fail("time scale: the scene has no animated property");
    } else {
      property->keys = keys;
      orvo::TimeScaler scaler;
      // A first Shift-click grabs the end of its one-frame region at once; a second click,
      // after a release, widens the region, whose handle is then grabbed and dragged.
      scaler.press(a);
      if (a != b) {
        scaler.applyTimeScale(*scene);
        scaler.press(b);
        scaler.applyTimeScale(*scene);
        const int32_t handle = drag[0] == "start" ? scaler.targetStart : scaler.targetEnd;
        scaler.hoverTest(viewX, handle);
        scaler.press(handle);
      }
      scaler.drag(to);
      scaler.applyTimeScale(*scene);
      std::string line = "keys=";
      for (uint32_t i = 0; i < property->keys.getKeyFrameCount(); ++i) {
        const orvo::KeyFrame& key = property->keys.keys()[i];
        char item[96];
        std::snprintf(item, sizeof(item), "%s%u:%.9g:%d", i ? "," : "", key.frame, key.value, key.lerptype);
        line += item;
      }
      std::printf("%s\nframes=%u\n", line.c_str(), timeline.frameCount);
    }
  }
  if (!gpu.close()) result = 1;
  return result;
}

int runTime(const Args& p_args) {
  logToStandardError();
  if (p_args.empty()) return fail("time: missing verb");
  if (p_args[0] == "run") return runTimeline(p_args);
  if (p_args[0] == "scale") return runScale(p_args);
  return fail("time: unknown verb '" + p_args[0] + "'");
}

}  // namespace

KVTOOL_AREA("time",
            "kvtool time run [--read IN.blk] [OP]... [--write OUT.blk]\n"
            "kvtool time scale KEYS --frames N --region A,B --drag start|end:TO",
            runTime);

}  // namespace kvtool
