/*
 * Keeps an undo history as a doubly linked list of steps, each a sequence of reference-counted
 * chunks, so that a step shares the chunks it has in common with the step before it. A push or an
 * amendment runs the writer through a write stream that compares the serialized bytes with the
 * previous step chunk by chunk and allocates only what differs; a writer that repeats the step
 * exactly leaves the list as it is. Undo and redo move the current index and read that step's
 * chunks back as one continuous stream. A push made after an undo cuts off the newer steps but
 * keeps them as one detached branch, which can be put back until the next append or clear.
 */
#include "scene/history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "core/actionnames.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/rangeworkers.h"
#include "core/serializer.h"
#include "mesh/meshhash.h"

namespace orvo {

namespace {

// Both counters are incremented before use, so ids and serials start at 1. They are plain integers
// shared by every history, so chunks and steps are to be made on one thread at a time.
uint64_t s_chunkIds = 0;
uint64_t s_stepSerials = 0;
bool s_verification = false;
bool s_verificationPass = false;
bool s_reuseCheck = false;
HistoryReuseCounts s_reuseCounts;

// 16 MiB, so that most blocks are staged without a realloc; a step with smallBuffer starts at 1
// KiB instead. Either is only a starting size, since grow() doubles it when a block needs more.
constexpr int64_t kLargeStaging = 0x1000000;
constexpr int64_t kSmallStaging = 1024;
// Chunks from this size on are copied on several threads, in pieces of kCopyPiece.
constexpr uint64_t kParallelCopy = uint64_t(8) << 20;
constexpr uint64_t kCopyPiece = uint64_t(2) << 20;

// The first 8 bytes (fewer when shorter, up to a zero byte) as text: a block's name.
std::string chunkLabel(const char* p_data, int64_t p_size) {
  std::string label;
  for (int64_t i = 0; i < p_size && i < 8 && p_data[i]; ++i) label.push_back(p_data[i]);
  return label;
}

// The short comparison of two serialized blocks; empty when either cannot be read as one.
std::string compareBlocks(const char* p_a, int64_t p_aSize, const char* p_b, int64_t p_bSize) {
  MemoryReadStream aStream(p_a, p_aSize);
  MemoryReadStream bStream(p_b, p_bSize);
  Serializer aSerializer(&aStream);
  Serializer bSerializer(&bStream);
  Serializer::ReadBlock a(uint64_t(0), aSerializer);
  Serializer::ReadBlock b(uint64_t(0), bSerializer);
  if (!a.found() || !b.found()) return std::string();
  return describeBlockDifference(a, b, false);
}

}  // namespace

bool isHistoryVerificationOn() { return s_verification; }
void setHistoryVerification(bool p_on) { s_verification = p_on; }
bool isHistoryVerificationPass() { return s_verificationPass; }
void setHistoryVerificationPass(bool p_on) { s_verificationPass = p_on; }
// Full verification includes the reuse check, so turning the latter off alone has no effect while
// verification is on.
bool isHistoryReuseCheckOn() { return s_reuseCheck || s_verification; }
void setHistoryReuseCheck(bool p_on) { s_reuseCheck = p_on; }
HistoryReuseCounts& historyReuseCounts() { return s_reuseCounts; }
uint64_t newHistoryStepSerial() { return ++s_stepSerials; }

// Divides only while the value is above 1024, so exactly 1024 still shows as bytes and 1536
// becomes 1.50 KB. Plain bytes get no decimals, and a tab separates number and unit.
std::string formatHistoryBytes(uint64_t p_bytes) {
  static const char* const units[4] = {"B", "KB", "MB", "GB"};
  float x = float(uint32_t(p_bytes));
  int unit = 0;
  while (x > 1024.0f && unit < 3) {
    x /= 1024.0f;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f\t%s", unit == 0 ? 0 : 2, double(x), units[unit]);
  return text;
}

// ---- Chunks and steps ----

HistoryChunk::HistoryChunk(const void* p_data, uint64_t p_size) : m_size(p_size), m_id(++s_chunkIds) {
  // An empty chunk still allocates one byte, so a null m_data means a failed allocation and
  // nothing else. The size is then set to 0, which is how commit() notices the failure: the
  // chunk's size no longer equals the count it asked for.
  m_data = static_cast<char*>(std::malloc(p_size ? p_size : 1));
  if (!m_data || !p_size) {
  } else if (p_size < kParallelCopy) {
    std::memcpy(m_data, p_data, p_size);
  } else {
    // A large payload (a mesh's arrays) is copied in pieces on the range workers.
    const char* from = static_cast<const char*>(p_data);
    // Rounded up so that the remainder gets a piece of its own: 9 MiB gives 5 pieces, the last of
    // 1 MiB. The end of a range is clamped to p_size for that short piece. The pieces do not
    // overlap, so the workers need no locking.
    const uint32_t pieces = uint32_t((p_size + kCopyPiece - 1) / kCopyPiece);
    forEachRange(pieces, 1, [&](uint32_t p_first, uint32_t p_end) {
      const uint64_t begin = uint64_t(p_first) * kCopyPiece, end = std::min<uint64_t>(p_size, uint64_t(p_end) * kCopyPiece);
      std::memcpy(m_data + begin, from + begin, size_t(end - begin));
    });
  }
  if (!m_data) m_size = 0;
}

HistoryChunk::~HistoryChunk() { std::free(m_data); }

uint64_t HistoryStep::totalBytes() const {
  uint64_t total = 0;
  for (const SmartReference<HistoryChunk>& chunk : chunks) total += chunk->size();
  return total;
}

// ---- Write stream ----

HistoryStaging::~HistoryStaging() { std::free(data); }

// Sets up the two savings the stream works with. While m_lazy holds, leading chunks equal to the
// previous step's are only counted in m_shared and the step's own list stays empty; while
// m_matching holds, written bytes are only compared with the expected chunk and not staged. Both
// need a previous step to compare with.
HistoryWriteStream::HistoryWriteStream(HistoryStep* p_step, const HistoryStep* p_previous, HistoryStaging* p_keep)
    : m_step(p_step), m_previous(p_previous) {
  // A larger block grows the staging on demand.
  const int64_t capacity = p_step->smallBuffer ? kSmallStaging : kLargeStaging;
  // The staging buffer is taken over from the history and its owner's pointer cleared, so that
  // only one of them holds it at a time; the destructor hands it back, possibly grown. A
  // small-buffer step leaves it alone and allocates its own.
  if (p_keep && !p_step->smallBuffer) {
    m_keep = p_keep;
    m_buffer = p_keep->data;
    m_capacity = p_keep->capacity;
    p_keep->data = nullptr;
    p_keep->capacity = 0;
  }
  if (!m_buffer) {
    m_buffer = static_cast<char*>(std::malloc(size_t(capacity)));
    m_capacity = m_buffer ? capacity : 0;
  }
  m_lazy = p_previous && !p_previous->chunks.empty() && m_step->chunks.empty();
  if (!m_lazy) m_step->chunks.reserve(1024);
  m_matching = expectedChunk() != nullptr;
}

// Turns the counted leading chunks into real entries of the step, followed by those already in its
// list. It has to run before any chunk is added out of place, or the order would be lost, and
// before the stream goes away if the step is to be kept, or the step would lack the counted
// chunks. A second call does nothing.
void HistoryWriteStream::keepShared() {
  if (!m_lazy) return;
  m_lazy = false;
  std::vector<SmartReference<HistoryChunk>> later = std::move(m_step->chunks);
  m_step->chunks.clear();
  m_step->chunks.reserve(m_previous->chunks.size() + later.size());
  m_step->chunks.assign(m_previous->chunks.begin(), m_previous->chunks.begin() + ptrdiff_t(m_shared));
  for (SmartReference<HistoryChunk>& chunk : later) m_step->chunks.push_back(std::move(chunk));
  m_shared = 0;
}

HistoryWriteStream::~HistoryWriteStream() {
  // The buffer goes back only if the staging it came from is still empty; otherwise it is freed
  // here, so neither buffer leaks.
  if (m_keep && !m_keep->data) {
    m_keep->data = m_buffer;
    m_keep->capacity = m_capacity;
  } else {
    std::free(m_buffer);
  }
}


// Leaves compare-only mode. The bytes matched so far were never staged, but they equal the start
// of the expected chunk, so they are copied from there. This must happen before m_expected moves
// on, since expectedChunk() would then give another chunk.
void HistoryWriteStream::stopMatching() {
  if (!m_matching) return;
  m_matching = false;
  if (m_high == 0) return;
  if (!grow(m_high)) {
    m_failed = true;
    return;
  }
  std::memcpy(m_buffer, expectedChunk()->data(), size_t(m_high));
}

// Doubles the capacity until it is enough: from 1024 bytes, a need of 5000 gives 8192. The staged
// bytes survive the realloc, and after a failure the old buffer and capacity stay valid.
bool HistoryWriteStream::grow(int64_t p_needed) {
  if (p_needed <= m_capacity) return true;
  int64_t capacity = m_capacity > 0 ? m_capacity : kSmallStaging;
  while (capacity < p_needed) capacity *= 2;
  char* grown = static_cast<char*>(std::realloc(m_buffer, size_t(capacity)));
  if (!grown) return false;
  m_buffer = grown;
  m_capacity = capacity;
  return true;
}

// Adds bytes at the current position. Take an expected chunk of 100 bytes: writes of 40 and 60
// equal bytes only move m_position to 100. If the 60 differ, stopMatching() first brings the 40
// into the buffer and the 60 are copied after them. A failed allocation writes nothing, returns 0
// and sets m_failed, which flush() reports later.
int64_t HistoryWriteStream::write(const void* p_source, int64_t p_count) {
  if (p_count <= 0) return 0;
  if (m_matching) {
    // Appending bytes that continue the expected chunk: compared only.
    const HistoryChunk* expected = expectedChunk();
    // Only a write at the very end can continue the match, and it must not run past the expected
    // chunk. Anything else needs the bytes in the buffer.
    if (m_position == m_high && uint64_t(m_high + p_count) <= expected->size() &&
        std::memcmp(expected->data() + m_high, p_source, size_t(p_count)) == 0) {
      m_position += p_count;
      m_high = m_position;
      return p_count;
    }
    stopMatching();
  }
  if (!grow(m_position + p_count)) {
    m_failed = true;
    return 0;
  }
  std::memcpy(m_buffer + m_position, p_source, size_t(p_count));
  m_position += p_count;
  m_high = std::max(m_high, m_position);
  return p_count;
}

// Ends the current chunk. The commit takes m_high bytes rather than m_position, so a seek back to
// patch earlier bytes does not cut off what follows them. If only the beginning of the expected
// chunk was matched, its bytes have to be staged first, as the new chunk is shorter.
bool HistoryWriteStream::flush() {
  if (m_position > 0) {
    const HistoryChunk* expected = m_matching ? expectedChunk() : nullptr;
    if (expected && uint64_t(m_high) == expected->size()) {
      // The whole chunk equals the expected one: commit compares nothing more and copies nothing.
      commit(expected->data(), m_high, expected, false);
    } else {
      stopMatching();
      commit(m_buffer, m_high, nullptr, false);
    }
  }
  return !m_failed;
}

// With nothing staged, the source becomes a chunk of its own without passing through the buffer. A
// chunk passed in through r_chunk is a hint: if it is the candidate and the sizes agree, commit()
// takes it as equal without comparing bytes, so the caller may pass it only while its data is
// unchanged. The chunk used is handed back the same way.
int64_t HistoryWriteStream::writeFlush(const void* p_source, int64_t p_count, StreamChunk** r_chunk) {
  if (m_position <= 0) {
    HistoryChunk* chunk = commit(static_cast<const char*>(p_source), p_count, r_chunk ? *r_chunk : nullptr, r_chunk != nullptr);
    if (r_chunk) *r_chunk = chunk;
    return chunk ? p_count : 0;
  }
  const int64_t written = write(p_source, p_count);
  flush();
  // The bytes were joined to those already staged, so no chunk holds them alone and there is none
  // to hand back.
  if (r_chunk) *r_chunk = nullptr;
  return written;
}

// Writes consecutive pieces of p_source, each ended by a flush, with the same result as a write()
// and flush() per piece. Bytes staged before the call join the first piece.
bool HistoryWriteStream::writeFlushEach(const char* p_source, const uint32_t* p_sizes, uint64_t p_count) {
  bool ok = true;
  for (uint64_t i = 0; i < p_count; ++i) {
    const uint32_t size = p_sizes[i];
    const char* piece = p_source;
    p_source += size;
    if (m_position == 0 && m_high == 0 && !m_failed) {
      // Nothing staged: a piece equal to the expected chunk is shared as commit() shares an
      // in-place match, without staging or comparing it a second time.
      if (size == 0) continue;  // a flush with nothing staged commits nothing
      const HistoryChunk* expected = expectedChunk();
      // The chunks lie apart on the heap: the ones expected next are fetched meanwhile.
      if (m_previous && m_expected + 4 < m_previous->chunks.size()) {
        // The chunk object is fetched four ahead and its data two ahead, because data() reads the
        // object, which by then was requested two pieces earlier.
        __builtin_prefetch(m_previous->chunks[m_expected + 4].get());
        __builtin_prefetch(m_previous->chunks[m_expected + 2]->data());
      }
      if (expected && expected->size() == size && std::memcmp(expected->data(), piece, size) == 0) {
        const size_t index = chunkCount();
        const size_t at = m_expected++;
        // m_expected is already past the matched chunk here, so the test says that the step so far
        // is exactly the previous one's first chunks. Otherwise the chunk has to be listed
        // explicitly.
        if (m_lazy && m_allInPlace && index + 1 == m_expected) {
          ++m_shared;
        } else {
          keepShared();
          m_step->chunks.push_back(m_previous->chunks[at]);
        }
        m_committed += size;
        m_matching = expectedChunk() != nullptr;
        continue;
      }
    }
    if (write(piece, size) != int64_t(size)) ok = false;
    if (!flush()) ok = false;
  }
  return ok && !m_failed;
}

// Shares a run of the previous step's chunks without the data being serialized again. p_bytes must
// be the total size of those chunks, since the stream position advances by it unchecked. On false
// nothing has been taken and the caller has to write the data itself.
bool HistoryWriteStream::repeatPreviousElsewhere(size_t p_first, size_t p_count, uint64_t p_bytes) {
  if (!atChunkBoundary() || !m_previous || p_first > m_previous->chunks.size() ||
      p_count > m_previous->chunks.size() - p_first)
    return false;
  // With chunks 0 to 4 counted and p_first at 5, the run extends the count. A run from 9 is out of
  // place: the counted chunks are listed first, then the run, and the next chunk is expected right
  // after it.
  const size_t index = chunkCount();
  if (m_lazy && m_allInPlace && index == m_expected && p_first == m_expected) {
    // Still the previous step's leading chunks: counted, not copied.
    m_shared += p_count;
  } else {
    if (p_first != m_expected) {
      if (m_allInPlace && isHistoryVerificationOn() && p_count > 0) {
        const HistoryChunk& chunk = *m_previous->chunks[p_first];
        const std::string label = chunkLabel(chunk.data(), int64_t(chunk.size()));
        logInfo("(First Out-Of-Place History: '%s')", label.c_str());
        logInfo("(Out-Of-Place History: '%s')", label.c_str());
        if (isHistoryVerificationPass()) logError("History difference found during verification pass!\n");
      }
      m_allInPlace = false;
    }
    keepShared();
    for (size_t i = 0; i < p_count; ++i) m_step->chunks.push_back(m_previous->chunks[p_first + i]);
  }
  m_expected = p_first + p_count;
  m_committed += int64_t(p_bytes);
  m_matching = expectedChunk() != nullptr;
  return true;
}

// Compares chunk by chunk, so equal bytes divided at other places do not count as held. An empty
// p_written is held at any p_first within the previous step.
bool HistoryWriteStream::previousHolds(const HistoryStep& p_written, size_t p_first) const {
  if (!m_previous || p_first > m_previous->chunks.size() ||
      p_written.chunks.size() > m_previous->chunks.size() - p_first)
    return false;
  for (size_t i = 0; i < p_written.chunks.size(); ++i) {
    const HistoryChunk& a = *p_written.chunks[i];
    const HistoryChunk& b = *m_previous->chunks[p_first + i];
    if (a.size() != b.size() || (a.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) != 0)) return false;
  }
  return true;
}

// Reaches only the bytes staged since the last commit, because committed chunks may be shared with
// other steps and are not rewritten. Matching stops, since a write in the middle needs real bytes
// in the buffer. m_high stays, so the bytes after the new position are kept.
bool HistoryWriteStream::seek(int64_t p_position) {
  if (p_position < m_committed || p_position > m_committed + m_high) return false;
  stopMatching();
  m_position = p_position - m_committed;
  return true;
}

namespace {

// A digest of a chunk's size and of its first and last bytes: chunks of one size often share
// their headers (every key of a long curve is a block of one size), so the size alone sent a
// changed key to compare with every other key. Reading only the ends keeps the digest cheap
// for large chunks; equal digests are still compared in full.
uint64_t chunkDigest(const char* p_data, uint64_t p_size) {
  constexpr uint64_t kEnd = 64;
  const uint64_t hash = fnv1Hash(&p_size, sizeof(p_size));
  // Up to 128 bytes are hashed whole. Of 200 bytes only 0 to 63 and 136 to 199 are, so a change at
  // byte 100 leaves the digest as it was.
  if (p_size <= 2 * kEnd) return fnv1Hash(p_data, p_size, hash);
  return fnv1Hash(p_data + p_size - kEnd, kEnd, fnv1Hash(p_data, kEnd, hash));
}

}  // namespace

// The index over the previous step is built at the first out-of-place chunk, so a snapshot that
// stays in place never pays for it. Indices are added in ascending order, which lets the caller
// take the first equal one as the earliest.
const std::vector<uint32_t>& HistoryWriteStream::previousLike(const char* p_data, uint64_t p_size) {
  if (m_previousByDigest.empty() && m_previous)
    for (uint32_t i = 0; i < uint32_t(m_previous->chunks.size()); ++i) {
      const HistoryChunk& chunk = *m_previous->chunks[i];
      m_previousByDigest[chunkDigest(chunk.data(), chunk.size())].push_back(i);
    }
  static const std::vector<uint32_t> kNone;
  const auto it = m_previousByDigest.find(chunkDigest(p_data, p_size));
  return it == m_previousByDigest.end() ? kNone : it->second;
}

// Ends a chunk by sharing an equal one of the previous step or by allocating a new one. With
// previous chunks A B C D and new data A X C D, A is counted in place; X matches nothing, so it is
// allocated and C is expected next; C and D then match at once. Only X adds to newBytes. If B is
// dropped instead, C is found one past the expected index and D follows in place.
HistoryChunk* HistoryWriteStream::commit(const char* p_data, int64_t p_count, const StreamChunk* p_hint,
                                         bool p_fromWriteFlush) {
  HistoryChunk* found = nullptr;
  const size_t index = chunkCount();
  if (m_previous && !m_previous->chunks.empty()) {
    const auto& previous = m_previous->chunks;
    auto equal = [&](HistoryChunk* p_chunk) {
      if (p_chunk->size() != uint64_t(p_count)) return false;
      if (p_hint && p_hint == static_cast<const StreamChunk*>(p_chunk)) return true;
      return p_count == 0 || std::memcmp(p_chunk->data(), p_data, size_t(p_count)) == 0;
    };
    if (m_expected < previous.size() && equal(previous[m_expected].get())) {
      found = previous[m_expected].get();
      ++m_expected;
      if (m_lazy && m_allInPlace && index + 1 == m_expected) {
        // Still the previous step's leading chunks: counted, not copied.
        ++m_shared;
        m_committed += p_count;
        m_position = 0;
        m_high = 0;
        m_matching = expectedChunk() != nullptr;
        return found;
      }
    } else {
      // Out of place. The chunk after the expected one is tried before the scan from the first:
      // after one changed block the rest of an edited snapshot follows in place again, and an
      // early chunk of equal bytes (small blocks repeat) would send the expected index back
      // and make every following block scan. Which of several equal chunks is shared changes
      // neither the snapshot nor its size.
      size_t i = previous.size();
      if (m_expected + 1 < previous.size() && equal(previous[m_expected + 1].get())) {
        i = m_expected + 1;
      } else {
        // The first equal chunk in the step's order; a chunk of another size never is.
        for (uint32_t k : previousLike(p_data, uint64_t(p_count)))
          if (equal(previous[k].get())) {
            i = k;
            break;
          }
      }
      if (i < previous.size()) {
        found = previous[i].get();
        m_expected = i + 1;
        if (m_allInPlace && isHistoryVerificationOn()) {
          const std::string label = chunkLabel(p_data, p_count);
          logInfo("(First Out-Of-Place History: '%s')", label.c_str());
          logInfo("(Out-Of-Place History: '%s')", label.c_str());
          if (index < previous.size())
            m_step->differences +=
                compareBlocks(previous[index]->data(), int64_t(previous[index]->size()), p_data, p_count);
          if (isHistoryVerificationPass()) logError("History difference found during verification pass!\n");
        }
      }
      // A block that matches nothing most often replaced the expected one: expect the next.
      if (!found) ++m_expected;
      m_allInPlace = false;
    }
  }
  keepShared();
  if (found) {
    m_step->chunks.emplace_back(found);
  } else {
    if (m_previous && isHistoryVerificationOn() && !p_fromWriteFlush) {
      logInfo("(New History: '%s')", chunkLabel(p_data, p_count).c_str());
      if (isHistoryVerificationPass()) logError("New history found during verification pass!\n");
    }
    found = new HistoryChunk(p_data, uint64_t(p_count));
    // A chunk whose allocation failed reports size 0. It is still added, so the failure is visible
    // only through m_failed.
    if (found->size() != uint64_t(p_count)) m_failed = true;
    m_step->chunks.emplace_back(found);
    m_step->newBytes += uint64_t(p_count);
  }
  m_committed += p_count;
  m_position = 0;
  m_high = 0;
  m_matching = expectedChunk() != nullptr;
  return found;
}

// ---- Read stream ----

HistoryReadStream::HistoryReadStream(const HistoryStep* p_step) : m_step(p_step) {
  // m_starts gets the offset of each chunk plus the total as a last entry, so a seek can use a
  // binary search. A null step gives the single entry 0: reads then return 0 and seeks fail.
  m_total = p_step ? int64_t(p_step->totalBytes()) : 0;
  int64_t start = 0;
  if (p_step) {
    m_starts.reserve(p_step->chunks.size() + 1);
    for (const SmartReference<HistoryChunk>& chunk : p_step->chunks) {
      m_starts.push_back(start);
      start += int64_t(chunk->size());
    }
  }
  m_starts.push_back(start);
}

// Continues across chunk borders and returns fewer bytes than asked for at the end of the step. A
// null destination skips the bytes while still moving the position.
int64_t HistoryReadStream::read(void* p_destination, int64_t p_count) {
  int64_t done = 0;
  char* out = static_cast<char*>(p_destination);
  while (done < p_count && m_step && m_chunkIndex < m_step->chunks.size()) {
    const HistoryChunk& chunk = *m_step->chunks[m_chunkIndex];
    const int64_t left = int64_t(chunk.size()) - m_offset;
    if (left <= 0) {
      ++m_chunkIndex;
      m_offset = 0;
      continue;
    }
    const int64_t n = std::min(left, p_count - done);
    if (out) std::memcpy(out + done, chunk.data() + m_offset, size_t(n));
    done += n;
    m_offset += n;
    m_position += n;
  }
  return done;
}

// With chunk sizes 10, 0 and 5 the starts are 0, 10, 10 and 15; position 10 gives index 2, the
// chunk that really holds the byte. The position just past the last byte is refused, and a refused
// seek leaves the stream where it was.
bool HistoryReadStream::seek(int64_t p_position) {
  if (p_position < 0 || p_position >= m_total || p_position >= m_starts.back()) return false;
  // The last chunk starting at or before the position: past any empty chunks that start there.
  const size_t i = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), p_position) - m_starts.begin()) - 1;
  m_chunkIndex = uint32_t(i);
  m_offset = p_position - m_starts[i];
  m_position = p_position;
  return true;
}

// ---- History ----

History::History(int32_t p_mode, int32_t p_maxSteps) : m_mode(p_mode), m_maxSteps(p_maxSteps) {}

History::~History() { clear(); }

// Frees the given step and all newer ones, so whoever still links to p_first must drop that link.
// Chunks that other steps share survive through their reference counts.
void History::deleteSteps(HistoryStep* p_first) {
  while (p_first) {
    HistoryStep* next = p_first->newer;
    delete p_first;
    p_first = next;
  }
}

void History::clear() {
  deleteSteps(m_detached);
  m_detached = nullptr;
  m_detachedAt = -1;
  deleteSteps(m_oldest);
  m_oldest = nullptr;
  m_current = 0;
}

// The saved step may lie in the detached branch, which the main list does not reach, so both lists
// are walked.
void History::clearSavedMark() {
  for (HistoryStep* step = m_oldest; step; step = step->newer) step->savedToFile = false;
  for (HistoryStep* step = m_detached; step; step = step->newer) step->savedToFile = false;
}

void History::markCurrentStepSaved() {
  clearSavedMark();
  if (HistoryStep* step = currentStep()) step->savedToFile = true;
}

bool History::isCurrentStepSaved() const {
  const HistoryStep* step = currentStep();
  return step && step->savedToFile;
}

// Walks from the oldest step and stops at the newest, so an index past the end gives the newest
// step and a negative one the oldest. The result is null only for an empty history.
HistoryStep* History::currentStep() const {
  HistoryStep* step = m_oldest;
  for (int32_t i = 0; step && i < m_current && step->newer; ++i) step = step->newer;
  return step;
}

bool History::push(const Writer& p_writer) {
  const auto start = std::chrono::steady_clock::now();
  HistoryStep* previous = currentStep();
  auto* step = new HistoryStep();
  step->smallBuffer = smallBuffer;
  step->older = previous;
  bool unchanged = false;
  {
    // The stream lives in its own block: its destructor returns the buffer to m_staging, and it
    // must be gone before the step it writes to is deleted. keepShared() is left out for an
    // unchanged step, which is thrown away anyway.
    HistoryWriteStream stream(step, previous, &m_staging);
    Serializer serializer(&stream, uint16_t(m_mode));
    if (p_writer) p_writer(serializer);
    stream.flush();
    unchanged = stream.unchanged();
    if (!unchanged) stream.keepShared();
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  step->seconds = float(elapsed.count()) / 1000.0f;
  if (unchanged) {
    // The chunks are the previous step's, index for index: what was noted of this push holds.
    if (previous) previous->serial = step->serial;
    delete step;
    return false;
  }
  // The action name is taken only once a step is really added; a push without a change returns
  // before this.
  step->name = takePendingActionName();
  if (m_mode == 2 && step->name.empty()) step->name += takeCameraActionName();
  appendStep(step);
  return true;
}

// Replaces the current step's content without adding a step, so the steps before and after it and
// the detached branch stay. The new content is compared with the current step itself, and without
// any step this is an ordinary push.
bool History::amendCurrentStep(const Writer& p_writer) {
  HistoryStep* current = currentStep();
  if (!current) return push(p_writer);
  HistoryStep step;
  step.smallBuffer = smallBuffer;
  bool unchanged = false;
  {
    HistoryWriteStream stream(&step, current, &m_staging);
    Serializer serializer(&stream, uint16_t(m_mode));
    if (p_writer) p_writer(serializer);
    stream.flush();
    unchanged = stream.unchanged();
    if (!unchanged) stream.keepShared();
  }
  current->serial = step.serial;
  if (unchanged) return false;
  // The content no longer equals what was saved or copied, so both marks go.
  current->savedToFile = false;
  current->chunks = std::move(step.chunks);
  current->smallBuffer = step.smallBuffer;
  current->duplicate = false;
  // The step's own bytes are those of its chunks that the step before it does not hold.
  std::unordered_set<const HistoryChunk*> older;
  if (current->older) {
    for (const SmartReference<HistoryChunk>& chunk : current->older->chunks) older.insert(chunk.get());
  }
  // The stream counted new bytes against the old content of this same step, so the figure is
  // rebuilt against the step before. Shared chunks are the same objects, so comparing pointers is
  // enough.
  current->newBytes = 0;
  for (const SmartReference<HistoryChunk>& chunk : current->chunks) {
    if (!older.count(chunk.get())) current->newBytes += chunk->size();
  }
  return true;
}

// Takes ownership of p_step and makes it the newest and current step. A null p_step repeats the
// current one: the copy shares its chunks and is marked as a duplicate.
void History::appendStep(HistoryStep* p_step) {
  HistoryStep* current = currentStep();
  if (!current && !p_step) {
    logError("Invalid history push");
    return;
  }
  const bool real = p_step != nullptr;
  if (!p_step) {
    p_step = new HistoryStep();
    p_step->chunks = current->chunks;
    p_step->seconds = current->seconds;
    p_step->name = current->name;
    p_step->differences = current->differences;
    p_step->smallBuffer = current->smallBuffer;
    p_step->duplicate = true;
    p_step->savedToFile = current->savedToFile;
  }
  p_step->older = current;
  p_step->newer = nullptr;
  if (current) {
    // Only one detached branch is kept, so the earlier one is freed before the steps after the
    // current one take its place. With nothing to redo, the branch becomes null.
    deleteSteps(m_detached);
    m_detached = current->newer;
    m_detachedAt = m_current;
    current->newer = p_step;
  }
  if (!m_oldest) m_oldest = p_step;

  uint32_t count = 0;
  for (HistoryStep* at = p_step; at; at = at->older) {
    ++count;
    if (count < uint32_t(m_maxSteps)) continue;
    // Steps older than this one go; a detached branch hanging from one of them loses its link.
    for (HistoryStep* old = at->older; old;) {
      HistoryStep* next = old->older;
      if (m_detached && m_detached->older == old) m_detached->older = nullptr;
      delete old;
      old = next;
    }
    at->older = nullptr;
    // Nothing older holds any of its chunks now, so all its bytes count as its own.
    at->newBytes = at->totalBytes();
    m_oldest = at;
    break;
  }
  // The count stops at the limit: with at most 3 steps, a fourth removes the oldest and the
  // current index stays 2.
  m_current = int32_t(count) - 1;
  if (real && isHistoryVerificationOn()) logStack();
}

// Moves by p_delta, such as -1 for undo and 1 for redo, and opens the step reached; 0 reads the
// current one again. With m_maxSteps at 0 the index does not move. The caller owns the stream,
// which reads the step's own chunks and so must not outlive it.
HistoryReadStream* History::openReadStream(int32_t p_delta) {
  if (m_maxSteps != 0) m_current += p_delta;
  if (isHistoryVerificationOn()) logStack();
  HistoryStep* step = currentStep();
  if (!step) return nullptr;
  return new HistoryReadStream(step);
}

// Undoes the cut made by the last append. With steps S0 S1 S2, an undo to S1 and a push of S3
// detach S2 at index 1; restoring deletes S3, links S2 behind S1 again and leaves S1 current, so
// S2 can be redone.
bool History::restoreDetachedBranch() {
  if (!m_detached) return false;
  m_current = m_detachedAt;
  HistoryStep* at = currentStep();
  if (at && at->newer && at->newer != m_detached) {
    // The branch may only be linked behind the step it was cut from; a different older link means
    // the list has changed since.
    if (m_detached->older != at) {
      logError("State mismatch with history restore");
      return false;
    }
    deleteSteps(at->newer);
    at->newer = m_detached;
  } else if (at && !at->newer) {
    deleteSteps(m_detached);
  }
  m_detached = nullptr;
  return true;
}

int32_t History::stepCount() const {
  int32_t count = 0;
  for (HistoryStep* step = m_oldest; step; step = step->newer) ++count;
  return count;
}

bool History::canRedo() const {
  HistoryStep* step = currentStep();
  return step && step->newer && m_current < stepCount() - 1;
}

std::string History::currentStepName() const {
  HistoryStep* step = currentStep();
  return step ? step->name : std::string();
}

HistoryEntry History::getEntry(int32_t p_index) const {
  HistoryEntry entry;
  // Index 0 and anything outside the list give a default entry; getEntries() names the first one
  // itself.
  if (p_index <= 0) return entry;
  HistoryStep* step = m_oldest;
  for (int32_t i = 0; step && i < p_index; ++i) step = step->newer;
  if (!step) return entry;
  entry.name = step->name.empty() ? "Unnamed Action" : step->name;
  entry.bytes = int32_t(step->newBytes);
  entry.seconds = step->seconds;
  entry.duplicate = step->duplicate;
  return entry;
}

std::vector<HistoryEntry> History::getEntries() const {
  std::vector<HistoryEntry> entries;
  int32_t index = 0;
  for (HistoryStep* step = m_oldest; step; step = step->newer) entries.push_back(getEntry(index++));
  if (!entries.empty()) entries[0].name = "Initial State";
  return entries;
}

std::string History::describe() const {
  if (!m_oldest) return "History is Empty";
  uint64_t total = 0;
  std::vector<const HistoryStep*> steps;
  for (HistoryStep* step = m_oldest; step; step = step->newer) {
    // Sums what each step added, so a chunk shared by several steps is not counted again for each
    // of them.
    total += step->newBytes;
    steps.push_back(step);
  }
  const HistoryStep* current = currentStep();
  std::string text = "HISTORY STACK, newest on top (total " + formatHistoryBytes(total) + "):\n";
  char line[512];
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const uint64_t identity = uint64_t(reinterpret_cast<uintptr_t>(*it));
    std::snprintf(line, sizeof(line), "%s\t%.8llx %.8llx: %8s %.0f ms      ", *it == current ? " ->" : "",
                  (unsigned long long)(identity >> 32), (unsigned long long)(identity & 0xFFFFFFFFu),
                  formatHistoryBytes((*it)->newBytes).c_str(), double((*it)->seconds) * 1000.0);
    text += line;
    // Appended outside the fixed line buffer, so a long name is not cut off.
    text += (*it)->name;
    text += '\n';
  }
  return text;
}

void History::logStack() const { logInfo("%s\n==============================", describe().c_str()); }

}  // namespace orvo
