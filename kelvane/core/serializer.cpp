/*
 * Reads and writes named blocks on a Stream, each a header followed by field headers and then the
 * data those headers point into. WriteBlock collects its fields in memory and sends the whole
 * block in finish(), while ReadBlock finds a block, checks it and holds it in memory for lookups
 * by field name. Large payloads go past those buffers: writeDataBlock and DataBlockReader leave
 * the payload to the stream, and SizedBlock fills in the size once the content is written. The
 * functions at the end turn two loaded blocks into a readable difference. All of them share the
 * Serializer's stream and its position, so the order of calls decides what is found next.
 */
#include "core/serializer.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/stream.h"

namespace orvo {

// Headers, string lengths and numbers are copied between memory and stream as raw bytes, with no
// swapping anywhere below.
static_assert(std::endian::native == std::endian::little, "the block format is stored in memory order");

namespace {

constexpr uint32_t kInlineData = 256;
// Extra room taken on each growth of the data buffer, so that a run of small fields does not
// resize it every time.
constexpr uint32_t kHeapDataSlack = 2048;
constexpr uint32_t kInlineHeaders = 32;  // the block header and up to 31 fields
constexpr uint32_t kHeaderGrowth = 16;
// Stands in a SizedBlock's header until finish() knows the real size. Real sizes must therefore
// stay below it.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

// An empty write succeeds even without a stream; a short write counts as a failure.
bool writeAll(Stream* p_stream, const void* p_bytes, int64_t p_count) {
  if (p_count == 0) return true;
  return p_stream && p_stream->write(p_bytes, p_count) == p_count;
}

bool readBlockHeader(Stream* p_stream, Serializer::BlockHeader& r_header) {
  return p_stream->read(&r_header, sizeof(r_header)) == sizeof(r_header);
}

}  // namespace

// The first character sits in the lowest byte and a zero byte ends the text: 0x6261 gives "ab". A
// name that fills all eight bytes needs no terminator.
std::string serializerNameText(uint64_t p_name) {
  std::string text;
  for (int i = 0; i < 8; ++i) {
    char c = static_cast<char>((p_name >> (8 * i)) & 0xFF);
    if (!c) break;
    text.push_back(c);
  }
  return text;
}

// --- Serializer ---------------------------------------------------------------------------

bool Serializer::findBlock(uint64_t p_name, BlockHeader& r_header) {
  if (!stream) return false;
  const int64_t start = stream->tell();
  if (searchBlock(p_name, r_header)) return true;
  if (rewindOnMiss) stream->seek(start);
  return false;
}

bool Serializer::searchBlock(uint64_t p_name, BlockHeader& r_header) {
  while (!stream->atEnd()) {
    BlockHeader header;
    if (!readBlockHeader(stream, header)) return false;
    // Name 0 takes whichever block comes next. With no name to match, the size limits are the only
    // check that these bytes are a header at all: 100 fields or 1000000 data bytes are turned
    // down. A search by name does not apply these limits.
    if (p_name == 0) {
      if (header.fieldCount > 99 || header.dataSize > 999999) return false;
      r_header = header;
      return true;
    }
    if (header.name == p_name) {
      r_header = header;
      return true;
    }
    // Jumps over the field headers, 16 bytes each, and the data to reach the next block header: 3
    // fields and 40 data bytes make 88. The sum is 64-bit because both counts come from the stream
    // and could overflow 32 bits.
    int64_t skip = int64_t(header.fieldCount) * 16 + header.dataSize;
    if (!stream->skip(skip)) return false;
  }
  return false;
}

// Leaves one level of held-back flushing and flushes when the last one ends: 2 becomes 1 without a
// flush, 1 becomes 0 with one. A call at 0 stays at 0 instead of wrapping round to 65535, and
// flushes too.
void Serializer::endNoFlush() {
  const int32_t lowered = static_cast<int16_t>(noFlush) - 1;
  noFlush = static_cast<uint16_t>(lowered > 0 ? lowered : 0);
  if (noFlush == 0 && stream) stream->flush();
}

// Writes a block without fields whose payload is not copied into a WriteBlock. Each step stands
// before "&& ok", so the later ones still run after a failure and the result remembers it.
// *r_chunk is null whenever the call ends early for want of a stream.
bool Serializer::writeDataBlock(Serializer& p_serializer, const char* p_name, const void* p_payload, uint32_t p_size,
                                StreamChunk** r_chunk) {
  Stream* stream = p_serializer.stream;
  if (r_chunk) *r_chunk = nullptr;
  if (!stream) return false;
  bool ok = stream->flush();
  BlockHeader header{serializerName(p_name), 0, p_size};
  ok = writeAll(stream, &header, sizeof(header)) && ok;
  ok = stream->flush() && ok;
  ok = stream->writeFlush(p_payload, p_size, r_chunk) == int64_t(p_size) && ok;
  return ok;
}

// --- WriteBlock ---------------------------------------------------------------------------

Serializer::WriteBlock::WriteBlock(const char* p_name, Serializer& p_serializer)
    : m_stream(p_serializer.stream),
      m_noFlush(p_serializer.noFlush),
      m_name(serializerName(p_name)) {
  // Slot 0 of the headers is kept for the block header, which finish() fills in once the counts
  // are known.
  m_headers.resize(kInlineHeaders, false);
  m_data.resize(kInlineData, false);
}

// Adds room for 16 more headers, such as 32 to 48. A failure here is kept in m_failed, so finish()
// drops the whole block instead of writing one with a field missing.
bool Serializer::WriteBlock::growHeaders() {
  if (m_headers.resize(m_headers.capacity() + kHeaderGrowth, true)) return true;
  m_failed = true;
  return false;
}

// Reserves p_count bytes at the end of the data and returns where they start, or null on failure.
// With a capacity of 256 and 250 bytes used, adding 10 needs 260, so the buffer is resized to
// 2308. The length is summed in 64 bits, and kLargestData is chosen so that length plus slack
// still fits 32 bits. Fill the returned place before adding another field, as growth may move the
// buffer.
char* Serializer::WriteBlock::growFieldData(uint32_t p_count) {
  static_assert(kLargestData == kUnknownSize - 1 - kHeapDataSlack);
  uint64_t length = uint64_t(m_dataLength) + p_count;
  if (length > kLargestData) {
    m_failed = true;
    return nullptr;
  }
  if (length > m_data.capacity() && !m_data.resize(uint32_t(length) + kHeapDataSlack, true)) {
    m_failed = true;
    return nullptr;
  }
  char* at = m_data.data() + m_dataLength;
  m_dataLength = uint32_t(length);
  return at;
}

void Serializer::WriteBlock::addBools(const char* p_name, const bool* p_values, uint32_t p_count) {
  if (char* at = addField(p_name, p_count)) copyBoolsAsBytes(at, p_values, p_count);
}

void Serializer::WriteBlock::addI32s(const char* p_name, const int32_t* p_values, uint32_t p_count) {
  addBytes(p_name, p_values, p_count * 4);
}

void Serializer::WriteBlock::addFloats(const char* p_name, const float* p_values, uint32_t p_count) {
  addBytes(p_name, p_values, p_count * 4);
}


void Serializer::WriteBlock::addString(const char* p_name, const std::string& p_text) { addStrings(p_name, &p_text, 1); }

// Puts all the texts into one field, each as a 4-byte length and its characters without a
// terminator: "ab" and an empty text take 6 + 4 = 10 bytes. The size is summed in 64 bits so that
// the limit is checked before it is narrowed for addField.
void Serializer::WriteBlock::addStrings(const char* p_name, const std::string* p_texts, uint32_t p_count) {
  uint64_t size = 0;
  for (uint32_t i = 0; i < p_count; ++i) size += 4 + p_texts[i].size();
  if (size > kUnknownSize - 1) {
    m_failed = true;
    return;
  }
  if (char* at = addField(p_name, uint32_t(size))) packStrings(at, p_texts, p_count);
}

// The destination must already have room for every length and text, as nothing is checked here.
// The lengths go through memcpy because a text of odd length leaves the next one unaligned.
uint32_t Serializer::WriteBlock::packStrings(char* p_destination, const std::string* p_strings, uint32_t p_count) {
  char* out = p_destination;
  for (uint32_t i = 0; i < p_count; ++i) {
    uint32_t length = uint32_t(p_strings[i].size());
    std::memcpy(out, &length, 4);
    if (length) std::memcpy(out + 4, p_strings[i].data(), length);
    out += 4 + length;
  }
  return uint32_t(out - p_destination);
}

// Reads the source as plain bytes, not as bool, so a byte of 2 is stored as 1 and the file holds
// only 0 and 1.
uint32_t Serializer::WriteBlock::copyBoolsAsBytes(char* p_destination, const void* p_source, uint32_t p_count) {
  const unsigned char* in = static_cast<const unsigned char*>(p_source);
  for (uint32_t i = 0; i < p_count; ++i) p_destination[i] = in[i] ? 1 : 0;
  return p_count;
}

// Writes the block once: the name is cleared at the end, and a later call sees 0 and returns true
// without writing. After a failed add nothing of the block reaches the stream.
bool Serializer::WriteBlock::finish() {
  if (m_name == 0) return true;
  bool ok = !m_failed;
  if (m_failed) {
    logError("serializer block '%s' could not hold its fields and was not written", serializerNameText(m_name).c_str());
  } else {
    // A block header has a field header's layout: {name, field count, data size}.
    m_headers[0] = FieldHeader{m_name, m_fieldCount, m_dataLength};
    // The block header and field headers lie side by side, so one write sends them all: 3 fields
    // make 4 entries, 64 bytes.
    ok = writeAll(m_stream, m_headers.data(), int64_t(m_fieldCount + 1) * sizeof(FieldHeader));
    if (ok && m_dataLength > 0) ok = writeAll(m_stream, m_data.data(), m_dataLength);
  }
  m_headers.resize(kInlineHeaders, false);
  m_data.resize(kInlineData, false);
  m_fieldCount = 0;
  m_dataLength = 0;
  m_name = 0;
  // The flush happens even when the block was dropped or its write failed, and can only turn the
  // result to false.
  if (m_noFlush == 0 && m_stream && !m_stream->flush()) ok = false;
  return ok;
}

// --- ReadBlock ----------------------------------------------------------------------------

Serializer::ReadBlock::ReadBlock(const char* p_name, Serializer& p_serializer) : ReadBlock(serializerName(p_name), p_serializer) {}

Serializer::ReadBlock::ReadBlock(uint64_t p_name, Serializer& p_serializer)
    : m_stream(p_serializer.stream), m_noFlush(p_serializer.noFlush) {
  load(p_name, p_serializer);
}

// Leaves an empty block, so that each lookup finds no field, while m_refused tells it apart from a
// block that was not in the stream.
void Serializer::ReadBlock::refuse() {
  m_header = BlockHeader();
  m_fields.clear();
  m_data.clear();
  m_refused = true;
}

void Serializer::ReadBlock::load(uint64_t p_name, Serializer& p_serializer) {
  BlockHeader header;
  // A missing block is no error: nothing is logged and m_refused is not set.
  if (!p_serializer.findBlock(p_name, header)) return;
  std::string name = serializerNameText(header.name);

  // Check the announced sizes against what the stream still holds before allocating anything.
  int64_t announced = int64_t(header.fieldCount) * sizeof(FieldHeader) + header.dataSize;
  int64_t left = m_stream->size() - m_stream->tell();
  if (announced > left) {
    logError("serializer block '%s' announces %u fields and %u data bytes, but only %lld bytes remain; "
             "the block is refused (the file is truncated or corrupt)",
             name.c_str(), header.fieldCount, header.dataSize, static_cast<long long>(left));
    // Goes to the end so that a later search does not take the remains of this block for block
    // headers.
    m_stream->seek(m_stream->size());
    refuse();
    return;
  }
  if (!m_fields.resize(header.fieldCount, false) || !m_data.resize(header.dataSize, false)) {
    logError("serializer block '%s': out of memory reading %u data bytes", name.c_str(), header.dataSize);
    // The block itself is intact here, so it is skipped and the next one can still be read.
    m_stream->skip(announced);
    refuse();
    return;
  }
  int64_t headerBytes = int64_t(header.fieldCount) * sizeof(FieldHeader);
  if (m_stream->read(m_fields.data(), headerBytes) != headerBytes ||
      m_stream->read(m_data.data(), header.dataSize) != int64_t(header.dataSize)) {
    logError("serializer block '%s' is truncated", name.c_str());
    refuse();
    return;
  }
  // Every field must lie within the data, since the readers copy from it without checking again.
  // The sum is 64-bit: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass.
  for (uint32_t i = 0; i < header.fieldCount; ++i) {
    const FieldHeader& field = m_fields[i];
    if (uint64_t(field.offset) + field.size > header.dataSize) {
      logError("serializer block '%s' field '%s' lies outside the block's data (offset %u, size %u, data %u bytes); "
               "the block is refused",
               name.c_str(), serializerNameText(field.name).c_str(), field.offset, field.size, header.dataSize);
      refuse();
      return;
    }
  }
  // Set last: findField goes by this header's field count, so fields become visible only after all
  // the checks.
  m_header = header;
}

// With duplicate names the first field wins. The result points into m_fields and must not outlive
// the block.
const Serializer::FieldHeader* Serializer::ReadBlock::findField(const char* p_name) const {
  uint64_t wanted = serializerName(p_name);
  for (uint32_t i = 0; i < m_header.fieldCount; ++i) {
    if (m_fields[i].name == wanted) return &m_fields[i];
  }
  return nullptr;
}

namespace {

// The one report of a field whose stored size is not what the reader asked for.
void logFieldSizeError(uint64_t p_name, uint32_t p_stored, uint32_t p_read) {
  logError("ReadBlock read size error, field '%s' expected %u bytes, read %u. Check that this is a valid file, and "
           "that types are not mis-matched.",
           serializerNameText(p_name).c_str(), p_stored, p_read);
}

}  // namespace

// A missing field returns false without a log and leaves the destination alone, so a caller can
// set defaults first. On a size mismatch the shorter part is still copied: with 8 bytes stored and
// 12 requested, the first 8 are filled, the last 4 keep their value, and the result is false.
bool Serializer::ReadBlock::readField(const char* p_name, void* r_destination, uint32_t p_requested) {
  const FieldHeader* field = findField(p_name);
  if (!field) return false;
  uint32_t n = field->size < p_requested ? field->size : p_requested;
  if (n) std::memcpy(r_destination, fieldData(*field), n);
  if (field->size != p_requested) {
    logFieldSizeError(field->name, field->size, p_requested);
    return false;
  }
  return true;
}

bool Serializer::ReadBlock::readBlockBool(const char* p_name, bool* r_values, uint32_t p_count) {
  const FieldHeader* field = findField(p_name);
  if (!field) return false;
  // Each stored byte becomes a proper bool; a bool never holds another value.
  uint32_t n = field->size < p_count ? field->size : p_count;
  const char* bytes = fieldData(*field);
  for (uint32_t i = 0; i < n; ++i) r_values[i] = bytes[i] != 0;
  if (field->size != p_count) {
    logFieldSizeError(field->name, field->size, p_count);
    return false;
  }
  return true;
}

bool Serializer::ReadBlock::readBlockI32(const char* p_name, int32_t* r_values, uint32_t p_count) {
  return readField(p_name, r_values, p_count * 4);
}
bool Serializer::ReadBlock::readBlockU32(const char* p_name, uint32_t* r_values, uint32_t p_count) {
  return readField(p_name, r_values, p_count * 4);
}
bool Serializer::ReadBlock::readBlockFloat(const char* p_name, float* r_values, uint32_t p_count) {
  return readField(p_name, r_values, p_count * 4);
}
bool Serializer::ReadBlock::readBlockU64(const char* p_name, uint64_t* r_values, uint32_t p_count) {
  return readField(p_name, r_values, p_count * 8);
}
bool Serializer::ReadBlock::readBlockI64(const char* p_name, int64_t* r_values, uint32_t p_count) {
  return readField(p_name, r_values, p_count * 8);
}
bool Serializer::ReadBlock::readBlockBytes(const char* p_name, void* r_bytes, uint32_t p_size) {
  return readField(p_name, r_bytes, p_size);
}

// Unpacks what packStrings wrote, stopping at a length or text that would run past the field.
// Texts read before a mismatch keep their new values: asking for one text from a 10-byte field
// holding "ab" and an empty text uses 6 bytes and returns false. Asking for more texts than are
// stored returns true when the field is used up exactly, with the extra ones untouched.
bool Serializer::ReadBlock::readBlockString(const char* p_name, std::string* r_texts, uint32_t p_count) {
  const FieldHeader* field = findField(p_name);
  if (!field) return false;
  const char* bytes = fieldData(*field);
  uint64_t consumed = 0;
  for (uint32_t i = 0; i < p_count; ++i) {
    if (consumed + 4 > field->size) break;
    uint32_t length;
    std::memcpy(&length, bytes + consumed, 4);
    if (consumed + 4 + length > field->size) break;
    r_texts[i].assign(bytes + consumed + 4, length);
    consumed += 4 + uint64_t(length);
  }
  if (consumed != field->size) {
    logFieldSizeError(field->name, field->size, uint32_t(consumed));
    return false;
  }
  return true;
}

// --- Raw data blocks ----------------------------------------------------------------------

Serializer::DataBlockReader::DataBlockReader(const char* p_name, Serializer& p_serializer) : m_stream(p_serializer.stream) {
  BlockHeader header;
  if (!p_serializer.findBlock(serializerName(p_name), header)) return;
  int64_t headerBytes = int64_t(header.fieldCount) * sizeof(FieldHeader);
  int64_t left = m_stream->size() - m_stream->tell();
  if (headerBytes + header.dataSize > left) {
    logError("serializer data block '%s' announces %u bytes, but only %lld bytes remain; the block is refused",
             serializerNameText(header.name).c_str(), header.dataSize, static_cast<long long>(left - headerBytes));
    return;
  }
  if (!m_stream->skip(headerBytes)) return;
  m_found = true;
  m_payloadSize = header.dataSize;
}

// --- Blocks sized afterwards --------------------------------------------------------------

Serializer::SizedBlock::SizedBlock(const char* p_name, Serializer& p_serializer)
    : m_serializer(p_serializer), m_name(serializerName(p_name)), m_start(0), m_ok(false) {
  // Remembers where the header starts and writes it with a placeholder size. The content then goes
  // straight to the stream, which must be able to seek back for finish().
  Stream* stream = p_serializer.stream;
  if (!stream) return;
  m_start = stream->tell();
  BlockHeader header{m_name, 0, kUnknownSize};
  m_ok = writeAll(stream, &header, sizeof(header));
}

bool Serializer::SizedBlock::finish() {
  Stream* stream = m_serializer.stream;
  if (!m_ok || !stream) return false;
  // Cleared first, so a second finish() returns false and does not rewrite the header with a later
  // end position.
  m_ok = false;
  int64_t end = stream->tell();
  // Start 100 and end 150 give 50 less the 16-byte header, so 34 bytes of content. A negative size
  // means the stream was moved back before the content.
  int64_t size = end - m_start - int64_t(sizeof(BlockHeader));
  if (size < 0 || size >= int64_t(kUnknownSize)) {
    logError("serializer block '%s' holds %lld bytes, more than a block can carry", serializerNameText(m_name).c_str(),
             static_cast<long long>(size));
    return false;
  }
  BlockHeader header{m_name, 0, uint32_t(size)};
  // Overwrites the placeholder header, then returns to the end so that the next block follows the
  // content.
  bool ok = stream->seek(m_start) && writeAll(stream, &header, sizeof(header)) && stream->seek(end);
  if (m_serializer.noFlush == 0 && !stream->flush()) ok = false;
  return ok;
}

// --- Comparing blocks ---------------------------------------------------------------------

std::string describeFieldValue(const char* p_bytes, uint32_t p_size) {
  if (p_size == 0) return std::string();
  if (p_size >= 4) {
    uint32_t length;
    std::memcpy(&length, p_bytes, 4);
    // Taken as text only if the length prefix accounts for the whole field, as in a 6-byte field
    // with length 2. Several packed texts do not match this.
    if (length <= 2047 && uint64_t(length) + 4 == p_size) {
      bool printable = true;
      for (uint32_t i = 0; i < length && printable; ++i) {
        unsigned char c = static_cast<unsigned char>(p_bytes[4 + i]);
        printable = (c >= 32 && c <= 126) || c == '\t' || c == '\n';
      }
      if (printable) return std::string(p_bytes + 4, length);
    }
  }
  if (p_size > 64) return "<Too much to print>";
  std::string text;
  char number[64];
  // A size that is no multiple of 4 cannot be an array of 4-byte numbers, so each byte is printed
  // as a signed number, 0xFF as -1.
  if (p_size % 4 != 0) {
    for (uint32_t i = 0; i < p_size; ++i) {
      std::snprintf(number, sizeof(number), "%i ", int(static_cast<signed char>(p_bytes[i])));
      text += number;
    }
    return text;
  }
  uint32_t count = p_size / 4;
  bool asFloats = true;
  for (uint32_t i = 0; i < count; ++i) {
    float f;
    std::memcpy(&f, p_bytes + 4 * i, 4);
    float magnitude = std::fabs(f);
    // One value outside the usual float range turns the whole field to integers. The integer 1
    // read as a float is about 1.4e-45 and -1 is a NaN, so both count as integers; 1.0f passes.
    if (std::isinf(f) || std::isnan(f) || magnitude > 32000.0f || (f != 0.0f && magnitude < 1e-12f)) asFloats = false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (asFloats) {
      float f;
      std::memcpy(&f, p_bytes + 4 * i, 4);
      std::snprintf(number, sizeof(number), "%f ", double(f));
    } else {
      int32_t v;
      std::memcpy(&v, p_bytes + 4 * i, 4);
      std::snprintf(number, sizeof(number), "%i ", v);
    }
    text += number;
  }
  return text;
}

// An empty result means the blocks are identical, headers included. Otherwise the short form stops
// at the first difference, while the detailed one lists the fields of both blocks side by side.
std::string describeBlockDifference(const Serializer::ReadBlock& p_a, const Serializer::ReadBlock& p_b, bool p_detailed) {
  std::string nameA = serializerNameText(p_a.name()), nameB = serializerNameText(p_b.name());
  if (p_a.name() != p_b.name()) return p_detailed ? "Unrelated Blocks:  " + nameA + " and " + nameB : "Added Block " + nameB;
  if (p_a.fieldCount() == p_b.fieldCount() && p_a.dataSize() == p_b.dataSize() &&
      std::memcmp(p_a.data(), p_b.data(), p_a.dataSize()) == 0 &&
      (p_a.fieldCount() == 0 ||
       std::memcmp(&p_a.fieldHeader(0), &p_b.fieldHeader(0), p_a.fieldCount() * sizeof(Serializer::FieldHeader)) == 0)) {
    return std::string();
  }
  auto hasField = [](const Serializer::ReadBlock& p_block, uint64_t p_field) {
    for (uint32_t i = 0; i < p_block.fieldCount(); ++i) {
      if (p_block.fieldHeader(i).name == p_field) return true;
    }
    return false;
  };
  for (uint32_t i = 0; i < p_a.fieldCount(); ++i) {
    if (!hasField(p_b, p_a.fieldHeader(i).name)) {
      return "Field " + nameA + "." + serializerNameText(p_a.fieldHeader(i).name) + " not found in block 2";
    }
  }
  for (uint32_t i = 0; i < p_b.fieldCount(); ++i) {
    if (!hasField(p_a, p_b.fieldHeader(i).name)) {
      return "Field " + nameA + "." + serializerNameText(p_b.fieldHeader(i).name) + " not found in block 1";
    }
  }
  std::string text = nameA + ":\n";
  for (uint32_t i = 0; i < p_a.fieldCount() && i < p_b.fieldCount(); ++i) {
    const Serializer::FieldHeader& fa = p_a.fieldHeader(i);
    const Serializer::FieldHeader& fb = p_b.fieldHeader(i);
    // Only the bytes both fields have are compared: for sizes 4 and 8 the first 4 decide whether
    // the difference mark is shown.
    uint32_t common = fa.size < fb.size ? fa.size : fb.size;
    bool differs = common > 0 && std::memcmp(p_a.fieldData(fa), p_b.fieldData(fb), common) != 0;
    std::string fieldName = serializerNameText(fa.name);
    if (differs && !p_detailed) return nameA + "." + fieldName + " changed";
    if (i > 0) text += "\n";
    text += fieldName + " \t" + describeFieldValue(p_a.fieldData(fa), fa.size) + (differs ? " ---diff---> " : "     ") +
            describeFieldValue(p_b.fieldData(fb), fb.size);
  }
  return text;
}

}  // namespace orvo
