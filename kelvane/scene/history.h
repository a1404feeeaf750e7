// The undo history: a bounded list of serialized snapshots (steps) of whatever a writer
// callback writes through the serializer.
//
// Each step is a list of chunks, one per serializer block (a raw data block is two: its header
// and its payload). A chunk whose bytes equal a chunk of the previous step is shared by
// reference, so a step costs memory only for the blocks that changed (its newBytes). Undo and
// redo replay nothing: openReadStream hands the caller a stream over an older or newer step and
// the caller reads the whole state back with its normal reader.
//
//   push(writer) --HistoryWriteStream--> chunks of a new step, matched against the previous
//       step at the expected index first, then by a scan; an unchanged snapshot records nothing
//   openReadStream(delta) --> HistoryReadStream over the step `current` now names
//
// A writer may also skip serialising what it knows to be unchanged: it notes where its blocks
// went in a step (stepSerial, chunkCount) and, writing the next step, repeats that range of the
// previous step (repeatPrevious) while the previous step is still the one it noted. The scene
// writer does so for objects whose kinds summarise what their blocks are made from.
//
// `current` is never clamped: stepping past either end leaves it outside the list and the
// read gives the oldest or newest step.
//
// Main thread only. The chunk id counter and the pending action names (core/actionnames.h)
// are process-wide.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/function.h"
#include "core/smartreference.h"
#include "core/stream.h"

namespace orvo {

class Serializer;

// What a chunk-keeping stream hands out through writeFlush: the chunk that holds the bytes.
// An owner of a large payload keeps it and passes it back as the hint of its next write while
// the payload is unchanged (and forgets it when the payload changes).
class StreamChunk {
 public:
  virtual ~StreamChunk() = default;
};

// One stored serializer block.
class HistoryChunk : public SmartReferenceObject, public StreamChunk {
 public:
  HistoryChunk(const void* p_data, uint64_t p_size);
  ~HistoryChunk() override;
  HistoryChunk(const HistoryChunk&) = delete;
  HistoryChunk& operator=(const HistoryChunk&) = delete;

  const char* data() const { return m_data; }
  uint64_t size() const { return m_size; }
  // From a process-wide counter; the first chunk made has id 1, no chunk has 0.
  uint64_t id() const { return m_id; }

 private:
  char* m_data = nullptr;  // exactly m_size bytes
  uint64_t m_size = 0;
  uint64_t m_id = 0;
};

// A new step's serial: from a process-wide counter, never 0.
uint64_t newHistoryStepSerial();

struct HistoryStep {
  std::vector<SmartReference<HistoryChunk>> chunks;  // the snapshot, in write order
  // Names this list of chunks: a writer that noted where its blocks went in a step reuses
  // them only from the step of that serial. A push found unchanged passes its serial on to the
  // step it repeats (the chunks are the same, index for index); amending gives a new one.
  uint64_t serial = newHistoryStepSerial();
  // Bytes of the chunks this step made itself; for the oldest step after trimming, all of them.
  uint64_t newBytes = 0;
  float seconds = 0.0f;  // time the writer took
  std::string name;
  std::string differences;  // found by verification mode
  HistoryStep* older = nullptr;
  HistoryStep* newer = nullptr;
  bool smallBuffer = false;
  bool duplicate = false;  // repeats its predecessor (made by appendStep with no step)
  // The scene's file holds this step's state (set by markCurrentStepSaved; a duplicate takes it
  // from its predecessor, an amend that changes the step drops it).
  bool savedToFile = false;

  uint64_t totalBytes() const;
};

// A row of the history lists.
struct HistoryEntry {
  std::string name;
  int32_t bytes = 0;  // newBytes, truncated
  float seconds = 0.0f;
  bool duplicate = false;  // in HistoryExtra's rows: inactive
};

class History;

// Staging memory a history keeps between pushes, so that a push does not allocate (and touch
// fresh pages of) its staging buffer again.
struct HistoryStaging {
  char* data = nullptr;  // malloc'd
  int64_t capacity = 0;
  ~HistoryStaging();
};

// The stream a push writes through: bytes are staged until a flush commits them as one chunk.
// While the bytes of the chunk being written equal the start of the chunk the previous step
// has at that place, they are only compared, not copied: an unchanged block costs one
// comparison of its bytes. A difference (or a seek) copies the equal part into the staging
// buffer and staging goes on as usual.
class HistoryWriteStream : public Stream {
 public:
  // p_keep: staging memory to use and hand back (a new buffer is made without it).
  HistoryWriteStream(HistoryStep* p_step, const HistoryStep* p_previous, HistoryStaging* p_keep = nullptr);
  ~HistoryWriteStream() override;
  HistoryWriteStream(const HistoryWriteStream&) = delete;
  HistoryWriteStream& operator=(const HistoryWriteStream&) = delete;

  bool isOpen() const override { return true; }
  int64_t read(void*, int64_t) override { return 0; }
  int64_t write(const void* p_source, int64_t p_count) override;
  bool flush() override;
  // With nothing staged, p_source itself becomes the chunk: *r_chunk, when given, is the hint
  // (a chunk of the previous step that is that very chunk and has the size is shared without
  // comparing bytes; the hint is only compared, never followed) and then names the chunk used. Otherwise write and flush, and *r_chunk becomes null.
  int64_t writeFlush(const void* p_source, int64_t p_count, StreamChunk** r_chunk = nullptr) override;
  // With nothing staged, a piece equal to the chunk the previous step has at that place is
  // shared after one comparison (and, while the whole step so far repeats the previous one,
  // only counted); any other piece is written and flushed.
  bool writeFlushEach(const char* p_source, const uint32_t* p_sizes, uint64_t p_count) override;
  int64_t size() override { return m_committed + m_high; }
  int64_t tell() override { return m_committed + m_position; }
  bool seek(int64_t p_position) override;

  bool allInPlace() const { return m_allInPlace; }
  // Chunks committed so far, counting the leading shared ones not yet copied into the step.
  size_t chunkCount() const { return m_shared + m_step->chunks.size(); }
  // True when everything committed so far repeats the previous step's chunks in full.
  bool unchanged() const {
    return m_previous && m_allInPlace && chunkCount() == m_previous->chunks.size();
  }
  // Copies the leading shared chunks into the step; needed before a step is kept.
  void keepShared();

  // For writers that skip re-writing unchanged blocks: the serials of the step being written
  // and of the one it is compared with (0 without one), and whether nothing is staged (a
  // flush boundary) and nothing failed.
  uint64_t stepSerial() const { return m_step->serial; }
  uint64_t previousSerial() const { return m_previous ? m_previous->serial : 0; }
  const HistoryStep* previousStep() const { return m_previous; }
  bool atChunkBoundary() const { return m_position == 0 && m_high == 0 && !m_failed; }
  // Commits the previous step's chunks [p_first, p_first + p_count), p_bytes in all, as the
  // next chunks of this step, exactly as writing and flushing their bytes again would (shared,
  // in place when they are the chunks expected next), without touching their bytes. False,
  // committing nothing, when bytes are staged or the range is not in the previous step.
  bool repeatPrevious(size_t p_first, size_t p_count, uint64_t p_bytes) {
    // Still the previous step's leading chunks, in place: counted, not copied (the case of
    // every object of an unchanged push, so it is inline).
    if (m_lazy && m_allInPlace && atChunkBoundary() && p_first == m_expected && chunkCount() == m_expected &&
        p_first <= m_previous->chunks.size() && p_count <= m_previous->chunks.size() - p_first) {
      m_shared += p_count;
      m_expected = p_first + p_count;
      m_committed += int64_t(p_bytes);
      m_matching = expectedChunk() != nullptr;
      return true;
    }
    return repeatPreviousElsewhere(p_first, p_count, p_bytes);
  }
  // True when p_written's chunks equal the previous step's from p_first on, chunk for chunk.
  bool previousHolds(const HistoryStep& p_written, size_t p_first) const;

 private:
  HistoryChunk* commit(const char* p_data, int64_t p_count, const StreamChunk* p_hint, bool p_fromWriteFlush);
  bool grow(int64_t p_needed);
  // repeatPrevious past its in-place case.
  bool repeatPreviousElsewhere(size_t p_first, size_t p_count, uint64_t p_bytes);
  // The chunk the bytes being staged are compared with, or null.
  const HistoryChunk* expectedChunk() const {
    return m_previous && m_expected < m_previous->chunks.size() ? m_previous->chunks[m_expected].get() : nullptr;
  }
  // Copies the compared bytes into the staging buffer and ends the comparing.
  void stopMatching();
  // Indices of the previous step's chunks that may equal these bytes: those of their size and
  // ends (in the step's order).
  const std::vector<uint32_t>& previousLike(const char* p_data, uint64_t p_size);

  HistoryStep* m_step;
  const HistoryStep* m_previous;
  char* m_buffer = nullptr;
  int64_t m_capacity = 0;
  int64_t m_position = 0;
  int64_t m_high = 0;
  int64_t m_committed = 0;
  size_t m_expected = 0;
  // While every commit matches the previous step in place, the matches are only counted
  // (they are the previous step's first m_shared chunks) and the step's list stays empty: an
  // unchanged push then builds no chunk list at all.
  size_t m_shared = 0;
  std::unordered_map<uint64_t, std::vector<uint32_t>> m_previousByDigest;  // made at the first use
  bool m_lazy = false;
  bool m_allInPlace = true;
  bool m_failed = false;
  // The staged bytes [0, m_position) are the expected chunk's first bytes, not yet copied.
  bool m_matching = false;
  HistoryStaging* m_keep = nullptr;
};

// Reads one step's chunks as one continuous stream.
class HistoryReadStream : public Stream {
 public:
  explicit HistoryReadStream(const HistoryStep* p_step);

  bool isOpen() const override { return true; }
  // Copies across chunk boundaries; a null destination skips the bytes.
  int64_t read(void* p_destination, int64_t p_count) override;
  int64_t write(const void*, int64_t) override { return 0; }
  int64_t size() override { return m_total; }
  int64_t tell() override { return m_position; }
  // Fails for a position not below the total.
  bool seek(int64_t p_position) override;

 private:
  const HistoryStep* m_step;
  // Where each chunk starts, then the total: a seek finds its chunk by halving, as the scene
  // reader seeks for every block it looks for, in snapshots of tens of thousands of chunks.
  std::vector<int64_t> m_starts;
  int64_t m_position = 0;
  int64_t m_offset = 0;  // inside the current chunk
  int64_t m_total = 0;
  uint32_t m_chunkIndex = 0;
};

class History : public SmartReferenceObject {
 public:
  using Writer = Function<void(Serializer&)>;

  History(int32_t p_mode, int32_t p_maxSteps);
  ~History() override;
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Records a step when what the writer writes differs from the current step; true when one
  // was recorded. An unchanged snapshot keeps the pending names for the next push.
  bool push(const Writer& p_writer);
  // Writes the snapshot over the current step instead of recording a new one, for a change
  // that makes no step of its own: undo then goes past it with the current step's change. The
  // step keeps its name, place and redo steps; true when the snapshot differed. An empty history
  // gets its first step.
  bool amendCurrentStep(const Writer& p_writer);
  // Links a finished step (or, for null, a duplicate of the current step) after the current
  // step, cutting off the redo steps as the detached branch, and trims to maxSteps.
  void appendStep(HistoryStep* p_step);
  // Moves `current` by p_delta (not for maxSteps 0) and returns a stream over the step it now
  // names; null when the history is empty. The caller deletes the stream.
  HistoryReadStream* openReadStream(int32_t p_delta);
  virtual bool hasDetachedBranch() const { return m_detached != nullptr; }
  // Re-attaches the redo branch the last push cut off; the caller then reads the current step
  // again (a step of 0).
  virtual bool restoreDetachedBranch();
  void clear();

  // The step whose state is in the scene's file: marking one unmarks every other (the detached
  // branch too). A step trimmed, cleared or amended away takes the mark with it, so afterwards
  // no step matches the file.
  void markCurrentStepSaved();
  void clearSavedMark();
  bool isCurrentStepSaved() const;

  // The step at p_index from the oldest; the empty entry for 0 or less and past the newest
  // (the oldest step reports no size or time). An empty name reads "Unnamed Action".
  HistoryEntry getEntry(int32_t p_index) const;
  // One entry per step, oldest first; the first is named "Initial State".
  std::vector<HistoryEntry> getEntries() const;
  int32_t stepCount() const;
  bool canRedo() const;
  HistoryStep* currentStep() const;
  std::string currentStepName() const;
  int32_t currentIndex() const { return m_current; }
  int32_t mode() const { return m_mode; }
  int32_t maxSteps() const { return m_maxSteps; }
  HistoryStep* oldestStep() const { return m_oldest; }
  HistoryStep* detachedBranch() const { return m_detached; }

  // "HISTORY STACK, newest on top (total ...):" and one line per step, newest first; "History
  // is Empty" for an empty history.
  std::string describe() const;
  void logStack() const;

  bool smallBuffer = false;  // 1024-byte staging instead of 16 MiB

 private:
  friend class HistoryWriteStream;
  static void deleteSteps(HistoryStep* p_first);

  int32_t m_mode;
  int32_t m_maxSteps;
  int32_t m_current = 0;
  HistoryStep* m_oldest = nullptr;
  HistoryStep* m_detached = nullptr;
  int32_t m_detachedAt = -1;
  HistoryStaging m_staging;
};

// Byte counts for lists: "512\tB", "1.50\tKB" (from the low 32 bits of the value).
std::string formatHistoryBytes(uint64_t p_bytes);

// Verification mode mirrors the "undoVerificationCheck" preference; the verification pass is
// on only while the application re-pushes right after an undo or redo.
bool isHistoryVerificationOn();
void setHistoryVerification(bool p_on);
bool isHistoryVerificationPass();
void setHistoryVerificationPass(bool p_on);

// The check of reused blocks (a test and debugging switch, also on in verification mode):
// a writer about to reuse an object's blocks from the previous step writes the object anyway,
// compares, logs any difference and then keeps what it wrote. The counts are process-wide.
bool isHistoryReuseCheckOn();
void setHistoryReuseCheck(bool p_on);
struct HistoryReuseCounts {
  uint64_t reused = 0;      // objects whose blocks were taken from the previous step
  uint64_t written = 0;     // objects that could have been reused but had changed
  uint64_t mismatched = 0;  // objects the check found changed although nothing noted it
};
HistoryReuseCounts& historyReuseCounts();

}  // namespace orvo
