// The frame profiler: hierarchical CPU and GPU timing of whole operations ("frames"), such as
// one scene render or one paint frame.
//
// Code brackets its work with named zones (profileScopeBegin/profileScopeEnd, or ProfileScope).
// Each zone records its CPU start and end and, when the device reports GPU timer queries, a
// cpr::Query around the GPU commands recorded inside it. Finished frames are folded into a
// tree of named nodes (zones of one name under one parent merge, within a frame and across
// frames) holding totals, per-frame minima and frame counts; takeResults hands the tree out as
// per-frame averages with every node's children sorted by cost.
//
// Zone records live in fixed chunks of 128 records (16 KiB) that never move, so parent
// pointers stay valid while a frame grows. GPU results are collected one frame late unless
// endFrame is asked to wait.
//
// Zones nested deeper than kMaxDepth levels fold into the node of the deepest level the tree
// keeps. GPU queries go to at most kMaxGpuZones zones of a frame, the first ones opened: the
// GPU library's timestamp pool holds kGpuQueryPairs query pairs until the submission that
// wrote them has completed, and a frame still waiting for its results and the one being
// recorded must both fit; a frame gets fewer when queued frames still hold pairs. Other zones
// are timed on the CPU only, and a frame whose root has no query is collected by its CPU time.
//
// Main thread only, like the GPU library it queries.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace orvo {

// One node of the aggregate tree. Times are seconds: totals while collecting, per-frame
// averages after takeResults.
struct ProfileNode {
  char name[64] = {};
  double totalCpu = 0.0;
  double totalGpu = 0.0;
  double frameCpu = 0.0;
  double frameGpu = 0.0;
  double minCpu = 999999.0;
  double minGpu = 999999.0;
  uint32_t frameCount = 0;
  uint32_t lastFrame = 0;
  std::vector<ProfileNode> children;
};

class Profiler {
 public:
  // Levels of zone nesting kept in the tree and timed on the GPU (the root is level 1).
  static constexpr uint32_t kMaxDepth = 32;
  static constexpr uint32_t kMaxGpuZones = 15;
  static constexpr uint32_t kGpuQueryPairs = 31;
  static constexpr uint32_t kZonesPerChunk = 128;
  // A zone name keeps at most this many bytes (cut at a UTF-8 character boundary).
  static constexpr uint32_t kMaxNameBytes = 63;

  struct Zone;
  struct Frame;
  // A zone of the last recorded frame: its depth below the frame's root (0 for the root) and
  // its name as kept.
  struct OpenedZone {
    uint32_t depth = 0;
    std::string name;
  };
  // A zone of the last recorded frame with its times in milliseconds: CPU from its opening to
  // its closing, GPU between the timestamps around its commands (negative for a zone timed on
  // the CPU only).
  struct ZoneTime {
    uint32_t depth = 0;
    std::string name;
    double cpuMs = 0.0;
    double gpuMs = -1.0;
  };

  Profiler() = default;
  ~Profiler();
  Profiler(const Profiler&) = delete;
  Profiler& operator=(const Profiler&) = delete;

  // Queues a new frame and opens its root zone. With p_enabled clear every queued frame is
  // discarded instead and nothing is recorded until the next beginFrame with it set.
  void beginFrame(const char* p_name, bool p_enabled);
  // Closes the root zone (waiting for its GPU result when p_wait is set), collects the frames
  // whose results are in, and clears the enabled flag.
  void endFrame(bool p_wait);

  // Opens a zone under the current one; nothing when disabled or between frames.
  void beginZone(const char* p_name);
  // Closes the current zone; with p_wait and GPU timing, polls until its result is in.
  void endZone(bool p_wait);

  // Finalises the tree (averages per frame, minima, children sorted by the larger of average
  // CPU and GPU, largest first), moves it into r_destination and starts an empty tree. A tree
  // without collected frames gives zero times.
  void takeResults(ProfileNode& r_destination);
  // Takes the results and writes them to the log as warning lines (reportLines).
  void printReport();

  // The zones opened in the last recorded frame, in opening order; kept until the next
  // recorded frame begins.
  const std::vector<OpenedZone>& openedZones() const { return m_opened; }
  // The zones of the last recorded frame, in opening order, with their times; waits for the
  // frame's GPU results (submitting its work when it is not submitted yet). False, and nothing
  // in r_times, when that frame is gone (discarded by a frame that was not recorded) or still
  // open.
  bool lastFrameTimes(std::vector<ZoneTime>& r_times);

  bool isEnabled() const { return m_enabled; }
  // Whether zones get GPU queries: the device reported GPU timer queries when the current
  // frame (or the last one) began.
  bool hasGpuTiming() const { return m_gpuTiming; }
  // Frames waiting to be collected (the one being recorded included).
  uint32_t queuedFrameCount() const { return static_cast<uint32_t>(m_frames.size()); }
  // Frames folded into the tree since the last takeResults.
  uint32_t collectedFrameCount() const { return m_root.frameCount; }

  // The clock zones read: microseconds, whole seconds x 1,000,000 + milliseconds x 1,000 of
  // the system clock. Tests may replace it (null restores the system clock).
  using Clock = int64_t (*)();
  static void setClock(Clock p_clock);
  static int64_t now();

 private:
  Zone* appendZone(Frame& r_frame);
  // Closes the current zone whether or not recording is on (frames being discarded or ended).
  void closeZone(bool p_wait);
  void collectFrames(bool p_wait);
  void fold(Frame& r_frame);
  void discardFrames();
  void destroyFrame(Frame* p_frame);

  std::deque<Frame*> m_frames;
  std::vector<Zone*> m_freeChunks;  // chunks of destroyed frames, kept for the next ones
  Frame* m_current = nullptr;
  Frame* m_lastRecorded = nullptr;  // the frame m_opened lists, while it is queued
  Zone* m_zone = nullptr;
  uint32_t m_depth = 0;      // open zones of the current frame
  uint32_t m_gpuBudget = 0;  // GPU queries the current frame may still create
  ProfileNode m_root;
  std::vector<OpenedZone> m_opened;
  bool m_enabled = false;
  bool m_gpuTiming = false;
};

// The report of a finalised tree: the header "---- PROFILE REPORT (average times over %d
// frames) ----", then one line per node, depth first, "%sCPU=%.2fms\tGPU=%.2fms" with the name
// placed in a 31-column field of spaces at the node's depth (cut to fit).
std::vector<std::string> profileReportLines(const ProfileNode& p_root);

// The process-wide profilers: painting frames, and the general one most zones go to.
Profiler& paintFrameProfiler();
Profiler& generalProfiler();

// A zone on a profiler (the general one by default) and its debug event.
void profileScopeBegin(Profiler& r_profiler, const char* p_name);
void profileScopeEnd(Profiler& r_profiler, bool p_wait);

// Opens a zone for the lifetime of the guard.
class ProfileScope {
 public:
  explicit ProfileScope(const char* p_name, Profiler& r_profiler = generalProfiler(), bool p_wait = false)
      : m_profiler(r_profiler), m_wait(p_wait) {
    profileScopeBegin(m_profiler, p_name);
  }
  ~ProfileScope() { profileScopeEnd(m_profiler, m_wait); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  Profiler& m_profiler;
  bool m_wait;
};

}  // namespace orvo
