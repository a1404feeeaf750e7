// The serializer block format: scene files, clipboard payloads, undo states, presets, brush
// and effect settings and the program's mesh files are sequences of named blocks.
//
// Byte layout (little-endian, no padding anywhere):
//
//   block header, 16 bytes:  name[8] | field count u32 | data size u32
//   field headers, 16 each:  name[8] | offset u32 (from the start of the data) | size u32
//   data area:               data size bytes
//
// Names are up to 8 ASCII characters, first character in byte 0, unused bytes 0; two names
// match when all 8 bytes are equal. Values inside the data area: bool 1 byte (0 or 1), 32-bit
// integers and floats 4 bytes, 64-bit integers 8 bytes, arrays back to back, strings as a u32
// length and the bytes without terminator. Blocks do not nest; a reader finds blocks by name
// scanning forward and fields by name in stored order, so fields may be added, dropped or
// reordered between versions.
//
// Reading never trusts stored sizes: a block that announces more bytes than the stream still
// holds, or a field lying outside its block's data, is refused with a logged error before
// anything is allocated, and reads as absent. Writing reports stream failures: finish() and
// the other writers return false when the stream did not take every byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "core/autobuffer.h"

namespace orvo {

class Stream;
class StreamChunk;

// Packs up to 8 characters of a name into its 64-bit form (byte i = character i).
constexpr uint64_t serializerName(const char* p_name) {
  uint64_t value = 0;
  for (int i = 0; i < 8 && p_name && p_name[i]; ++i) value |= uint64_t(uint8_t(p_name[i])) << (8 * i);
  return value;
}
// The characters of a packed name.
std::string serializerNameText(uint64_t p_name);

class Serializer {
 public:
  struct BlockHeader {
    uint64_t name = 0;
    uint32_t fieldCount = 0;
    uint32_t dataSize = 0;
  };
  struct FieldHeader {
    uint64_t name = 0;
    uint32_t offset = 0;  // from the start of the block's data area
    uint32_t size = 0;    // bytes
  };
  static_assert(sizeof(BlockHeader) == 16 && sizeof(FieldHeader) == 16, "headers are 16 bytes");

  class WriteBlock;
  class ReadBlock;
  class DataBlockReader;
  class SizedBlock;

  explicit Serializer(Stream* p_stream, uint16_t p_context = 0) : stream(p_stream), context(p_context) {}

  // Writes a raw data block: flush, the header {name, 0 fields, size}, flush, then the
  // payload through the stream's writeFlush (a chunk-keeping stream may keep it and report it
  // through r_chunk). False when the stream did not take every byte.
  static bool writeDataBlock(Serializer& p_serializer, const char* p_name, const void* p_payload, uint32_t p_size,
                             StreamChunk** r_chunk = nullptr);

  // From the current position, finds the next block named p_name (0: the next block of any
  // name, accepted only with at most 99 fields and 999,999 data bytes). On success the stream
  // stands right after the block header. False at the end of the stream or when a skip fails;
  // the stream then stands where the search stopped, or where it began with rewindOnMiss.
  bool findBlock(uint64_t p_name, BlockHeader& r_header);

  // The search of findBlock without the rewind.
  bool searchBlock(uint64_t p_name, BlockHeader& r_header);

  // Ends a batch of blocks written as one unit: the no-flush counter (read as a signed 16-bit
  // number) drops by one, not below 0, and the stream is flushed once it is 0.
  void endNoFlush();

  Stream* stream = nullptr;  // not owned
  // While above 0, finished blocks do not flush the stream (writers of several blocks as one
  // unit raise it and lower it at their end).
  uint16_t noFlush = 0;
  // Chosen by whoever creates the serializer; scene files use 0.
  uint16_t context = 0;
  // When set, a search that does not find its block leaves the stream where the search began
  // (so one missing block cannot make a reader skip over the blocks that follow it).
  bool rewindOnMiss = false;
};

// One block being written: fields are collected in memory and written by finish() in three
// stream calls. A block that is not finished is lost (the destructor writes nothing).
class Serializer::WriteBlock {
 public:
  WriteBlock(const char* p_name, Serializer& p_serializer);
  WriteBlock(const WriteBlock&) = delete;
  WriteBlock& operator=(const WriteBlock&) = delete;

  // Appends a header, growing the header storage by 16 entries when full (up to 31 fields stay
  // inline). The common case is inline so that names given as literals are packed at compile time.
  void pushFieldHeader(const FieldHeader& p_header) {
    if (m_fieldCount + 1 >= m_headers.capacity() && !growHeaders()) return;
    m_headers[++m_fieldCount] = p_header;  // slot 0 holds the block header, written at finish
  }
  // Extends the data by p_count bytes and returns where they go. Up to 256 bytes stay inline;
  // beyond that the data moves to a heap block of the new length + 2048 bytes. Null when the
  // memory cannot be had or the data would pass 4 GiB; the block then fails to finish.
  char* allocFieldData(uint32_t p_count) {
    const uint64_t length = uint64_t(m_dataLength) + p_count;
    if (length > m_data.capacity() || length > kLargestData) return growFieldData(p_count);
    char* at = m_data.data() + m_dataLength;
    m_dataLength = uint32_t(length);
    return at;
  }
  // A field header {name, current data length, size} and its data area; null as above.
  char* addField(const char* p_name, uint32_t p_size) {
    if (m_failed) return nullptr;
    const uint32_t fieldsBefore = m_fieldCount;
    pushFieldHeader(FieldHeader{serializerName(p_name), m_dataLength, p_size});
    if (m_fieldCount == fieldsBefore) return nullptr;
    return allocFieldData(p_size);
  }

  void addBool(const char* p_name, bool p_value) {
    if (char* at = addField(p_name, 1)) *at = p_value ? 1 : 0;
  }
  void addBools(const char* p_name, const bool* p_values, uint32_t p_count);
  void addI32(const char* p_name, int32_t p_value) { addBytes(p_name, &p_value, 4); }
  void addU32(const char* p_name, uint32_t p_value) { addBytes(p_name, &p_value, 4); }
  void addFloat(const char* p_name, float p_value) { addBytes(p_name, &p_value, 4); }
  void addI64(const char* p_name, int64_t p_value) { addBytes(p_name, &p_value, 8); }
  void addU64(const char* p_name, uint64_t p_value) { addBytes(p_name, &p_value, 8); }
  void addI32s(const char* p_name, const int32_t* p_values, uint32_t p_count);
  void addFloats(const char* p_name, const float* p_values, uint32_t p_count);
  void addBytes(const char* p_name, const void* p_bytes, uint32_t p_size) {
    char* at = addField(p_name, p_size);
    if (at && p_size) std::memcpy(at, p_bytes, p_size);
  }
  void addString(const char* p_name, const std::string& p_text);
  void addStrings(const char* p_name, const std::string* p_texts, uint32_t p_count);

  // Writes count strings as length-prefixed records; returns the bytes written.
  static uint32_t packStrings(char* p_destination, const std::string* p_strings, uint32_t p_count);
  // Copies count bytes as 0 or 1; returns the count.
  static uint32_t copyBoolsAsBytes(char* p_destination, const void* p_source, uint32_t p_count);

  // Writes the block once (a second call writes nothing and returns true) and flushes the
  // stream unless the no-flush counter is above 0. False when a field could not be stored
  // (nothing is written then) or the stream did not take every byte.
  bool finish();

  uint32_t fieldCount() const { return m_fieldCount; }
  uint32_t dataLength() const { return m_dataLength; }
  uint32_t dataCapacity() const { return m_data.capacity(); }
  bool dataOnHeap() const { return m_data.onHeap(); }

 private:
  // Data sizes beyond this fail (the size field's largest value is "unknown", and the heap
  // block adds its slack).
  static constexpr uint64_t kLargestData = 0xFFFFFFFFull - 1 - 2048;
  bool growHeaders();
  char* growFieldData(uint32_t p_count);

  Stream* m_stream;
  uint16_t m_noFlush;
  uint64_t m_name;  // 0 once written
  uint32_t m_fieldCount = 0;
  AutoBuffer<32, FieldHeader> m_headers;  // [0] the block header, then the fields
  uint32_t m_dataLength = 0;
  AutoBuffer<256, char> m_data;
  bool m_failed = false;
};

// One block read whole into memory on construction; fields are then read by name in any order.
class Serializer::ReadBlock {
 public:
  // Finds the block from the current position and reads it. When found, the stream is left
  // after the block; otherwise where the search stopped. A refused block (sizes that do not
  // fit) is logged and reads as absent.
  ReadBlock(const char* p_name, Serializer& p_serializer);
  ReadBlock(uint64_t p_name, Serializer& p_serializer);
  ReadBlock(const ReadBlock&) = delete;
  ReadBlock& operator=(const ReadBlock&) = delete;

  // Field reads: true only when the field exists and its stored size equals the requested
  // size. An absent field returns false and leaves the destination as it was. A size mismatch
  // is logged, the overlapping bytes are copied and false is returned.
  bool readBlockBool(const char* p_name, bool* r_values, uint32_t p_count = 1);
  bool readBlockI32(const char* p_name, int32_t* r_values, uint32_t p_count = 1);
  bool readBlockU32(const char* p_name, uint32_t* r_values, uint32_t p_count = 1);
  bool readBlockFloat(const char* p_name, float* r_values, uint32_t p_count = 1);
  bool readBlockU64(const char* p_name, uint64_t* r_values, uint32_t p_count = 1);
  bool readBlockI64(const char* p_name, int64_t* r_values, uint32_t p_count = 1);
  bool readBlockBytes(const char* p_name, void* r_bytes, uint32_t p_size);
  // Reads p_count length-prefixed strings while they lie inside the field; the compared size
  // is the bytes consumed.
  bool readBlockString(const char* p_name, std::string* r_texts, uint32_t p_count = 1);

  // The first field header of that name; null when absent.
  const FieldHeader* findField(const char* p_name) const;

  bool found() const { return m_header.name != 0; }
  // True when a block of the name was found but its sizes were refused.
  bool refused() const { return m_refused; }
  const BlockHeader& header() const { return m_header; }
  uint64_t name() const { return m_header.name; }
  uint32_t fieldCount() const { return m_header.fieldCount; }
  uint32_t dataSize() const { return m_header.dataSize; }
  const FieldHeader& fieldHeader(uint32_t p_index) const { return m_fields[p_index]; }
  const char* data() const { return m_data.data(); }
  // The bytes of a field (its stored offset into the data).
  const char* fieldData(const FieldHeader& p_field) const { return m_data.data() + p_field.offset; }

 private:
  void load(uint64_t p_name, Serializer& p_serializer);
  void refuse();
  bool readField(const char* p_name, void* r_destination, uint32_t p_requested);

  Stream* m_stream;
  uint16_t m_noFlush;
  BlockHeader m_header;  // all 0 when no block was found
  AutoBuffer<16, FieldHeader> m_fields;
  AutoBuffer<256, char> m_data;
  bool m_refused = false;
};

// A raw data block found for reading: after construction the stream stands at the payload
// and the caller reads payloadSize() bytes itself.
class Serializer::DataBlockReader {
 public:
  DataBlockReader(const char* p_name, Serializer& p_serializer);

  bool found() const { return m_found; }
  uint32_t payloadSize() const { return m_payloadSize; }

 private:
  Stream* m_stream;
  bool m_found = false;
  uint32_t m_payloadSize = 0;
};

// A block whose size is filled in afterwards: the header is written at once with size
// 0xFFFFFFFF and no fields, the caller writes the payload straight to the stream, and finish()
// goes back and writes the real size.
class Serializer::SizedBlock {
 public:
  SizedBlock(const char* p_name, Serializer& p_serializer);
  // False when the header could not be written or rewritten, or the payload passed 4 GiB.
  bool finish();

 private:
  Serializer& m_serializer;
  uint64_t m_name;
  int64_t m_start;
  bool m_ok;
};

// Finds a raw data block named p_name; the stream then stands at its payload.
inline Serializer::DataBlockReader openDataBlock(const char* p_name, Serializer& p_serializer) {
  return Serializer::DataBlockReader(p_name, p_serializer);
}

// Compares two read blocks for the undo verification pass and the state-comparison view.
// Empty text when they are identical.
std::string describeBlockDifference(const Serializer::ReadBlock& p_a, const Serializer::ReadBlock& p_b, bool p_detailed);

// The display text of a field's bytes: a printable string as text, small data as numbers.
std::string describeFieldValue(const char* p_bytes, uint32_t p_size);

}  // namespace orvo
