/*
 * Greedy LZW in one pass: compressLZW grows the current string while Dictionary knows it, then
 * gives its code to CodeWriter, adds the string one byte longer and starts again from that last
 * byte. The hash is extended byte by byte along with the string, so a lookup never rehashes it.
 * Dictionary entries point into the caller's input instead of copying it, so the input must stay
 * unchanged until the call returns.
 */
#include "core/lzw.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace orvo::Compression {

namespace {

constexpr uint32_t kCodes = 4096;
// Must be a power of two: find and add mask the hash with kBuckets - 1.
constexpr uint32_t kBuckets = 32768;
constexpr uint32_t kSlots = 4;
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// FNV-1 of the string extended by one byte.
constexpr uint64_t extendHash(uint64_t p_hash, uint8_t p_byte) { return (p_hash * kFnvPrime) ^ p_byte; }

struct Entry {
  const uint8_t* bytes;
  uint32_t length;
  uint64_t hash;
};

struct Dictionary {
  Entry entries[kCodes];
  // 0 marks an empty slot; only codes from 256 up are stored here.
  uint16_t buckets[kBuckets][kSlots];
  uint32_t count;
  uint8_t singles[256];

  Dictionary() {
    for (uint32_t i = 0; i < 256; ++i) {
      singles[i] = uint8_t(i);
      entries[i] = Entry{&singles[i], 1, extendHash(kFnvOffset, uint8_t(i))};
    }
    reset();
  }

  // Old entries from 256 up can stay: with count back at 256 and the buckets empty, find cannot
  // reach them.
  void reset() {
    count = 256;
    std::memset(buckets, 0, sizeof(buckets));
  }

  bool matches(uint32_t p_code, const uint8_t* p_bytes, uint32_t p_length, uint64_t p_hash) const {
    const Entry& e = entries[p_code];
    return e.hash == p_hash && e.length == p_length && std::memcmp(e.bytes, p_bytes, p_length) == 0;
  }

  // The code of the string, or -1 when absent.
  int32_t find(const uint8_t* p_bytes, uint32_t p_length, uint64_t p_hash) const {
    if (p_length == 1) return p_bytes[0];
    const uint16_t* slots = buckets[p_hash & (kBuckets - 1)];
    for (uint32_t i = 0; i < kSlots; ++i) {
      // add fills slots in order and only reset empties them, so an empty slot proves the string
      // absent.
      if (slots[i] == 0) return -1;
      if (matches(slots[i], p_bytes, p_length, p_hash)) return slots[i];
    }
    // Every slot holds another string: the entry may only be found by a full search.
    for (uint32_t code = 256; code < count; ++code) {
      if (matches(code, p_bytes, p_length, p_hash)) return int32_t(code);
    }
    return -1;
  }

  void add(const uint8_t* p_bytes, uint32_t p_length, uint64_t p_hash) {
    uint32_t code = count++;
    entries[code] = Entry{p_bytes, p_length, p_hash};
    uint16_t* slots = buckets[p_hash & (kBuckets - 1)];
    for (uint32_t i = 0; i < kSlots; ++i) {
      if (slots[i] == 0) {
        slots[i] = uint16_t(code);
        break;
      }
    }
    // Code 4095 is assigned and forgotten in the same call, so the highest code ever emitted is
    // 4094.
    if (count == kCodes) reset();
  }
};

// Packs 12-bit codes two to three bytes.
struct CodeWriter {
  uint8_t* out;
  int64_t written = 0;
  int32_t pending = -1;

  void put(uint32_t p_code) {
    if (pending < 0) {
      pending = int32_t(p_code);
      return;
    }
    uint32_t first = uint32_t(pending);
    // Codes 0x123 and 0x456 become the bytes 0x23, 0x61, 0x45.
    out[written++] = uint8_t(first & 0xFF);
    out[written++] = uint8_t(((first >> 8) & 0x0F) | ((p_code & 0x0F) << 4));
    out[written++] = uint8_t(p_code >> 4);
    pending = -1;
  }

  void end() {
    if (pending < 0) return;
    out[written++] = uint8_t(pending & 0xFF);
    out[written++] = uint8_t((pending >> 8) & 0x0F);
    pending = -1;
  }
};

}  // namespace

Result::Result(int64_t p_capacity) {
  m_buffer = static_cast<uint8_t*>(std::malloc(size_t(p_capacity > 0 ? p_capacity : 1)));
  m_size = m_buffer ? p_capacity : 0;
}

Result::~Result() { std::free(m_buffer); }

SmartReference<Result> compressLZW(const void* p_bytes, int64_t p_count) {
  int64_t count = p_count > 0 ? p_count : 0;
  // The worst case is one code per input byte: 3 bytes give 3 codes, packed into 3 + 2 = 5 bytes,
  // exactly 3 + 1 + 1.
  SmartReference<Result> result = makeReference<Result>(count + count / 2 + 1);
  if (!result->data() || count == 0) {
    result->setSize(0);
    return result;
  }
  auto dictionary = std::make_unique<Dictionary>();
  const uint8_t* input = static_cast<const uint8_t*>(p_bytes);
  CodeWriter writer{result->data()};

  // The current string w is input[start, i) with its code and hash.
  int64_t start = 0;
  uint32_t length = 1;
  uint32_t code = input[0];
  uint64_t hash = extendHash(kFnvOffset, input[0]);
  for (int64_t i = 1; i < count; ++i) {
    uint8_t c = input[i];
    uint64_t extendedHash = extendHash(hash, c);
    int32_t found = dictionary->find(input + start, length + 1, extendedHash);
    if (found >= 0) {
      ++length;
      code = uint32_t(found);
      hash = extendedHash;
      continue;
    }
    writer.put(code);
    dictionary->add(input + start, length + 1, extendedHash);
    // Restarting from a single byte stays valid even when add has just reset the dictionary.
    start = i;
    length = 1;
    code = c;
    hash = extendHash(kFnvOffset, c);
  }
  // The loop emits only on a miss, so the last string is still owed: "AAAA" gives 65 and 256 in
  // the loop, then 65 here.
  writer.put(code);
  writer.end();
  result->setSize(writer.written);
  return result;
}

}  // namespace orvo::Compression
