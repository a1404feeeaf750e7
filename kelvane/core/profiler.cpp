/*
 * Times named, nested zones on the CPU and, where a query can be had, on the GPU, and averages
 * them over many frames. beginFrame queues a frame and opens its root; beginZone and endZone then
 * move m_zone down and up the parent links, so zones must close innermost first. endFrame hands
 * finished frames, oldest first, to fold, which adds their times to the tree in m_root until
 * takeResults moves that tree out. Frame records go back to a list of free chunks for later
 * frames, while the clock is shared by all profilers.
 */
#include "core/profiler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

#include "core/log.h"
#include "cpr/query.h"
#include "cpr/render.h"

namespace orvo {

// A record built in place in raw chunk memory. It cannot be copied, because the query lives inside
// it and both child zones and the GPU query stack refer to it by address.
struct Profiler::Zone {
  Zone() = default;
  ~Zone() {
    if (hasQuery) query()->~Query();
  }
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

  // The zone's query, or null for a zone timed on the CPU only.
  cpr::Query* query() { return hasQuery ? reinterpret_cast<cpr::Query*>(queryStorage) : nullptr; }
  // Makes the query in place; false (and no query) when the GPU library cannot.
  bool createQuery() {
    cpr::Query* made = new (queryStorage) cpr::Query();
    hasQuery = made->create(cpr::QUERY_GPU_TIMER);
    // With hasQuery false the destructor skips the query, so one that failed to create has to be
    // destroyed here.
    if (!hasQuery) made->~Query();
    return hasQuery;
  }

  char name[64] = {};
  // The inline query, constructed only with GPU timing.
  alignas(cpr::Query) unsigned char queryStorage[sizeof(cpr::Query)];
  bool hasQuery = false;
  int64_t cpuStart = 0;
  int64_t cpuEnd = 0;
  Zone* parent = nullptr;
};

struct Profiler::Frame {
  uint32_t zoneCount = 0;
  uint32_t gpuZones = 0;  // zones with a GPU query
  std::vector<Zone*> chunks;  // each kZonesPerChunk records, allocated as the frame grows

  // Index 300 is record 44 of chunk 2 (300 = 2 × 128 + 44). The index must be below zoneCount;
  // later slots are raw memory.
  Zone* zone(uint32_t p_index) const { return &chunks[p_index / kZonesPerChunk][p_index % kZonesPerChunk]; }
};

namespace {

static_assert(sizeof(Profiler::Zone) <= 128, "zone records fit 128 to a 16 KiB chunk");
// Room for kZonesPerChunk records of at most 128 bytes: 128 × 128 = 16384. The assertion checks
// only the record size, so a change to kZonesPerChunk must be carried over here by hand.
constexpr size_t kChunkBytes = 16384;

// Microseconds in whole-millisecond steps: 5 s and 123,456,789 ns give 5,123,000. Work that starts
// and ends within one millisecond step therefore measures 0.
int64_t systemClock() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + static_cast<int64_t>(ts.tv_nsec / 1000000) * 1000;
}

Profiler::Clock g_clock = systemClock;

// Copies at most 63 bytes of p_name, never splitting a UTF-8 character.
void copyName(char (&r_name)[64], const char* p_name) {
  if (!p_name) p_name = "";
  size_t length = strnlen(p_name, Profiler::kMaxNameBytes + 1);
  if (length > Profiler::kMaxNameBytes) {
    // Steps back while the first byte cut off is a continuation byte. If a three-byte character
    // fills bytes 62 to 64, byte 63 is a continuation and byte 62 is not, so 62 bytes are kept.
    length = Profiler::kMaxNameBytes;
    while (length > 0 && (static_cast<uint8_t>(p_name[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(r_name, p_name, length);
  r_name[length] = '\0';
}

double cpuSeconds(const Profiler::Zone& p_zone) { return static_cast<double>(p_zone.cpuEnd - p_zone.cpuStart) / 1e6; }

// The zone's GPU time in seconds; 0 for a zone timed on the CPU only.
double gpuSeconds(Profiler::Zone& r_zone) {
  cpr::Query* query = r_zone.query();
  return query ? static_cast<double>(query->getResult()) / 1e6 : 0.0;
}

// Folds the sums of the last frame a node appeared in into its minima.
void foldMinima(ProfileNode& r_node) {
  // A sum of 0 means nothing was measured, or the node is new, and must not become the minimum.
  if (r_node.frameCpu > 0.0 && r_node.frameCpu < r_node.minCpu) r_node.minCpu = r_node.frameCpu;
  if (r_node.frameGpu > 0.0 && r_node.frameGpu < r_node.minGpu) r_node.minGpu = r_node.frameGpu;
}

// The reference lasts only until the next child is added to the same parent, since the vector may
// then move its elements. Names are compared as cut by copyName, so long names that differ only
// past the cut share a node.
ProfileNode& findOrAddChild(ProfileNode& r_parent, const char* p_name) {
  for (ProfileNode& child : r_parent.children)
    if (std::strcmp(child.name, p_name) == 0) return child;
  r_parent.children.emplace_back();
  ProfileNode& child = r_parent.children.back();
  std::memcpy(child.name, p_name, sizeof(child.name));
  return child;
}

double cost(const ProfileNode& p_node) { return std::max(p_node.totalCpu, p_node.totalGpu); }

// Each child is averaged over the frames it appeared in, not over all frames: 8 ms in total over 2
// of 10 frames gives 4 ms. The division comes before the sort, which compares averages. foldMinima
// is needed once more because fold only folds a frame's sums when the node turns up in a later
// frame.
void finaliseChildren(ProfileNode& r_node) {
  for (ProfileNode& child : r_node.children) {
    if (child.frameCount > 0) {
      child.totalCpu /= child.frameCount;
      child.totalGpu /= child.frameCount;
    }
    foldMinima(child);
  }
  std::stable_sort(r_node.children.begin(), r_node.children.end(),
                   [](const ProfileNode& a, const ProfileNode& b) { return cost(a) > cost(b); });
  for (ProfileNode& child : r_node.children) finaliseChildren(child);
}

void appendReportLines(const ProfileNode& p_node, uint32_t p_depth, std::vector<std::string>& r_lines) {
  constexpr uint32_t kField = 31;
  char field[kField + 1];
  std::memset(field, ' ', kField);
  field[kField] = '\0';
  // From depth 31 on there is no column left for the name, so the line shows only spaces and the
  // times.
  if (p_depth < kField) {
    size_t room = kField - p_depth;
    size_t length = strnlen(p_node.name, sizeof(p_node.name));
    if (length > room) {
      length = room;
      while (length > 0 && (static_cast<uint8_t>(p_node.name[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(field + p_depth, p_node.name, length);
  }
  char line[160];
  std::snprintf(line, sizeof(line), "%sCPU=%.2fms\tGPU=%.2fms", field, p_node.totalCpu * 1000.0,
                p_node.totalGpu * 1000.0);
  r_lines.emplace_back(line);
  for (const ProfileNode& child : p_node.children) appendReportLines(child, p_depth + 1, r_lines);
}

}  // namespace

Profiler::~Profiler() {
  discardFrames();
  // Chunks hold no live zones by now and were allocated raw with this alignment, so they are
  // released the same way, without running destructors.
  for (Zone* chunk : m_freeChunks) ::operator delete(chunk, std::align_val_t(alignof(Zone)));
}

void Profiler::setClock(Clock p_clock) { g_clock = p_clock ? p_clock : systemClock; }

int64_t Profiler::now() { return g_clock(); }

void Profiler::destroyFrame(Frame* p_frame) {
  // Keeps lastFrameTimes from reading a frame whose records are about to be reused.
  if (p_frame == m_lastRecorded) m_lastRecorded = nullptr;
  // Only zones with a query hold anything; the others end with their chunk.
  if (p_frame->gpuZones > 0)
    for (uint32_t i = 0; i < p_frame->zoneCount; ++i) p_frame->zone(i)->~Zone();
  m_freeChunks.insert(m_freeChunks.end(), p_frame->chunks.begin(), p_frame->chunks.end());
  delete p_frame;
}

void Profiler::discardFrames() {
  // Zones still open on the query stack are taken off it first.
  while (m_zone) closeZone(false);
  for (Frame* frame : m_frames) destroyFrame(frame);
  m_frames.clear();
  m_current = nullptr;
  m_depth = 0;
}

Profiler::Zone* Profiler::appendZone(Frame& r_frame) {
  // A new chunk is due exactly when the count reaches a multiple of 128: with 128 zones in one
  // chunk, 128 / 128 = 1 is no longer below the chunk count of 1.
  if (r_frame.zoneCount / kZonesPerChunk >= r_frame.chunks.size()) {
    // Chunks of collected frames are used again before new ones are allocated.
    if (!m_freeChunks.empty()) {
      r_frame.chunks.push_back(m_freeChunks.back());
      m_freeChunks.pop_back();
    } else {
      r_frame.chunks.push_back(static_cast<Zone*>(::operator new(kChunkBytes, std::align_val_t(alignof(Zone)))));
    }
  }
  Zone* slot = &r_frame.chunks[r_frame.zoneCount / kZonesPerChunk][r_frame.zoneCount % kZonesPerChunk];
  Zone* zone = new (slot) Zone();
  ++r_frame.zoneCount;
  return zone;
}

void Profiler::beginFrame(const char* p_name, bool p_enabled) {
  // A frame left open (no endFrame) is closed where it stands.
  while (m_zone) closeZone(false);
  m_current = nullptr;
  m_gpuTiming = cpr::Render::isInitialized() && cpr::Render::getPlatformInfo().gpuTimerQuerySupport;
  m_enabled = p_enabled;
  if (!p_enabled) {
    discardFrames();
    return;
  }
  uint32_t held = 0;
  for (const Frame* frame : m_frames) held += frame->gpuZones;
  // With 20 queries still held the frame may create min(15, 31 - 20) = 11. The test for held >=
  // kGpuQueryPairs keeps the unsigned subtraction from wrapping.
  m_gpuBudget = held >= kGpuQueryPairs ? 0 : std::min(kMaxGpuZones, kGpuQueryPairs - held);
  m_frames.push_back(new Frame());
  m_current = m_frames.back();
  m_lastRecorded = m_current;
  m_opened.clear();
  m_zone = nullptr;
  m_depth = 0;
  profileScopeBegin(*this, p_name);
}

void Profiler::endFrame(bool p_wait) {
  profileScopeEnd(*this, p_wait);
  while (m_zone) closeZone(false);  // zones the caller left open end with the frame
  m_current = nullptr;
  collectFrames(p_wait);
  // Cleared last, because endZone and collectFrames both do nothing once the flag is down.
  m_enabled = false;
}

void Profiler::beginZone(const char* p_name) {
  if (!m_enabled || !m_current) return;
  Zone* zone = appendZone(*m_current);
  copyName(zone->name, p_name);
  m_opened.push_back(OpenedZone{m_depth, zone->name});
  // The start is read before the query is made and pushed, so that work counts towards the zone's
  // CPU time.
  zone->cpuStart = zone->cpuEnd = now();
  zone->parent = m_zone;
  ++m_depth;
  // createQuery stands last so that no query is made unless the other conditions hold; a failed
  // one uses up no budget. m_depth already counts this zone, so the root is tested as level 1.
  if (m_gpuTiming && m_depth <= kMaxDepth && m_gpuBudget > 0 && zone->createQuery()) {
    cpr::Render::pushQuery(zone->query());
    --m_gpuBudget;
    ++m_current->gpuZones;
  }
  m_zone = zone;
}

void Profiler::endZone(bool p_wait) {
  if (m_enabled) closeZone(p_wait);
}

void Profiler::closeZone(bool p_wait) {
  if (!m_zone) return;
  Zone* zone = m_zone;
  // popQuery takes no argument, so it has to be called exactly for the zones that pushed a query,
  // in reverse order of opening.
  if (zone->query()) cpr::Render::popQuery();
  zone->cpuEnd = now();
  // Waiting starts after cpuEnd is taken, so it does not lengthen this zone; enclosing zones that
  // are still open do include it.
  if (p_wait && zone->query()) {
    while (!zone->query()->resultIsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_zone = zone->parent;
  --m_depth;
}

bool Profiler::lastFrameTimes(std::vector<ZoneTime>& r_times) {
  r_times.clear();
  Frame* frame = m_lastRecorded;
  // A frame still being recorded has open zones without final times. After endFrame(false) the
  // newest frame stays queued and can be read here; once a frame has been collected,
  // m_lastRecorded is null.
  if (!frame || frame == m_current) return false;
  for (uint32_t i = 0; i < frame->zoneCount; ++i) {
    Zone* zone = frame->zone(i);
    cpr::Query* query = zone->query();
    if (query)
      while (!query->resultIsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ZoneTime time;
    for (const Zone* parent = zone->parent; parent; parent = parent->parent) ++time.depth;
    time.name = zone->name;
    time.cpuMs = cpuSeconds(*zone) * 1000.0;
    time.gpuMs = query ? gpuSeconds(*zone) * 1000.0 : -1.0;
    r_times.push_back(std::move(time));
  }
  return true;
}

void Profiler::collectFrames(bool p_wait) {
  // Without waiting, the newest frame stays queued until a later endFrame, which gives its GPU
  // results time to arrive.
  const size_t keep = p_wait ? 0 : 1;
  while (m_enabled && m_frames.size() > keep) {
    Frame* frame = m_frames.front();
    if (frame->zoneCount > 0) {
      Zone* root = frame->zone(0);
      if (m_gpuTiming && root->query()) {
        // An unfinished frame also holds back the ones behind it, so frames are folded in the
        // order they were recorded.
        if (!root->query()->resultIsReady()) break;
        if (root->query()->getResult() > 0) fold(*frame);
      } else if (root->cpuEnd != root->cpuStart) {
        fold(*frame);
      }
    }
    m_frames.pop_front();
    destroyFrame(frame);
  }
}

// Adds one frame to the tree. Zones are visited in opening order, so a parent always comes before
// its children. Two zones of one name under one parent, taking 2 ms and 3 ms, add 5 ms to the
// node's total and to its frame sum but only 1 to its frameCount.
void Profiler::fold(Frame& r_frame) {
  Zone* root = r_frame.zone(0);
  std::memcpy(m_root.name, root->name, sizeof(m_root.name));
  m_root.totalCpu += cpuSeconds(*root);
  m_root.totalGpu = m_gpuTiming ? m_root.totalGpu + gpuSeconds(*root) : 0.0;
  ++m_root.frameCount;
  const uint32_t frameNumber = ++m_root.lastFrame;

  struct Level {
    ProfileNode* node;
    const Zone* zone;
  };
  Level stack[kMaxDepth];
  uint32_t depth = 1;
  stack[0] = {&m_root, root};
  for (uint32_t i = 1; i < r_frame.zoneCount; ++i) {
    Zone* zone = r_frame.zone(i);
    // The nearest ancestor on the stack; zones deeper than the stack hang under its last level.
    int32_t found = -1;
    for (const Zone* ancestor = zone->parent; ancestor && found < 0; ancestor = ancestor->parent)
      for (int32_t level = static_cast<int32_t>(depth) - 1; level >= 0; --level)
        if (stack[level].zone == ancestor) {
          found = level;
          break;
        }
    if (found < 0) continue;  // not under this frame's root
    // Drops the levels below the ancestor. This also protects the node pointers: adding a child
    // may move its siblings, and no sibling or descendant of one is left on the stack.
    depth = static_cast<uint32_t>(found) + 1;

    ProfileNode& child = findOrAddChild(*stack[depth - 1].node, zone->name);
    // Frame numbers start at 1 and a new node has lastFrame 0, so its first zone always takes this
    // branch. For an older node, the previous frame's sums go into the minima before being reset.
    if (child.lastFrame != frameNumber) {
      foldMinima(child);
      child.frameCpu = child.frameGpu = 0.0;
      child.lastFrame = frameNumber;
      ++child.frameCount;
    }
    const double cpu = cpuSeconds(*zone);
    child.totalCpu += cpu;
    child.frameCpu += cpu;
    if (zone->query()) {
      const double gpu = gpuSeconds(*zone);
      child.totalGpu += gpu;
      child.frameGpu += gpu;
    }
    if (depth < kMaxDepth) stack[depth++] = {&child, zone};
  }
}

void Profiler::takeResults(ProfileNode& r_destination) {
  if (m_root.frameCount > 0) {
    m_root.totalCpu /= m_root.frameCount;
    m_root.totalGpu /= m_root.frameCount;
  }
  finaliseChildren(m_root);
  r_destination = std::move(m_root);
  // Moving leaves the numbers in place, so the root is replaced to start again from zero counts
  // and fresh minima. Frames still queued are folded into the new tree.
  m_root = ProfileNode();
}

void Profiler::printReport() {
  ProfileNode results;
  takeResults(results);
  for (const std::string& line : profileReportLines(results)) logWarning("%s", line.c_str());
}

std::vector<std::string> profileReportLines(const ProfileNode& p_root) {
  std::vector<std::string> lines;
  char header[96];
  std::snprintf(header, sizeof(header), "---- PROFILE REPORT (average times over %d frames) ----",
                static_cast<int>(p_root.frameCount));
  lines.emplace_back(header);
  appendReportLines(p_root, 0, lines);
  return lines;
}

Profiler& paintFrameProfiler() {
  static Profiler s_profiler;
  return s_profiler;
}

Profiler& generalProfiler() {
  static Profiler s_profiler;
  return s_profiler;
}

// The debug event is issued whether or not the profiler is recording; only the zone depends on
// that.
void profileScopeBegin(Profiler& r_profiler, const char* p_name) {
  cpr::Render::beginDebugEvent(p_name);
  r_profiler.beginZone(p_name);
}

void profileScopeEnd(Profiler& r_profiler, bool p_wait) {
  cpr::Render::endDebugEvent();
  r_profiler.endZone(p_wait);
}

}  // namespace orvo
