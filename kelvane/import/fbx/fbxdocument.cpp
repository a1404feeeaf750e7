// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/fbx/fbxdocument.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/stream.h"
#include "import/fbx/fbxstreamtranslator.h"

namespace orvo {

namespace {

constexpr char kBinaryMagic[] = "Kaydara FBX Binary  ";  // followed by NUL, 0x1A, NUL
constexpr size_t kBinaryHeaderSize = 27;
// zlib's deflate cannot expand data by more than about 1032:1; a packed array claiming more
// values than its bytes can carry is refused before its buffer is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
// The reader holds every array value in 8 bytes, so one packed array of booleans can ask for
// 8 x 1032 times its bytes, and a file of a few megabytes for more memory than the machine
// has, which ends the program without a word. Together a file's arrays may hold 1 GiB, or 64
// times the file's size when that is more: real files hold a few times their size.
constexpr uint64_t kArrayBudgetFloor = uint64_t(1) << 30;
constexpr uint64_t kArrayBudgetPerFileByte = 64;

// Builds the value from its highest byte down, so the result does not depend on the machine's byte
// order. The bytes 4C 1D 00 00 read with p_bytes 4 give 0x1D4C, which is 7500. The caller must
// have checked that p_bytes bytes are there.
uint64_t readLE(const uint8_t* p_data, int p_bytes) {
  uint64_t value = 0;
  for (int i = p_bytes - 1; i >= 0; --i) value = (value << 8) | p_data[i];
  return value;
}

double readFloat(const uint8_t* p_data) {
  uint32_t bits = uint32_t(readLE(p_data, 4));
  float value;
  // The bits are copied rather than the pointer cast, because p_data may have any alignment and
  // reading it through a float pointer would be undefined. Widening the result to double loses
  // nothing.
  std::memcpy(&value, &bits, 4);
  return value;
}

double readDouble(const uint8_t* p_data) {
  uint64_t bits = readLE(p_data, 8);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

// Bytes one value takes in the file once unpacked, for the lower-case array codes only; scalar and
// unknown codes give 0.
int elementSize(char p_type) {
  switch (p_type) {
    case 'f': case 'i': return 4;
    case 'd': case 'l': return 8;
    case 'b': return 1;
    default: return 0;
  }
}

// Inflates exactly p_size bytes from p_packed; false when the data is not a zlib stream that
// ends after exactly that many bytes.
bool inflateExact(const uint8_t* p_packed, uint64_t p_packedSize, uint8_t* r_out, uint64_t p_size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // zlib counts in 32 bits: the input and output are handed over in slices.
  constexpr uint64_t kSlice = uint64_t(1) << 30;
  // inLeft and outLeft count what has not yet been handed to zlib; what it holds but has not used
  // is in avail_in and avail_out. Both pairs must be looked at to know whether input or room has
  // truly run out.
  uint64_t inLeft = p_packedSize, outLeft = p_size;
  const uint8_t* in = p_packed;
  uint8_t* out = r_out;
  int result = Z_OK;
  while (result == Z_OK) {
    if (z.avail_in == 0 && inLeft > 0) {
      z.next_in = const_cast<uint8_t*>(in);
      z.avail_in = uInt(inLeft < kSlice ? inLeft : kSlice);
      in += z.avail_in;
      inLeft -= z.avail_in;
    }
    if (z.avail_out == 0 && outLeft > 0) {
      z.next_out = out;
      z.avail_out = uInt(outLeft < kSlice ? outLeft : kSlice);
      out += z.avail_out;
      outLeft -= z.avail_out;
    }
    uInt inBefore = z.avail_in, outBefore = z.avail_out;
    // Z_FINISH is passed only once the last input slice has been handed over; earlier calls leave
    // the stream open for more.
    result = inflate(&z, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_BUF_ERROR && (z.avail_in == 0 && inLeft == 0)) break;  // input ran out
    if (result == Z_BUF_ERROR && z.avail_out == 0 && outLeft == 0) break;  // more output than the count
    // Z_BUF_ERROR is not fatal to zlib: under Z_FINISH it also reports that a slice filled up
    // before the stream ended. If either counter moved, the loop goes on with new slices; if
    // neither did, the error stands and ends the loop, so it cannot spin.
    if (result == Z_BUF_ERROR && (z.avail_in != inBefore || z.avail_out != outBefore)) result = Z_OK;
  }
  // Reaching the count is not enough: the stream must also have reported its end, and no room may
  // be left in the current slice or still to be handed over. A stream that stops short or wants to
  // write more fails here.
  bool whole = result == Z_STREAM_END && uint64_t(z.total_out) == p_size && z.avail_out == 0 && outLeft == 0;
  inflateEnd(&z);
  return whole;
}

}  // namespace

double FBXProperty::asDouble() const {
  switch (type) {
    case 'F': case 'D': return real;
    case 'Y': case 'C': case 'I': case 'L': return double(integer);
    default: return 0.0;
  }
}

int64_t FBXProperty::asInt() const {
  switch (type) {
    case 'Y': case 'C': case 'I': case 'L': return integer;
    // Converting a double outside the int64 range is undefined, so 9.2e18, just under 2^63 (about
    // 9.223e18), is the limit and anything beyond it, infinite or NaN gives 0. Fractions are cut
    // towards zero: -2.7 becomes -2.
    case 'F': case 'D': return std::isfinite(real) && std::fabs(real) < 9.2e18 ? int64_t(real) : 0;
    default: return 0;
  }
}

double FBXProperty::arrayDouble(size_t p_index) const {
  // The parsers fill only one of the two vectors of an array, so the first one long enough is the
  // right one. An index past the end gives 0 rather than a fault, and integers above 2^53 may be
  // rounded on the way to double.
  if (p_index < reals.size()) return reals[p_index];
  if (p_index < integers.size()) return double(integers[p_index]);
  return 0.0;
}

int64_t FBXProperty::arrayInt(size_t p_index) const {
  if (p_index < integers.size()) return integers[p_index];
  if (p_index < reals.size()) {
    double value = reals[p_index];
    return std::isfinite(value) && std::fabs(value) < 9.2e18 ? int64_t(value) : 0;
  }
  return 0;
}

// Linear scan in file order, so of several children with one name the earliest is returned. A
// p_parent of kNone is past the end of the vector and gives kNone again, which lets lookups be
// chained without a test between them.
uint32_t FBXDocument::child(uint32_t p_parent, const char* p_name) const {
  if (p_parent >= m_elements.size()) return kNone;
  for (uint32_t index : m_elements[p_parent].children)
    if (m_elements[index].name == p_name) return index;
  return kNone;
}

// The pointer leads into the document's own storage and is valid only until the next read or
// parse. An element of kNone gives null, so the result of child can be passed straight in.
const FBXProperty* FBXDocument::property(uint32_t p_element, size_t p_index) const {
  if (p_element >= m_elements.size()) return nullptr;
  const std::vector<FBXProperty>& properties = m_elements[p_element].properties;
  return p_index < properties.size() ? &properties[p_index] : nullptr;
}

void FBXDocument::clear() {
  m_elements.clear();
  // The nameless root is put back at once: both parsers attach top-level elements to index 0 and
  // need it to exist before the first record.
  m_elements.emplace_back();
  m_error.clear();
  m_version = 0;
  m_binary = false;
}

// Drops the half-built tree so that no caller can walk a partial one; only the root and the reason
// remain. The version and the binary flag keep what was read before the failure.
FBXDocument::Status FBXDocument::damaged(std::string p_reason) {
  m_elements.clear();
  m_elements.emplace_back();
  m_error = std::move(p_reason);
  return Status::Damaged;
}

FBXDocument::Status FBXDocument::read(Stream& p_stream) {
  clear();
  if (!p_stream.isOpen()) return damaged("the stream is not open");
  FBXStreamTranslator translator(&p_stream);
  int64_t size = translator.remaining();
  // An empty stream counts as not being FBX rather than as damaged, so m_error is set directly
  // here and damaged is not used.
  if (size <= 0) {
    m_error = "the file is empty";
    return Status::NotFBX;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    return damaged("the file is too large to read");
  }
  int64_t got = translator.read(bytes.data(), size);
  if (got != size) return damaged("the stream ended early");
  return parse(bytes.data(), bytes.size());
}

FBXDocument::Status FBXDocument::parse(const uint8_t* p_data, size_t p_size) {
  clear();
  // Arrays are held wider than the file stores them (every integer and boolean in 64 bits), so
  // a small file with a packed array of billions of values can ask for more memory than the
  // machine gives: the file is refused rather than the program stopped.
  try {
    // The size is tested first because the comparison and the version field after it need all 27
    // bytes: 20 of text, 3 of marker and 4 of version. A shorter file goes to the ASCII parser; a
    // cut-off binary header is then turned away as not FBX, since "Kaydara" is not followed by
    // ':'.
    if (p_size >= kBinaryHeaderSize && std::memcmp(p_data, kBinaryMagic, 20) == 0 && p_data[20] == 0 &&
        p_data[21] == 0x1A && p_data[22] == 0)
      return parseBinary(p_data, p_size);
    return parseAscii(p_data, p_size);
  } catch (const std::bad_alloc&) {
    // By the time this runs, unwinding has freed the parser's local buffers, and damaged then
    // releases the elements built so far.
    return damaged("its arrays need more memory than is available");
  }
}

// ---------------------------------------------------------------------------------------------
// Binary

FBXDocument::Status FBXDocument::parseBinary(const uint8_t* p_data, size_t p_size) {
  m_binary = true;
  m_version = uint32_t(readLE(p_data + 23, 4));
  const bool wide = m_version >= 7500;
  const int offsetBytes = wide ? 8 : 4;
  // A record header is three offsets and one byte of name length: 13 bytes before version 7500, 25
  // from it.
  const uint64_t headerSize = uint64_t(offsetBytes) * 3 + 1;
  const uint64_t size = p_size;
  // The two limits meet at a file of 16 MiB (16 MiB x 64 = 1 GiB): smaller files get the floor,
  // larger ones 64 bytes for each of their own.
  const uint64_t arrayBudget = std::max(kArrayBudgetFloor, size * kArrayBudgetPerFileByte);
  // Running total over the whole file, not per record, so many modest arrays are held to the same
  // limit as one huge one.
  uint64_t arrayHeld = 0;

  struct Open {
    uint32_t element;
    uint64_t end;
  };
  std::vector<Open> open;
  uint64_t pos = kBinaryHeaderSize;
  char reason[160];

  for (;;) {
    // pos never passes listEnd: a child's end is checked against its parent's before it is
    // followed. The subtraction below relies on this, as the values are unsigned and would wrap.
    const uint64_t listEnd = open.empty() ? size : open.back().end;
    // Several parents may end at the same offset; the loop comes back here and pops them one by
    // one.
    if (!open.empty() && pos == listEnd) {  // a nested list without its closing record
      open.pop_back();
      continue;
    }
    if (listEnd - pos < headerSize) {
      if (open.empty()) return damaged("the file ends inside its node list");
      return damaged("a node record's header runs past its parent");
    }
    const uint8_t* header = p_data + pos;
    uint64_t end = readLE(header, offsetBytes);
    uint64_t propertyCount = readLE(header + offsetBytes, offsetBytes);
    uint64_t propertyBytes = readLE(header + 2 * offsetBytes, offsetBytes);
    uint64_t nameLength = header[3 * offsetBytes];
    if (end == 0 && propertyCount == 0 && propertyBytes == 0 && nameLength == 0) {
      if (open.empty()) break;  // end of the top-level list; a footer may follow
      pos += headerSize;
      // The closing record has to be the last thing in its parent. Stopping earlier would leave
      // bytes that belong to no record, and the next sibling would be read from the wrong place.
      if (pos != listEnd) return damaged("a nested node list ends before its parent record");
      open.pop_back();
      continue;
    }
    // An end that is not beyond the header is refused because every record must move pos forward;
    // otherwise a record pointing at itself or backwards would loop forever.
    if (end <= pos + headerSize || end > listEnd) {
      std::snprintf(reason, sizeof(reason), "node record at %llu ends at %llu, past its %s (%llu)",
                    (unsigned long long)pos, (unsigned long long)end, open.empty() ? "file" : "parent",
                    (unsigned long long)listEnd);
      return damaged(reason);
    }
    const uint64_t nameStart = pos + headerSize;
    // The length is compared with the bytes left instead of being added to the position, since a
    // 64-bit sum of file values could wrap and pass the test.
    if (nameLength > end - nameStart) return damaged("a node record's name runs past its end");
    const uint64_t propertyStart = nameStart + nameLength;
    // Each property takes at least its type byte, so a count above the byte length cannot be true.
    // This also bounds the property loop below.
    if (propertyBytes > end - propertyStart || propertyCount > propertyBytes)
      return damaged("a node record's property list runs past its end");
    const uint64_t propertyEnd = propertyStart + propertyBytes;

    uint32_t parent = open.empty() ? 0 : open.back().element;
    // Indices must stay below kNone, which the lookups return for "nothing".
    if (m_elements.size() >= kNone - 1) return damaged("too many node records");
    uint32_t index = uint32_t(m_elements.size());
    // Growing the vector may move every element, so references are taken only after this line and
    // the parent is reached by its index.
    m_elements.emplace_back();
    FBXElement& element = m_elements.back();
    element.parent = parent;
    element.name.assign(reinterpret_cast<const char*>(p_data + nameStart), size_t(nameLength));
    // The count comes from the file, and one property object takes far more memory than the single
    // byte it may cost there. Only 64 are reserved up front; more grow as they are really read.
    element.properties.reserve(size_t(propertyCount < 64 ? propertyCount : 64));
    m_elements[parent].children.push_back(index);

    uint64_t at = propertyStart;
    for (uint64_t i = 0; i < propertyCount; ++i) {
      if (at >= propertyEnd) return damaged("a node record's properties run past their list");
      m_elements[index].properties.emplace_back();
      FBXProperty& property = m_elements[index].properties.back();
      const char type = char(p_data[at++]);
      property.type = type;
      const uint64_t left = propertyEnd - at;
      const uint8_t* value = p_data + at;
      // Bytes the value takes after its type code. The scalar cases decode only when that many are
      // left and otherwise leave the refusal to the shared check after the switch.
      uint64_t used = 0;
      switch (type) {
        // The cast to int16_t restores the sign: the bytes FF FF are read as 65535 and stored as
        // -1. The 'I' and 'L' cases do the same at their widths.
        case 'Y': used = 2; if (left >= used) property.integer = int16_t(readLE(value, 2)); break;
        case 'C': used = 1; if (left >= used) property.integer = value[0] != 0; break;
        case 'I': used = 4; if (left >= used) property.integer = int32_t(readLE(value, 4)); break;
        case 'L': used = 8; if (left >= used) property.integer = int64_t(readLE(value, 8)); break;
        case 'F': used = 4; if (left >= used) property.real = readFloat(value); break;
        case 'D': used = 8; if (left >= used) property.real = readDouble(value); break;
        case 'S': case 'R': {
          if (left < 4) return damaged("a text property runs past its list");
          uint64_t length = readLE(value, 4);
          if (length > left - 4) return damaged("a text property runs past its list");
          // The length is passed on, so NUL bytes inside text or raw data are kept and do not cut
          // it short.
          property.text.assign(reinterpret_cast<const char*>(value + 4), size_t(length));
          used = 4 + length;
          break;
        }
        case 'f': case 'd': case 'i': case 'l': case 'b': {
          if (left < 12) return damaged("an array property runs past its list");
          const uint64_t count = readLE(value, 4);
          const uint64_t encoding = readLE(value + 4, 4);
          const uint64_t packed = readLE(value + 8, 4);
          // Both factors are small enough not to overflow 64 bits: the count has 32 bits and an
          // element at most 8 bytes.
          const uint64_t bytes = count * uint64_t(elementSize(type));
          if (packed > left - 12) return damaged("an array property runs past its list");
          const uint8_t* source = value + 12;
          // Declared outside the branches because source may point into it until the values have
          // been decoded below.
          std::vector<uint8_t> inflated;
          // Counted at the 8 bytes each value takes in memory, not at its size in the file: 1000
          // booleans count as 8000 bytes. The total is tested before either branch allocates.
          arrayHeld += count * 8;
          if (encoding == 0) {
            if (packed != bytes) return damaged("an array's byte length does not match its count");
            if (arrayHeld > arrayBudget) return damaged("its arrays need more memory than is available");
          } else if (encoding == 1) {
            // The 64 extra bytes keep the ratio from being too strict for very small arrays; the
            // inflation still has to give the exact size.
            if (bytes > packed * kMaxInflateRatio + 64) {
              std::snprintf(reason, sizeof(reason), "a packed array of %llu values cannot come from %llu bytes",
                            (unsigned long long)count, (unsigned long long)packed);
              return damaged(reason);
            }
            if (arrayHeld > arrayBudget) return damaged("its arrays need more memory than is available");
            inflated.resize(size_t(bytes));
            // An empty array is accepted without looking at its packed bytes, as there is nothing
            // to inflate into.
            if (bytes > 0 && !inflateExact(source, packed, inflated.data(), bytes))
              return damaged("a packed array does not inflate to its count of values");
            source = inflated.data();
          } else {
            return damaged("an array has an unknown encoding");
          }
          const size_t n = size_t(count);
          switch (type) {
            case 'f': property.reals.resize(n); for (size_t k = 0; k < n; ++k) property.reals[k] = readFloat(source + 4 * k); break;
            case 'd': property.reals.resize(n); for (size_t k = 0; k < n; ++k) property.reals[k] = readDouble(source + 8 * k); break;
            case 'i': property.integers.resize(n); for (size_t k = 0; k < n; ++k) property.integers[k] = int32_t(readLE(source + 4 * k, 4)); break;
            case 'l': property.integers.resize(n); for (size_t k = 0; k < n; ++k) property.integers[k] = int64_t(readLE(source + 8 * k, 8)); break;
            default: property.integers.resize(n); for (size_t k = 0; k < n; ++k) property.integers[k] = source[k] != 0; break;
          }
          // The position moves by the packed length as stored in the file, not by the inflated
          // size: 12 header bytes plus the data.
          used = 12 + packed;
          break;
        }
        default:
          std::snprintf(reason, sizeof(reason), "unknown property type 0x%02x", unsigned(uint8_t(type)));
          return damaged(reason);
      }
      if (used > left) return damaged("a property runs past its list");
      at += used;
    }
    // Both the nested list and the next record are found from propertyEnd, so a list that its
    // properties do not fill exactly means the record cannot be trusted.
    if (at != propertyEnd) return damaged("a node record's property list length does not match its properties");

    // Nothing follows the properties, so there is no nested list and the next sibling starts at
    // end. Otherwise the record is pushed and its first child starts right after the properties.
    if (propertyEnd == end) {
      pos = end;
      continue;
    }
    // At most 1023 records are open at once; with the root that makes 1024 levels.
    if (open.size() + 1 >= kMaxDepth) return damaged("node records are nested deeper than 1024");
    open.push_back({index, end});
    pos = propertyEnd;
  }
  return Status::Ok;
}

// ---------------------------------------------------------------------------------------------
// ASCII

namespace {

// Read position in the ASCII text. The text is not NUL-terminated, so at must be compared with end
// before each read, and line has to be raised wherever a line end is passed, since error messages
// quote it.
struct AsciiCursor {
  const char* at;
  const char* end;
  uint32_t line = 1;

  // Skips blanks, line ends and ';' comments.
  void skipSpace() {
    while (at < end) {
      char c = *at;
      if (c == '\n') {
        ++line;
        ++at;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++at;
      } else if (c == ';') {
        while (at < end && *at != '\n') ++at;
      } else {
        break;
      }
    }
  }
};

bool isWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isWordChar(char c) { return isWordStart(c) || (c >= '0' && c <= '9') || c == '|' || c == '-' || c == '.'; }
// Only gathers the characters of a token; whether they form a number is decided by from_chars in
// readNumber. A token such as "1-2" is gathered whole and then refused.
bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }

// A number token at the cursor: an integer when it has no fraction or exponent and fits.
bool readNumber(AsciiCursor& p_cursor, FBXProperty& r_value) {
  const char* start = p_cursor.at;
  while (p_cursor.at < p_cursor.end && isNumberChar(*p_cursor.at)) ++p_cursor.at;
  const char* stop = p_cursor.at;
  if (stop == start) return false;
  bool integral = true;
  for (const char* c = start; c < stop; ++c)
    if (*c == '.' || *c == 'e' || *c == 'E') integral = false;
  // std::from_chars does not accept a leading plus sign, so it is stepped over.
  const char* first = (*start == '+') ? start + 1 : start;
  if (integral) {
    int64_t value = 0;
    std::from_chars_result result = std::from_chars(first, stop, value);
    // The whole token must be used up. An integer too large for int64 is not an error:
    // 9223372036854775808 falls through and is read as a double of type 'D'.
    if (result.ec == std::errc() && result.ptr == stop) {
      r_value.type = 'L';
      r_value.integer = value;
      return true;
    }
  }
  double value = 0.0;
  std::from_chars_result result = std::from_chars(first, stop, value);
  // A value outside the range of double, such as 1e400, is refused here as well. The cursor has
  // already moved past the token, so callers treat false as the end of the parse.
  if (result.ec != std::errc() || result.ptr != stop) return false;
  r_value.type = 'D';
  r_value.real = value;
  return true;
}

}  // namespace

FBXDocument::Status FBXDocument::parseAscii(const uint8_t* p_data, size_t p_size) {
  m_binary = false;
  AsciiCursor cursor{reinterpret_cast<const char*>(p_data), reinterpret_cast<const char*>(p_data) + p_size};
  std::vector<uint32_t> open;  // elements whose children are being read
  char reason[160];
  auto fail = [&](const char* p_what) {
    std::snprintf(reason, sizeof(reason), "%s on line %u", p_what, cursor.line);
    return damaged(reason);
  };

  // True until one "Name:" has been read. Until then text that does not fit means this is some
  // other kind of file and gives NotFBX; after it, the same mistake is damage and is reported with
  // its line.
  bool first = true;
  for (;;) {
    cursor.skipSpace();
    if (cursor.at >= cursor.end) {
      if (!open.empty()) return fail("the file ends inside an element");
      break;
    }
    if (*cursor.at == '}') {
      if (open.empty()) return fail("a '}' closes nothing");
      open.pop_back();
      ++cursor.at;
      continue;
    }
    // An element: Name ':' [values] ['{' children '}']
    if (!isWordStart(*cursor.at)) {
      if (first) {
        m_error = "not an FBX file";
        return Status::NotFBX;
      }
      return fail("an element name was expected");
    }
    const char* nameStart = cursor.at;
    while (cursor.at < cursor.end && isWordChar(*cursor.at)) ++cursor.at;
    const char* nameEnd = cursor.at;
    while (cursor.at < cursor.end && (*cursor.at == ' ' || *cursor.at == '\t')) ++cursor.at;
    if (cursor.at >= cursor.end || *cursor.at != ':') {
      if (first) {
        m_error = "not an FBX file";
        return Status::NotFBX;
      }
      return fail("an element name is not followed by ':'");
    }
    ++cursor.at;
    first = false;

    // The innermost open element is the parent, or the root when none is open.
    uint32_t parent = open.empty() ? 0 : open.back();
    if (m_elements.size() >= kNone - 1) return fail("too many elements");
    uint32_t index = uint32_t(m_elements.size());
    m_elements.emplace_back();
    m_elements.back().parent = parent;
    m_elements.back().name.assign(nameStart, size_t(nameEnd - nameStart));
    m_elements[parent].children.push_back(index);

    // Values, separated by commas; a value may follow a comma on the next line.
    bool expectValue = false;
    // Each pass reads one value. expectValue is true just after a comma, and then line ends and
    // comments may be skipped; without it a line end finishes the element, so the next line's name
    // is not taken for a value.
    for (;;) {
      // Values of one element stay on its line unless a comma carries them on.
      if (expectValue) {
        cursor.skipSpace();
      } else {
        while (cursor.at < cursor.end && (*cursor.at == ' ' || *cursor.at == '\t' || *cursor.at == '\r')) ++cursor.at;
      }
      if (cursor.at >= cursor.end) break;
      char c = *cursor.at;
      // "Content: ," with the value on the next lines: how ASCII files start the base64 text of
      // a texture they carry inside themselves.
      if (c == ',' && !expectValue && m_elements[index].properties.empty()) {
        ++cursor.at;
        expectValue = true;
        continue;
      }
      FBXProperty value;
      if (c == '"') {
        // Text runs to the next quote with no escape sequences, and may span lines, which are
        // counted for the error messages.
        const char* start = ++cursor.at;
        while (cursor.at < cursor.end && *cursor.at != '"') {
          if (*cursor.at == '\n') ++cursor.line;
          ++cursor.at;
        }
        if (cursor.at >= cursor.end) return fail("a string is not closed");
        value.type = 'S';
        value.text.assign(start, size_t(cursor.at - start));
        ++cursor.at;
      } else if (c == '*') {
        // An array: *count { a: v, v, ... }
        ++cursor.at;
        FBXProperty countValue;
        // readNumber gives type 'L' only for whole numbers that fit int64, so a count such as 2.5
        // or 1e3 is refused.
        if (!readNumber(cursor, countValue) || countValue.type != 'L' || countValue.integer < 0)
          return fail("an array count is not a number");
        const uint64_t count = uint64_t(countValue.integer);
        cursor.skipSpace();
        if (cursor.at >= cursor.end || *cursor.at != '{') return fail("an array has no '{'");
        ++cursor.at;
        cursor.skipSpace();
        // The "a:" label is optional, but an 'a' without its colon is an error.
        if (cursor.at < cursor.end && *cursor.at == 'a') {
          ++cursor.at;
          cursor.skipSpace();
          if (cursor.at >= cursor.end || *cursor.at != ':') return fail("an array's 'a' has no ':'");
          ++cursor.at;
        }
        // Each number takes at least one byte of the file: a count beyond that is refused before
        // anything is reserved for it.
        if (count > uint64_t(cursor.end - cursor.at)) return fail("an array claims more values than the file holds");
        // Both vectors are filled side by side because the array's type is known only at its end:
        // a single fraction or exponent makes all of it real. "1, 2.5" ends as reals 1.0 and 2.5.
        std::vector<double> reals;
        std::vector<int64_t> integers;
        bool allIntegers = true;
        reals.reserve(size_t(count));
        integers.reserve(size_t(count));
        for (;;) {
          cursor.skipSpace();
          if (cursor.at >= cursor.end) return fail("an array is not closed");
          if (*cursor.at == '}') {
            ++cursor.at;
            break;
          }
          // A comma before the first value is not skipped; it reaches readNumber and fails there.
          if (*cursor.at == ',' && !reals.empty()) {
            ++cursor.at;
            continue;
          }
          FBXProperty number;
          if (!readNumber(cursor, number)) return fail("an array value is not a number");
          if (number.type == 'L') {
            integers.push_back(number.integer);
            reals.push_back(double(number.integer));
          } else {
            allIntegers = false;
            // Only keeps the two vectors in step; integers is discarded once a real value has been
            // seen.
            integers.push_back(0);
            reals.push_back(number.real);
          }
        }
        if (reals.size() != count) return fail("an array holds a different number of values than its count");
        // An empty array, "*0 { }", has met no real value and so becomes type 'l'.
        if (allIntegers) {
          value.type = 'l';
          value.integers = std::move(integers);
        } else {
          value.type = 'd';
          value.reals = std::move(reals);
        }
      } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        if (!readNumber(cursor, value)) return fail("a value is not a number");
      } else if (isWordStart(c)) {
        // A bare word is a value (T, Y, N, W…) unless a ':' follows it: then it names the next
        // element and this one has no values.
        const char* start = cursor.at;
        // Looks ahead on a second pointer and leaves the cursor where it is, so when the word
        // turns out to be an element's name the outer loop can read it again from its start. In
        // "Foo: Bar: 1", Foo gets no values and Bar becomes the next element.
        const char* scan = cursor.at;
        while (scan < cursor.end && isWordChar(*scan)) ++scan;
        const char* after = scan;
        while (after < cursor.end && (*after == ' ' || *after == '\t')) ++after;
        if (after < cursor.end && *after == ':') {
          if (expectValue) return fail("a value was expected after ','");
          break;
        }
        value.type = 'S';
        value.text.assign(start, size_t(scan - start));
        cursor.at = scan;
      } else {
        // Any other character, such as a line end, '{' or '}', ends the values and is left for the
        // code after the loop, unless a comma promised one more.
        if (expectValue) return fail("a value was expected after ','");
        break;
      }
      m_elements[index].properties.push_back(std::move(value));
      while (cursor.at < cursor.end && (*cursor.at == ' ' || *cursor.at == '\t' || *cursor.at == '\r')) ++cursor.at;
      if (cursor.at < cursor.end && *cursor.at == ',') {
        ++cursor.at;
        expectValue = true;
        continue;
      }
      break;
    }
    while (cursor.at < cursor.end && (*cursor.at == ' ' || *cursor.at == '\t' || *cursor.at == '\r')) ++cursor.at;
    // The brace has to stand on the line where the element's values end; only blanks are skipped
    // before it. An element without a brace is complete here and is never pushed.
    if (cursor.at < cursor.end && *cursor.at == '{') {
      ++cursor.at;
      if (open.size() + 1 >= kMaxDepth) return fail("elements are nested deeper than 1024");
      open.push_back(index);
    }
  }
  // Reached without a single element when the text holds only blanks and comments.
  if (first) {
    m_error = "not an FBX file";
    return Status::NotFBX;
  }
  // Each step is optional: without the header, the version element or its value, m_version keeps
  // the 0 that clear gave it.
  if (uint32_t header = child(0, "FBXHeaderExtension"); header != kNone)
    if (uint32_t version = child(header, "FBXVersion"); version != kNone)
      if (const FBXProperty* value = property(version, 0)) m_version = uint32_t(value->asInt());
  return Status::Ok;
}

}  // namespace orvo
