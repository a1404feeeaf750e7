// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// readUsdcLayer: the crate (binary) form of a USD layer, versions 0.4.0 to 0.10.0.
//
// Layout: an 88-byte bootstrap ("PXR-USDC", the version bytes, the table of contents' offset),
// the table of contents (a count, then 32-byte sections: a 16-byte name, start and size), and
// six sections: TOKENS (LZ4-packed, 0-terminated texts), STRINGS (token indices), FIELDS
// (token indices and 64-bit value representations), FIELDSETS (field-index runs ended by
// ~0), PATHS (a tree coded as path indices, element tokens and jumps) and SPECS (path,
// field set and spec type of each record). Index lists are integer-coded (a common delta, 2-bit
// codes, then 1-, 2- or 4-byte deltas) and LZ4-packed. A value representation holds the type
// in bits 48-55, array, inlined and compressed flags in bits 61-63 and a 48-bit payload (the
// value itself when inlined, else its offset).
//
// Hostile files: every offset, count and size is checked in 64 bits against the bytes before
// it is used; sizes to unpack are bounded by the packed size times LZ4's largest ratio; the
// path tree is walked with an explicit stack, each entry at most once; values nest at most
// kMaxValueDepth deep. Any failure refuses the layer with "USD layer %s: %s".
#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "usd/usdlayer.h"

namespace orvo::usd {

namespace {

// Below this count readArray ignores the compressed flag and reads the elements raw: 15 flagged
// 32-bit integers are read as 60 plain bytes, while 16 go through readCompressedInts.
constexpr uint64_t kMinCompressedArray = 16;
// LZ4 cannot expand a block by more than 255 to 1.
constexpr uint64_t kMaxRatio = 256;

// These numbers are the type codes found in bits 48-55 of a value representation, so the order of
// the names is part of the file format. Counting on from T_Bool = 1 gives T_Token 11 and
// T_Matrix4d 15; a name inserted in the middle would shift the later codes and make stored values
// decode as the wrong kind.
enum Type : uint32_t {
  T_Bool = 1, T_UChar, T_Int, T_UInt, T_Int64, T_UInt64, T_Half, T_Float, T_Double, T_String, T_Token, T_AssetPath,
  T_Matrix2d, T_Matrix3d, T_Matrix4d, T_Quatd, T_Quatf, T_Quath, T_Vec2d, T_Vec2f, T_Vec2h, T_Vec2i, T_Vec3d, T_Vec3f,
  T_Vec3h, T_Vec3i, T_Vec4d, T_Vec4f, T_Vec4h, T_Vec4i, T_Dictionary, T_TokenListOp, T_StringListOp, T_PathListOp,
  T_ReferenceListOp, T_IntListOp, T_Int64ListOp, T_UIntListOp, T_UInt64ListOp, T_PathVector, T_TokenVector,
  T_Specifier, T_Permission, T_Variability, T_VariantSelectionMap, T_TimeSamples, T_Payload, T_DoubleVector,
  T_LayerOffsetVector, T_StringVector, T_ValueBlock, T_Value, T_UnregisteredValue, T_UnregisteredValueListOp,
  T_PayloadListOp, T_TimeCode, T_PathExpression
};

// Stored numerically in the SPECS section, so the order is fixed here too. buildLayer makes prims
// from S_Prim and S_Variant, properties from S_Attribute and S_Relationship, and layer metadata
// from S_PseudoRoot; specs of the other types are passed over.
enum SpecType : uint32_t {
  S_Attribute = 1, S_Connection, S_Expression, S_Mapper, S_MapperArg, S_Prim, S_PseudoRoot, S_Relationship,
  S_RelationshipTarget, S_Variant, S_VariantSet
};

// Widens a 16-bit float by rebuilding its bits. Normal numbers need the exponent rebased from bias
// 15 to bias 127, hence the 112, and the 10-bit mantissa moved to the top of the 23-bit one, hence
// the shift by 13. 0x3C00 has exponent 15 and mantissa 0, which gives exponent 127 and the value
// 1.0.
float halfToFloat(uint16_t p_half) {
  const uint32_t sign = uint32_t(p_half >> 15) << 31;
  const uint32_t exponent = (p_half >> 10) & 0x1F, mantissa = p_half & 0x3FF;
  uint32_t bits = 0;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {
      // Subnormal halves have no implicit leading one and are worth mantissa times 2^-24, which a
      // float holds as a normal number. They are computed rather than assembled from bits: 0x8001
      // gives -2^-24.
      float value = std::ldexp(float(mantissa), -24);
      return sign ? -value : value;
    }
  } else if (exponent == 31) {
    // An all-ones exponent stays all ones: mantissa 0 is an infinity with its sign, and a nonzero
    // mantissa remains a NaN because the shift loses no bits.
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else {
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  }
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// A bounded view of the file: every read checks its range and sets the failure once.
class CrateReader {
 public:
  // The bytes are borrowed, not copied, so the buffer has to outlive the reader.
  CrateReader(const uint8_t* p_bytes, uint64_t p_size) : m_bytes(p_bytes), m_size(p_size) {}

  // The first reason is kept, because later failures are usually consequences of it. It returns
  // false so that a caller can report and leave in one statement, and nothing clears the flag
  // again.
  bool fail(const std::string& p_reason) {
    if (m_error.empty()) m_error = p_reason;
    m_failed = true;
    return false;
  }
  bool failed() const { return m_failed; }
  const std::string& error() const { return m_error; }
  uint64_t size() const { return m_size; }
  uint64_t tell() const { return m_at; }
  // The comparison keeps the subtraction from wrapping to a huge count if the cursor were ever
  // beyond the end.
  uint64_t left() const { return m_at <= m_size ? m_size - m_at : 0; }
  // The end of the file itself is a legal position, where left() is 0 and a nonempty read fails.
  // Unlike read, seek does not look at an earlier failure, so its result alone doesn't show that
  // the preceding reads worked.
  bool seek(uint64_t p_at) {
    if (p_at > m_size) return fail("offset " + std::to_string(p_at) + " past the end of the file");
    m_at = p_at;
    return true;
  }
  // Copies the whole range or nothing: on failure neither the output nor the cursor changes. After
  // one failure each further read returns false at once, which lets callers issue several reads
  // and test failed() afterwards.
  bool read(void* r_out, uint64_t p_count) {
    if (m_failed) return false;
    if (p_count > left()) return fail("data past the end of the file at offset " + std::to_string(m_at));
    if (p_count) std::memcpy(r_out, m_bytes + m_at, size_t(p_count));
    m_at += p_count;
    return true;
  }
  // Yields zero when the read fails, so a count or offset must not be trusted before failed() has
  // been tested. The bytes are copied as they lie in the file, which is little-endian, so the host
  // must be little-endian too.
  template <class T>
  T get() {
    T value{};
    read(&value, sizeof(T));
    return value;
  }
  // Raw access for the unpackers and component(), with no range check of its own. Callers compare
  // the size they need with left() first.
  const uint8_t* at() const { return m_bytes + m_at; }

 private:
  const uint8_t* m_bytes;
  uint64_t m_size;
  uint64_t m_at = 0;
  bool m_failed = false;
  std::string m_error;
};

// LZ4 in TfFastCompression's framing: a chunk count byte, then one block (count 0) or that
// many blocks each with a 32-bit size.
bool decompress(const uint8_t* p_in, uint64_t p_inSize, uint8_t* r_out, uint64_t p_outSize, uint64_t& r_got) {
  r_got = 0;
  if (p_inSize < 1) return false;
  const uint32_t chunks = p_in[0];
  const uint8_t* at = p_in + 1;
  uint64_t left = p_inSize - 1;
  if (chunks == 0) {
    // LZ4 takes its sizes as int, so anything larger has to be refused before the casts below.
    if (left > 0x7E000000ull || p_outSize > 0x7E000000ull) return false;
    const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(at), reinterpret_cast<char*>(r_out), int(left),
                                        int(p_outSize));
    if (got < 0) return false;
    r_got = uint64_t(got);
    return true;
  }
  for (uint32_t i = 0; i < chunks; ++i) {
    if (left < 4) return false;
    int32_t chunk = 0;
    std::memcpy(&chunk, at, 4);
    at += 4;
    left -= 4;
    // The size is read as signed and the negative case is excluded first; converted to 64 bits
    // unsigned, a negative size would otherwise become enormous.
    if (chunk < 0 || uint64_t(chunk) > left) return false;
    // Chunks are unpacked one after another into the same buffer, so each may use just the space
    // its predecessors left. With an output of 100 bytes and 60 already produced, the next chunk
    // may write 40.
    const uint64_t room = p_outSize - r_got;
    const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(at), reinterpret_cast<char*>(r_out + r_got), chunk,
                                        int(room > 0x7E000000ull ? 0x7E000000ull : room));
    if (got < 0) return false;
    r_got += uint64_t(got);
    at += chunk;
    left -= uint64_t(chunk);
  }
  return true;
}

// Reads the tables of the crate into memory, then lets buildLayer resolve them into the layer.
// Specs refer to paths and field sets, field sets to fields, fields to tokens and value
// representations, and a value is decoded when its field is visited. m_file carries both the
// cursor and the failure state shared by these steps.
class CrateLayerReader {
 public:
  CrateLayerReader(const uint8_t* p_bytes, size_t p_size, UsdLayer& r_layer)
      : m_file(p_bytes, p_size), m_layer(r_layer) {}

  bool read(std::string& r_reason);

 private:
  struct Section {
    // One byte longer than the stored name, so a name that fills all 16 bytes still ends in a zero
    // for strcmp.
    char name[17] = {};
    uint64_t start = 0, size = 0;
  };
  // The name as a token index and the undecoded value; unpack turns rep into a UsdValue when
  // buildLayer visits the field.
  struct Field {
    uint32_t token;
    uint64_t rep;
  };
  // path indexes m_paths and fieldSet is the position in m_fieldSets where the run of fields
  // starts. Neither is checked while the section is read; path() and fieldsOf check them on use.
  struct Spec {
    uint32_t path, fieldSet, type;
  };

  bool fail(const std::string& p_reason) { return m_file.fail(p_reason); }
  // True when the file is at least the given version. A 0.7 file answers true to version(0, 5) and
  // false to version(0, 8), which decides how the layouts that changed between versions are read.
  bool version(uint32_t p_major, uint32_t p_minor) const {
    return m_version[0] > p_major || (m_version[0] == p_major && m_version[1] >= p_minor);
  }
  // Null for a section that the table of contents does not list. The read functions treat that as
  // an empty table, and an index into it later fails as out of range.
  const Section* section(const char* p_name) const {
    for (const Section& s : m_sections) {
      if (std::strcmp(s.name, p_name) == 0) return &s;
    }
    return nullptr;
  }
  // Integer-coded, LZ4-packed: a 64-bit packed size, then the packed bytes.
  template <class Int>
  bool readCompressedInts(std::vector<Int>& r_out, uint64_t p_count);
  bool readTokens();
  bool readStrings();
  bool readFields();
  bool readFieldSets();
  bool readPaths();
  bool readSpecs();
  bool buildLayer();

  // A bad index records the failure and still returns a valid reference, to an empty text, so an
  // expression can be completed before the caller tests failed(). The references into m_tokens
  // stay good during buildLayer, as the table no longer changes once readTokens is done.
  const std::string& token(uint64_t p_index) {
    static const std::string s_empty;
    if (p_index >= m_tokens.size()) {
      fail("token index " + std::to_string(p_index) + " out of range");
      return s_empty;
    }
    return m_tokens[size_t(p_index)];
  }
  const std::string& path(uint64_t p_index) {
    static const std::string s_empty;
    if (p_index >= m_paths.size()) {
      fail("path index " + std::to_string(p_index) + " out of range");
      return s_empty;
    }
    return m_paths[size_t(p_index)];
  }
  // Strings take two lookups, the string index to a token index and that to the text, and both are
  // range-checked. With m_strings = {7, 2}, string 1 is token 2.
  const std::string& stringAt(uint64_t p_index) {
    static const std::string s_empty;
    if (p_index >= m_strings.size()) {
      fail("string index " + std::to_string(p_index) + " out of range");
      return s_empty;
    }
    return token(m_strings[size_t(p_index)]);
  }

  // Values.
  bool unpack(uint64_t p_rep, UsdValue& r_value, uint32_t p_depth);
  bool readScalarFromFile(uint32_t p_type, UsdValue& r_value, uint32_t p_depth);
  bool readArray(uint32_t p_type, bool p_compressed, UsdValue& r_value);
  bool readTextList(ValueKind p_kind, uint32_t p_what, std::vector<std::string>& r_out);
  bool readListOp(uint32_t p_type, UsdValue& r_value, uint32_t p_depth);
  bool readDictionary(UsdValue& r_value, uint32_t p_depth);
  bool readReference(bool p_payload, UsdValue& r_value, uint32_t p_depth);
  // Array counts grew from 32 to 64 bits with 0.7. Reading the wrong width would also misplace the
  // elements that follow.
  uint64_t readArrayCount() { return version(0, 7) ? m_file.get<uint64_t>() : m_file.get<uint32_t>(); }

  CrateReader m_file;
  UsdLayer& m_layer;
  uint8_t m_version[3] = {};
  std::vector<Section> m_sections;
  std::vector<std::string> m_tokens;
  std::vector<uint32_t> m_strings;
  std::vector<Field> m_fields;
  std::vector<uint32_t> m_fieldSets;
  std::vector<std::string> m_paths;
  std::vector<Spec> m_specs;
};

// Decodes a list of integers from their differences and leaves the cursor behind the packed bytes.
// For the 32-bit list 3, 4, 5, 10 the differences are 3, 1, 1, 5 with 1 as the common one; the
// unpacked form is 4 bytes of common delta, one code byte 0x41 and the bytes 3 and 5, together 7
// bytes.
template <class Int>
bool CrateLayerReader::readCompressedInts(std::vector<Int>& r_out, uint64_t p_count) {
  r_out.clear();
  const uint64_t packed = m_file.get<uint64_t>();
  if (m_file.failed()) return false;
  if (packed > m_file.left()) return fail("packed integers past the end of the file");
  // An empty list still has its packed size in the file, and its bytes have to be skipped for the
  // next list to be found.
  if (p_count == 0) return m_file.seek(m_file.tell() + packed);
  // The coding takes the common delta and the codes, and at most a whole integer per value more
  // (a run of common deltas adds nothing, so regular lists pack far past the LZ4 ratio of what
  // they can take at most); the packed bytes unpack to no more than kMaxRatio times themselves.
  const uint64_t codeBytes = (p_count * 2 + 7) / 8;
  const uint64_t least = sizeof(Int) + codeBytes;
  const uint64_t room = packed * kMaxRatio + 64;
  // The cap on the count also throws out values large enough to have wrapped the multiplications
  // above; with it passed, the size calculation below stays far inside 64 bits.
  if (p_count > (1ull << 40) || least > room) return fail("integer count beyond its packed data");
  // The buffer covers the worst case, in which each value brings a full-width delta, but never
  // exceeds what the packed bytes could yield. This ties the allocation to data that is really
  // present, not to the claimed count.
  const uint64_t encoded = std::min(least + p_count * sizeof(Int), room);
  std::vector<uint8_t> work(static_cast<size_t>(encoded));
  uint64_t got = 0;
  if (!decompress(m_file.at(), packed, work.data(), encoded, got)) return fail("damaged LZ4 block of integers");
  // The cursor is moved before decoding because the rest works on the unpacked copy, and several
  // callers read the next list straight after this one.
  m_file.seek(m_file.tell() + packed);
  // The coding: the common delta, 2-bit codes four to a byte, then the other deltas.
  using SInt = typename std::make_signed<Int>::type;
  using Small = typename std::conditional<sizeof(Int) == 4, int8_t, int16_t>::type;
  using Medium = typename std::conditional<sizeof(Int) == 4, int16_t, int32_t>::type;
  // From here the common delta and the codes are known to be complete, so the loop needs to check
  // just the variable-width deltas.
  if (got < least) return fail("integer codes cut short");
  SInt common = 0;
  std::memcpy(&common, work.data(), sizeof(Int));
  const uint8_t* codes = work.data() + sizeof(Int);
  uint64_t vint = sizeof(Int) + codeBytes;
  r_out.resize(size_t(p_count));
  SInt previous = 0;
  for (uint64_t i = 0; i < p_count; ++i) {
    // The first value has the lowest two bits of the byte. In 0x41, binary 01 00 00 01, values 0
    // and 3 have code 1 and values 1 and 2 have code 0.
    const uint32_t code = (codes[i / 4] >> (2 * (i % 4))) & 3;
    SInt delta = common;
    // Takes the next delta in the width given by its argument's type and sign-extends it. The
    // position vint moves by that width, so the deltas are packed without padding and have to be
    // copied out with memcpy.
    auto take = [&](auto p_kind) {
      using K = decltype(p_kind);
      if (vint + sizeof(K) > got) return false;
      K value;
      std::memcpy(&value, work.data() + vint, sizeof(K));
      vint += sizeof(K);
      delta = SInt(value);
      return true;
    };
    // Code 0 takes nothing and leaves the common delta. Codes 1, 2 and 3 stand for 1, 2 and 4
    // bytes with 32-bit integers, and for 2, 4 and 8 bytes with 64-bit ones.
    if (code == 1 && !take(Small())) return fail("integer deltas cut short");
    if (code == 2 && !take(Medium())) return fail("integer deltas cut short");
    if (code == 3 && !take(SInt())) return fail("integer deltas cut short");
    // Adding as unsigned makes the sum wrap, where signed overflow would be undefined. Field sets
    // depend on negative sums as well: 0, 1, ~0, 2 is coded with the deltas 0, 1, -2, 3, and the
    // running value -1 converts to 0xFFFFFFFF.
    previous = SInt(typename std::make_unsigned<SInt>::type(previous) + typename std::make_unsigned<SInt>::type(delta));
    r_out[size_t(i)] = Int(previous);
  }
  return true;
}

// Fills m_tokens, which strings, paths, fields and values index into, so it has to run before any
// of them is resolved.
bool CrateLayerReader::readTokens() {
  const Section* s = section("TOKENS");
  if (!s) return true;
  m_file.seek(s->start);
  const uint64_t count = m_file.get<uint64_t>();
  const uint64_t unpacked = m_file.get<uint64_t>();
  const uint64_t packed = m_file.get<uint64_t>();
  if (m_file.failed()) return false;
  // Each token takes at least its terminating zero, so there cannot be more tokens than unpacked
  // bytes. The check comes before the text buffer and the table are allocated.
  if (packed > m_file.left() || unpacked > packed * kMaxRatio + 64 || count > unpacked) {
    return fail("token section sizes beyond the file");
  }
  std::vector<uint8_t> text(size_t(unpacked) + 1, 0);
  uint64_t got = 0;
  if (!decompress(m_file.at(), packed, text.data(), unpacked, got) || got != unpacked) {
    return fail("damaged LZ4 block of tokens");
  }
  m_tokens.reserve(size_t(count));
  uint64_t at = 0;
  while (m_tokens.size() < count && at < unpacked) {
    const char* start = reinterpret_cast<const char*>(text.data() + at);
    // The length stops at the unpacked size, so a last token without its zero is still read and
    // does not run on. For "a", 0, "bc", 0 the position goes from 0 to 2 to 5.
    const size_t length = strnlen(start, size_t(unpacked - at));
    m_tokens.emplace_back(start, length);
    at += length + 1;
  }
  if (m_tokens.size() != count) return fail("the file claims " + std::to_string(count) + " tokens and holds fewer");
  return true;
}

bool CrateLayerReader::readStrings() {
  const Section* s = section("STRINGS");
  if (!s) return true;
  m_file.seek(s->start);
  const uint64_t count = m_file.get<uint64_t>();
  if (m_file.failed()) return false;
  // Dividing what is left, instead of multiplying the count, keeps the test free of overflow. The
  // token indices themselves are not checked until stringAt uses them.
  if (count > m_file.left() / 4) return fail("string count beyond the file");
  m_strings.resize(size_t(count));
  return m_file.read(m_strings.data(), count * 4);
}

// Fields are stored as two columns, first the packed token indices and then the packed
// representations, and are joined here by position. The second column has its own packed size and
// is plain 64-bit values under LZ4, without the integer coding.
bool CrateLayerReader::readFields() {
  const Section* s = section("FIELDS");
  if (!s) return true;
  m_file.seek(s->start);
  const uint64_t count = m_file.get<uint64_t>();
  if (m_file.failed()) return false;
  std::vector<uint32_t> tokens;
  if (!readCompressedInts(tokens, count)) return false;
  const uint64_t packed = m_file.get<uint64_t>();
  if (m_file.failed()) return false;
  if (packed > m_file.left() || count * 8 > packed * kMaxRatio + 64) return fail("field values beyond the file");
  std::vector<uint64_t> reps(static_cast<size_t>(count));
  uint64_t got = 0;
  // With no fields there is nothing to unpack, and reps.data() may be null, so the call is
  // skipped. Otherwise the block must fill the column exactly, or some fields would keep a zero
  // representation.
  if (count && (!decompress(m_file.at(), packed, reinterpret_cast<uint8_t*>(reps.data()), count * 8, got) ||
                got != count * 8)) {
    return fail("damaged LZ4 block of field values");
  }
  m_file.seek(m_file.tell() + packed);
  m_fields.resize(size_t(count));
  for (size_t i = 0; i < m_fields.size(); ++i) m_fields[i] = {tokens[i], reps[i]};
  return !m_file.failed();
}

bool CrateLayerReader::readFieldSets() {
  const Section* s = section("FIELDSETS");
  if (!s) return true;
  m_file.seek(s->start);
  const uint64_t count = m_file.get<uint64_t>();
  // The runs stay in one flat list including their ~0 ends; a spec names the position where its
  // run begins, and several specs can share a run.
  return !m_file.failed() && readCompressedInts(m_fieldSets, count);
}

// Rebuilds the path texts from a flattened tree. Take the entries "/", "A", "B", "C" with jumps
// -1, 2, -2, -2: the root leads to a child, A has a child at the next entry and a sibling two
// entries on, and B and C end their branches. The results are "/", "/A", "/A/B" and "/C".
bool CrateLayerReader::readPaths() {
  const Section* s = section("PATHS");
  if (!s) return true;
  m_file.seek(s->start);
  const uint64_t count = m_file.get<uint64_t>();
  const uint64_t encoded = m_file.get<uint64_t>();
  if (m_file.failed()) return false;
  // The number of paths and the number of tree entries are stored separately. Each entry makes a
  // different path, so more entries than paths cannot be right, while paths that no entry makes
  // keep an empty text.
  if (count > m_file.size() * kMaxRatio || encoded > count) return fail("path count beyond the file");
  m_paths.assign(size_t(count), std::string());
  std::vector<uint32_t> indices;
  std::vector<int32_t> elements, jumps;
  if (!readCompressedInts(indices, encoded) || !readCompressedInts(elements, encoded) ||
      !readCompressedInts(jumps, encoded)) {
    return false;
  }
  // visited guards the tree entries and made the resulting paths. The first makes the walk end
  // even when jumps lead back, and the second stops two entries from writing the same path.
  std::vector<uint8_t> visited(size_t(encoded), 0), made(size_t(count), 0);
  struct Step {
    uint64_t index;
    int64_t parent;  // into m_paths; -1 for none
  };
  std::vector<Step> stack;
  if (encoded) stack.push_back({0, -1});
  while (!stack.empty()) {
    // Each stack entry is a sibling still to be visited, with the parent it shares. The inner loop
    // goes on through consecutive entries, so a long chain of children uses no stack at all.
    Step step = stack.back();
    stack.pop_back();
    bool child = false, sibling = false;
    do {
      const uint64_t i = step.index++;
      if (i >= encoded) return fail("path tree entry " + std::to_string(i) + " out of range");
      if (visited[size_t(i)]) return fail("path tree entry " + std::to_string(i) + " reached twice");
      visited[size_t(i)] = 1;
      const uint32_t target = indices[size_t(i)];
      if (target >= count) return fail("path index " + std::to_string(target) + " out of range");
      if (made[target]) return fail("path " + std::to_string(target) + " made twice");
      made[target] = 1;
      if (step.parent < 0) {
        m_paths[target] = "/";
      } else {
        const int32_t element = elements[size_t(i)];
        // A negative element marks a property, and its token index is the absolute value. Widening
        // to 64 bits first matters because the smallest 32-bit integer has no positive counterpart
        // in 32 bits.
        const uint64_t tokenIndex = element < 0 ? uint64_t(-int64_t(element)) : uint64_t(element);
        const std::string& name = token(tokenIndex);
        if (m_file.failed()) return false;
        const std::string& parent = m_paths[size_t(step.parent)];
        // Each path repeats the text of its ancestors, so a deep chain would need memory growing
        // with the square of its depth; the limit bounds that.
        if (parent.size() + name.size() > 65536) return fail("path longer than 64 KiB");
        // Properties join with a dot and prims with a slash. A variant part joins directly on both
        // sides, so "/A", "{look=red}" and "B" become "/A{look=red}B", a form that parentOf and
        // nameOf in buildLayer rely on.
        if (element < 0) m_paths[target] = parent + "." + name;
        else if (parent == "/" ) m_paths[target] = "/" + name;
        else if (name[0] == '{' || parent.back() == '}') m_paths[target] = parent + (name[0] == '{' ? "" : "") + name;
        else m_paths[target] = parent + "/" + name;
      }
      const int32_t jump = jumps[size_t(i)];
      // The jump codes both links: positive means a child at the next entry and a sibling that
      // many entries ahead, 0 a sibling at the next entry, -1 a child alone, and other negative
      // values neither.
      child = jump > 0 || jump == -1;
      sibling = jump >= 0;
      if (child) {
        if (sibling) {
          const uint64_t next = i + uint64_t(jump);
          if (next >= encoded) return fail("path tree jump out of range");
          // The sibling is pushed with the current parent before step.parent is replaced by this
          // entry's path; the other way round it would end up beneath its own sibling.
          stack.push_back({next, step.parent});
        }
        step.parent = int64_t(target);
      }
    } while (child || sibling);
  }
  return true;
}

// Specs are stored as three packed columns of equal length, which must be read in this order since
// each one starts where the previous ended.
bool CrateLayerReader::readSpecs() {
  const Section* s = section("SPECS");
  if (!s) return true;
  m_file.seek(s->start);
  const uint64_t count = m_file.get<uint64_t>();
  if (m_file.failed()) return false;
  std::vector<uint32_t> paths, sets, types;
  if (!readCompressedInts(paths, count) || !readCompressedInts(sets, count) || !readCompressedInts(types, count)) {
    return false;
  }
  m_specs.resize(size_t(count));
  for (size_t i = 0; i < m_specs.size(); ++i) m_specs[i] = {paths[i], sets[i], types[i]};
  return true;
}

// Reads a 64-bit count and that many 32-bit indices. p_what selects the table: T_Token and
// T_String choose theirs, and any other value means paths, which is why the path vector case can
// pass T_PathExpression.
bool CrateLayerReader::readTextList(ValueKind p_kind, uint32_t p_what, std::vector<std::string>& r_out) {
  const uint64_t count = m_file.get<uint64_t>();
  if (m_file.failed()) return false;
  if (count > m_file.left() / 4) return fail("list count beyond the file");
  r_out.resize(size_t(count));
  for (std::string& text : r_out) {
    const uint32_t index = m_file.get<uint32_t>();
    if (p_what == T_Token) text = token(index);
    else if (p_what == T_String) text = stringAt(index);
    else text = path(index);
  }
  (void)p_kind;
  return !m_file.failed();
}

bool CrateLayerReader::readDictionary(UsdValue& r_value, uint32_t p_depth) {
  r_value = UsdValue();
  r_value.kind = ValueKind::Dictionary;
  const uint64_t count = m_file.get<uint64_t>();
  if (m_file.failed()) return false;
  // An entry takes at least 12 bytes, 4 for the key and 8 for the offset.
  if (count > m_file.left() / 12) return fail("dictionary count beyond the file");
  for (uint64_t i = 0; i < count; ++i) {
    const std::string key = stringAt(m_file.get<uint32_t>());
    // A value: a relative offset to its representation, then the representation.
    const uint64_t start = m_file.tell();
    const int64_t offset = m_file.get<int64_t>();
    if (m_file.failed()) return false;
    // The offset counts from its own position, so 8 means that the representation follows
    // directly: an offset stored at 100 finds it at 108 and the next key at 116. Comparing with
    // size minus start avoids a sum that could overflow.
    if (offset < 0 || uint64_t(offset) > m_file.size() - start) return fail("dictionary value offset out of range");
    m_file.seek(start + uint64_t(offset));
    const uint64_t rep = m_file.get<uint64_t>();
    const uint64_t after = m_file.tell();
    UsdValue item;
    if (!unpack(rep, item, p_depth + 1)) return false;
    // unpack may have moved the cursor to a value elsewhere in the file, so it is put back behind
    // the representation, where the next entry begins.
    m_file.seek(after);
    // The entry is stored after its value was read in full, so a failure inside a nested
    // dictionary leaves no half-read item under this key.
    r_value.set(key, std::move(item));
  }
  return !m_file.failed();
}

// Reads a reference or payload as an Asset value with the asset in text and the target prim path
// in texts[0], the places where buildLayer looks for them.
bool CrateLayerReader::readReference(bool p_payload, UsdValue& r_value, uint32_t p_depth) {
  r_value = UsdValue::makeText(ValueKind::Asset, stringAt(m_file.get<uint32_t>()));
  r_value.texts.push_back(path(m_file.get<uint32_t>()));
  // The two doubles of the layer offset are dropped, but have to be consumed to reach what
  // follows. Payloads have them from 0.8 on, references in all versions read here.
  if (!p_payload || version(0, 8)) {
    m_file.get<double>();
    m_file.get<double>();
  }
  if (!p_payload) {
    // The custom data of a reference is read and discarded, because in a list the next item starts
    // behind it.
    UsdValue customData;
    if (!readDictionary(customData, p_depth + 1)) return false;
  }
  return !m_file.failed();
}

bool CrateLayerReader::readListOp(uint32_t p_type, UsdValue& r_value, uint32_t p_depth) {
  // A header byte, then the explicit, added, prepended, appended, deleted and ordered items
  // that it announces. The composed list keeps explicit, added, prepended and appended items.
  const uint8_t header = m_file.get<uint8_t>();
  r_value = UsdValue();
  r_value.kind = ValueKind::ValueArray;
  // The bits are listed in the order in which the items lie in the file, which is not the order of
  // the bits. A header of 0x20 announces prepended items alone, so one count and its items follow.
  static const uint8_t s_order[] = {1 << 1, 1 << 2, 1 << 5, 1 << 6, 1 << 3, 1 << 4};
  for (uint8_t bit : s_order) {
    if (!(header & bit)) continue;
    // Deleted and ordered items are decoded like the others, so damage in them still refuses the
    // layer, but they are not added to the result. The kept groups end up in one list with no mark
    // of the group they came from.
    const bool keep = bit != (1 << 3) && bit != (1 << 4);
    const uint64_t count = m_file.get<uint64_t>();
    if (m_file.failed()) return false;
    // A loose limit, since an item takes at least 4 bytes. The failed() test after each item ends
    // the loop when the data runs out.
    if (count > m_file.left()) return fail("list op count beyond the file");
    for (uint64_t i = 0; i < count; ++i) {
      UsdValue item;
      switch (p_type) {
        case T_TokenListOp: item = UsdValue::makeText(ValueKind::Token, token(m_file.get<uint32_t>())); break;
        case T_StringListOp: item = UsdValue::makeText(ValueKind::String, stringAt(m_file.get<uint32_t>())); break;
        case T_PathListOp: item = UsdValue::makeText(ValueKind::Path, path(m_file.get<uint32_t>())); break;
        case T_ReferenceListOp:
          if (!readReference(false, item, p_depth)) return false;
          break;
        case T_PayloadListOp:
          if (!readReference(true, item, p_depth)) return false;
          break;
        case T_IntListOp: item = UsdValue::makeNumber(m_file.get<int32_t>()); break;
        case T_UIntListOp: item = UsdValue::makeNumber(m_file.get<uint32_t>()); break;
        case T_Int64ListOp: item = UsdValue::makeNumber(double(m_file.get<int64_t>())); break;
        case T_UInt64ListOp: item = UsdValue::makeNumber(double(m_file.get<uint64_t>())); break;
        default: return fail("list op of an unread kind");
      }
      if (m_file.failed()) return false;
      if (keep) r_value.items.push_back(std::move(item));
    }
  }
  return !m_file.failed();
}

// Numbers per element, with matrices counted as all their entries. Kinds that are not tuples give
// 1, so width > 1 is the test for a tuple elsewhere.
uint32_t tupleWidth(uint32_t p_type) {
  switch (p_type) {
    case T_Vec2d: case T_Vec2f: case T_Vec2h: case T_Vec2i: return 2;
    case T_Vec3d: case T_Vec3f: case T_Vec3h: case T_Vec3i: return 3;
    case T_Vec4d: case T_Vec4f: case T_Vec4h: case T_Vec4i: case T_Quatd: case T_Quatf: case T_Quath: return 4;
    case T_Matrix2d: return 4;
    case T_Matrix3d: return 9;
    case T_Matrix4d: return 16;
    default: return 1;
  }
}

// Bytes of one component on disk.
uint32_t componentBytes(uint32_t p_type) {
  // Zero means that the kind is not made of plain numbers. readArray refuses such an array, and
  // readScalarFromFile goes on to its structured kinds.
  switch (p_type) {
    case T_Bool: case T_UChar: return 1;
    case T_Half: case T_Vec2h: case T_Vec3h: case T_Vec4h: case T_Quath: return 2;
    case T_Int: case T_UInt: case T_Float: case T_Vec2f: case T_Vec3f: case T_Vec4f: case T_Quatf: case T_Vec2i:
    case T_Vec3i: case T_Vec4i: return 4;
    case T_Int64: case T_UInt64: case T_Double: case T_TimeCode: case T_Vec2d: case T_Vec3d: case T_Vec4d:
    case T_Quatd: case T_Matrix2d: case T_Matrix3d: case T_Matrix4d: return 8;
    default: return 0;
  }
}

// Turns one stored number into a double. memcpy is needed because values can lie at any offset,
// aligned or not. 64-bit integers beyond 2^53 are rounded: 9007199254740993 becomes
// 9007199254740992.
double component(uint32_t p_type, const uint8_t* p_at) {
  switch (p_type) {
    case T_Bool: case T_UChar: return p_at[0];
    case T_Half: case T_Vec2h: case T_Vec3h: case T_Vec4h: case T_Quath: {
      uint16_t h;
      std::memcpy(&h, p_at, 2);
      return halfToFloat(h);
    }
    case T_Int: case T_Vec2i: case T_Vec3i: case T_Vec4i: {
      int32_t v;
      std::memcpy(&v, p_at, 4);
      return v;
    }
    case T_UInt: {
      uint32_t v;
      std::memcpy(&v, p_at, 4);
      return v;
    }
    case T_Float: case T_Vec2f: case T_Vec3f: case T_Vec4f: case T_Quatf: {
      float v;
      std::memcpy(&v, p_at, 4);
      return v;
    }
    case T_Int64: {
      int64_t v;
      std::memcpy(&v, p_at, 8);
      return double(v);
    }
    case T_UInt64: {
      uint64_t v;
      std::memcpy(&v, p_at, 8);
      return double(v);
    }
    // Doubles, time codes and the double-based tuples and matrices share this case. A kind for
    // which componentBytes gives 0 must not get here, as 8 bytes are read regardless.
    default: {
      double v;
      std::memcpy(&v, p_at, 8);
      return v;
    }
  }
}

bool isQuaternion(uint32_t p_type) { return p_type == T_Quatd || p_type == T_Quatf || p_type == T_Quath; }

// Quaternions are stored imaginary first; values keep the text form's (real, i, j, k).
void reorderQuaternions(std::vector<double>& r_numbers) {
  for (size_t i = 0; i + 3 < r_numbers.size(); i += 4) {
    // The real part is saved first and the others move up from the back, so none is overwritten
    // before it is copied. The stored identity (0, 0, 0, 1) becomes (1, 0, 0, 0).
    const double real = r_numbers[i + 3];
    r_numbers[i + 3] = r_numbers[i + 2];
    r_numbers[i + 2] = r_numbers[i + 1];
    r_numbers[i + 1] = r_numbers[i];
    r_numbers[i] = real;
  }
}

// Expects the cursor at the array's header, where unpack has put it. Texts go to texts, and
// numbers go flat to numbers with width telling how many make one element.
bool CrateLayerReader::readArray(uint32_t p_type, bool p_compressed, UsdValue& r_value) {
  if (!version(0, 5)) m_file.get<uint32_t>();  // the old shape count
  const uint64_t count = readArrayCount();
  if (m_file.failed()) return false;
  r_value = UsdValue();
  if (p_type == T_String || p_type == T_Token || p_type == T_AssetPath) {
    if (count > m_file.left() / 4) return fail("array count beyond the file");
    r_value.kind = ValueKind::TextArray;
    r_value.textKind = p_type == T_String ? ValueKind::String : p_type == T_Token ? ValueKind::Token : ValueKind::Asset;
    r_value.texts.resize(size_t(count));
    for (std::string& text : r_value.texts) {
      const uint32_t index = m_file.get<uint32_t>();
      // Asset paths in arrays are token indices, like tokens; strings alone take the extra step
      // through m_strings.
      text = p_type == T_String ? stringAt(index) : token(index);
    }
    return !m_file.failed();
  }
  const uint32_t width = tupleWidth(p_type), bytes = componentBytes(p_type);
  if (bytes == 0) return fail("array of an unread kind " + std::to_string(p_type));
  r_value.kind = ValueKind::NumberArray;
  r_value.width = width;
  const bool integer = p_type == T_Int || p_type == T_UInt || p_type == T_Int64 || p_type == T_UInt64;
  const bool floating = p_type == T_Half || p_type == T_Float || p_type == T_Double;
  // The flag counts just for scalar numbers, integers from 0.5 and floating kinds from 0.6.
  // Tuples, short arrays and earlier versions fall through to the raw form below even when it is
  // set.
  if (p_compressed && count >= kMinCompressedArray && ((integer && version(0, 5)) || (floating && version(0, 6)))) {
    if (integer) {
      if (bytes == 8) {
        std::vector<int64_t> values;
        if (!readCompressedInts(values, count)) return false;
        r_value.numbers.reserve(values.size());
        // Unsigned values are decoded through the signed type, which keeps the same bits, and are
        // cast back before widening. Without that cast 18446744073709551615 would turn into -1.
        for (int64_t v : values) r_value.numbers.push_back(p_type == T_UInt64 ? double(uint64_t(v)) : double(v));
      } else {
        std::vector<int32_t> values;
        if (!readCompressedInts(values, count)) return false;
        r_value.numbers.reserve(values.size());
        for (int32_t v : values) r_value.numbers.push_back(p_type == T_UInt ? double(uint32_t(v)) : double(v));
      }
      return true;
    }
    const int8_t code = m_file.get<int8_t>();
    // The array holds whole numbers only, so it is stored as 32-bit integers and converted back
    // here.
    if (code == 'i') {
      std::vector<int32_t> values;
      if (!readCompressedInts(values, count)) return false;
      r_value.numbers.assign(values.begin(), values.end());
      return true;
    }
    // The array repeats a few values: a table of them comes first, uncompressed in the array's own
    // type, then one packed index per element. With the table 0.5, 2.0 an index of 1 yields 2.0.
    if (code == 't') {
      const uint64_t tableSize = m_file.get<uint32_t>();
      if (m_file.failed()) return false;
      // Covers the whole table at once, which is what allows the loop below to read through at()
      // without checking each entry.
      if (tableSize > m_file.left() / bytes) return fail("value table beyond the file");
      std::vector<double> table(static_cast<size_t>(tableSize));
      for (double& v : table) {
        v = component(p_type, m_file.at());
        m_file.seek(m_file.tell() + bytes);
      }
      std::vector<uint32_t> indices;
      if (!readCompressedInts(indices, count)) return false;
      r_value.numbers.reserve(indices.size());
      for (uint32_t index : indices) {
        if (index >= table.size()) return fail("value table index out of range");
        r_value.numbers.push_back(table[index]);
      }
      return true;
    }
    return fail("damaged compressed array");
  }
  const uint64_t total = count * width;
  // The cap on the count is tested first, and with a width of at most 16 the product above cannot
  // have wrapped once it is passed. Three T_Vec3f elements make a total of 9 numbers, or 36 bytes.
  if (count > (1ull << 40) || total > m_file.left() / bytes) return fail("array count beyond the file");
  r_value.numbers.resize(size_t(total));
  const uint8_t* at = m_file.at();
  for (uint64_t i = 0; i < total; ++i) r_value.numbers[size_t(i)] = component(p_type, at + i * bytes);
  m_file.seek(m_file.tell() + total * bytes);
  if (isQuaternion(p_type)) reorderQuaternions(r_value.numbers);
  return !m_file.failed();
}

// Reads a value that is not inlined, with the cursor already at its start. Plain numbers and
// tuples are handled up front from their width and component size; the switch deals with the
// structured kinds, some of which lead back to unpack one level deeper.
bool CrateLayerReader::readScalarFromFile(uint32_t p_type, UsdValue& r_value, uint32_t p_depth) {
  r_value = UsdValue();
  const uint32_t width = tupleWidth(p_type), bytes = componentBytes(p_type);
  if (bytes) {
    if (uint64_t(width) * bytes > m_file.left()) return fail("value past the end of the file");
    r_value.kind = width > 1 ? ValueKind::Tuple : (p_type == T_Bool ? ValueKind::Bool : ValueKind::Number);
    r_value.width = width;
    for (uint32_t i = 0; i < width; ++i) r_value.numbers.push_back(component(p_type, m_file.at() + i * bytes));
    m_file.seek(m_file.tell() + uint64_t(width) * bytes);
    if (isQuaternion(p_type)) reorderQuaternions(r_value.numbers);
    return true;
  }
  switch (p_type) {
    case T_Dictionary: return readDictionary(r_value, p_depth);
    case T_TokenListOp: case T_StringListOp: case T_PathListOp: case T_ReferenceListOp: case T_IntListOp:
    case T_Int64ListOp: case T_UIntListOp: case T_UInt64ListOp: case T_PayloadListOp:
      return readListOp(p_type, r_value, p_depth);
    case T_PathVector:
      r_value.kind = ValueKind::TextArray;
      r_value.textKind = ValueKind::Path;
      return readTextList(ValueKind::Path, T_PathExpression, r_value.texts);
    case T_TokenVector:
      r_value.kind = ValueKind::TextArray;
      r_value.textKind = ValueKind::Token;
      return readTextList(ValueKind::Token, T_Token, r_value.texts);
    case T_StringVector:
      r_value.kind = ValueKind::TextArray;
      r_value.textKind = ValueKind::String;
      return readTextList(ValueKind::String, T_String, r_value.texts);
    case T_DoubleVector: {
      const uint64_t count = m_file.get<uint64_t>();
      if (m_file.failed()) return false;
      if (count > m_file.left() / 8) return fail("list count beyond the file");
      r_value.kind = ValueKind::NumberArray;
      r_value.numbers.resize(size_t(count));
      // The file holds plain doubles, so they are copied straight into the vector; the count was
      // checked against the bytes left before the vector was sized.
      return m_file.read(r_value.numbers.data(), count * 8);
    }
    case T_LayerOffsetVector: {
      const uint64_t count = m_file.get<uint64_t>();
      if (m_file.failed()) return false;
      if (count > m_file.left() / 16) return fail("list count beyond the file");
      r_value.kind = ValueKind::NumberArray;
      // Each layer offset becomes a pair of numbers, so count * 2 doubles are stored and 16 bytes
      // are read for each.
      r_value.width = 2;
      r_value.numbers.resize(size_t(count * 2));
      return m_file.read(r_value.numbers.data(), count * 16);
    }
    case T_VariantSelectionMap: {
      const uint64_t count = m_file.get<uint64_t>();
      if (m_file.failed()) return false;
      if (count > m_file.left() / 8) return fail("variant selection count beyond the file");
      r_value.kind = ValueKind::Dictionary;
      for (uint64_t i = 0; i < count; ++i) {
        const std::string key = stringAt(m_file.get<uint32_t>());
        r_value.set(key, UsdValue::makeText(ValueKind::String, stringAt(m_file.get<uint32_t>())));
      }
      return !m_file.failed();
    }
    case T_Payload: return readReference(true, r_value, p_depth);
    case T_TimeSamples: {
      // A relative offset to the times' representation, the times, a relative offset to the
      // values, then their count and representations.
      UsdValue times;
      uint64_t start = m_file.tell();
      int64_t offset = m_file.get<int64_t>();
      if (m_file.failed() || offset < 0 || uint64_t(offset) > m_file.size() - start) return fail("time samples out of range");
      m_file.seek(start + uint64_t(offset));
      const uint64_t timesRep = m_file.get<uint64_t>();
      // The second offset lies right behind the times' representation, so this position is
      // remembered before unpack moves the cursor to the times.
      const uint64_t afterTimes = m_file.tell();
      if (!unpack(timesRep, times, p_depth + 1)) return false;
      m_file.seek(afterTimes);
      start = m_file.tell();
      offset = m_file.get<int64_t>();
      if (m_file.failed() || offset < 0 || uint64_t(offset) > m_file.size() - start) return fail("time samples out of range");
      m_file.seek(start + uint64_t(offset));
      const uint64_t count = m_file.get<uint64_t>();
      if (m_file.failed()) return false;
      // Times and values are matched by index, so their counts have to agree. The result keeps the
      // times in numbers and the values in items, which buildLayer copies into sampleTimes and
      // sampleValues.
      if (count > m_file.left() / 8 || count != times.numbers.size()) return fail("time sample count mismatch");
      r_value.kind = ValueKind::ValueArray;
      r_value.numbers = times.numbers;
      std::vector<uint64_t> reps(static_cast<size_t>(count));
      // All representations are read in one go before the first is unpacked, because unpacking
      // moves the cursor away from this list.
      m_file.read(reps.data(), count * 8);
      for (uint64_t rep : reps) {
        r_value.items.emplace_back();
        if (!unpack(rep, r_value.items.back(), p_depth + 1)) return false;
      }
      return true;
    }
    case T_Value: {
      const uint64_t start = m_file.tell();
      const int64_t offset = m_file.get<int64_t>();
      if (m_file.failed() || offset < 0 || uint64_t(offset) > m_file.size() - start) return fail("value offset out of range");
      m_file.seek(start + uint64_t(offset));
      // The representation found here can be of any kind, even another T_Value. A chain that leads
      // back to itself ends when the growing depth passes kMaxValueDepth.
      return unpack(m_file.get<uint64_t>(), r_value, p_depth + 1);
    }
    case T_UnregisteredValue: {
      const uint64_t start = m_file.tell();
      const int64_t offset = m_file.get<int64_t>();
      if (m_file.failed() || offset < 0 || uint64_t(offset) > m_file.size() - start) return fail("value offset out of range");
      m_file.seek(start + uint64_t(offset));
      return unpack(m_file.get<uint64_t>(), r_value, p_depth + 1);
    }
    default: r_value = UsdValue(); return true;  // kinds the import does not read (expressions, relocates)
  }
}

// Decodes one representation. 0x400B000000000005 has the inlined bit 62 set, type 0x0B (T_Token)
// and payload 5, so it is the text of token 5. For values stored elsewhere it moves the cursor and
// does not restore it, so a caller that reads on must save its position first.
bool CrateLayerReader::unpack(uint64_t p_rep, UsdValue& r_value, uint32_t p_depth) {
  if (p_depth > kMaxValueDepth) return fail("values nest deeper than " + std::to_string(kMaxValueDepth));
  r_value = UsdValue();
  const uint32_t type = uint32_t((p_rep >> 48) & 0xFF);
  const bool array = (p_rep >> 63) & 1, inlined = (p_rep >> 62) & 1, compressed = (p_rep >> 61) & 1;
  const uint64_t payload = p_rep & ((1ull << 48) - 1);
  const uint32_t low = uint32_t(payload);
  if (type == T_ValueBlock) {
    r_value.kind = ValueKind::Blocked;
    return true;
  }
  if (array) {
    // A zero payload is an empty array with no header to read. Offset 0 holds the bootstrap, so it
    // cannot be mistaken for an array's position.
    if (payload == 0) {
      r_value.kind = (type == T_String || type == T_Token || type == T_AssetPath) ? ValueKind::TextArray : ValueKind::NumberArray;
      r_value.width = tupleWidth(type);
      return true;
    }
    if (!m_file.seek(payload)) return false;
    return readArray(type, compressed, r_value);
  }
  switch (type) {
    // Always inlined: the 32 bits of the payload.
    case T_Bool: r_value = UsdValue::makeBool(low & 0xFF); return true;
    case T_UChar: r_value = UsdValue::makeNumber(low & 0xFF); return true;
    // The cast restores the sign: a payload of 0xFFFFFFFF is -1 here and 4294967295 as T_UInt.
    case T_Int: r_value = UsdValue::makeNumber(int32_t(low)); return true;
    case T_UInt: r_value = UsdValue::makeNumber(low); return true;
    case T_Half: r_value = UsdValue::makeNumber(halfToFloat(uint16_t(low))); return true;
    case T_Float: {
      float f;
      std::memcpy(&f, &low, 4);
      r_value = UsdValue::makeNumber(f);
      return true;
    }
    case T_String: r_value = UsdValue::makeText(ValueKind::String, stringAt(low)); return !m_file.failed();
    case T_Token: r_value = UsdValue::makeText(ValueKind::Token, token(low)); return !m_file.failed();
    case T_AssetPath: r_value = UsdValue::makeText(ValueKind::Asset, token(low)); return !m_file.failed();
    case T_Specifier: case T_Permission: case T_Variability:
      // Variability 2 is folded into 1, since buildLayer regards a property as uniform when the
      // number is 1. The type test keeps specifier 2, which means "class", unchanged.
      r_value = UsdValue::makeNumber(type == T_Variability && low == 2 ? 1 : low);
      return true;
    default: break;
  }
  if (inlined) {
    const uint32_t width = tupleWidth(type);
    // An inlined double is stored as a float, so the low 32 bits must be read as one and then
    // widened.
    if (type == T_Double || type == T_TimeCode) {
      float f;
      std::memcpy(&f, &low, 4);
      r_value = UsdValue::makeNumber(f);
    } else if (type == T_Int64) {
      // Inlined 64-bit integers keep just 32 bits. The signed kind is sign-extended and the
      // unsigned one below is zero-extended.
      r_value = UsdValue::makeNumber(int32_t(low));
    } else if (type == T_UInt64) {
      r_value = UsdValue::makeNumber(low);
    } else if (type == T_Matrix2d || type == T_Matrix3d || type == T_Matrix4d) {
      // An inlined matrix is diagonal, with one signed byte per diagonal entry. The payload
      // 0x01010101 for T_Matrix4d sets entries 0, 5, 10 and 15 to 1, the identity.
      const uint32_t n = type == T_Matrix2d ? 2 : type == T_Matrix3d ? 3 : 4;
      int8_t diagonal[4];
      std::memcpy(diagonal, &low, 4);
      r_value.kind = ValueKind::Tuple;
      r_value.numbers.assign(n * n, 0.0);
      for (uint32_t i = 0; i < n; ++i) r_value.numbers[i * n + i] = diagonal[i];
      r_value.width = n * n;
    } else if (width > 1 && !isQuaternion(type)) {
      // Inlined vectors hold small whole numbers, one signed byte each whatever the component
      // type. A T_Vec3f with the bytes 01 00 FF is (1, 0, -1).
      int8_t components[4];
      std::memcpy(components, &low, 4);
      r_value.kind = ValueKind::Tuple;
      r_value.width = width;
      for (uint32_t i = 0; i < width; ++i) r_value.numbers.push_back(components[i]);
    } else if (type == T_Dictionary) {
      r_value.kind = ValueKind::Dictionary;
    } else {
      return true;  // nothing of that kind is inlined; an empty value
    }
    return true;
  }
  if (!m_file.seek(payload)) return false;
  return readScalarFromFile(type, r_value, p_depth);
}

// Works in passes: it creates a record for each prim and variant, fills and links them, sorts the
// children, then attaches the properties. Creating them all first allows a spec to come before its
// parent in the file, and fixes the indices that the later passes store.
bool CrateLayerReader::buildLayer() {
  // One prim or variant spec per path; properties by their owner's path.
  std::unordered_map<std::string, uint32_t> prims;
  // The root is entry 0 of m_layer.prims and has to exist before this runs. Listing it here also
  // makes a prim spec with the path "/" fail as repeated.
  prims["/"] = 0;
  struct Pending {
    std::string path;
    uint32_t spec;
  };
  std::vector<Pending> pendingProperties;
  std::vector<uint32_t> order;
  for (size_t s = 0; s < m_specs.size(); ++s) {
    const Spec& spec = m_specs[s];
    const std::string& specPath = path(spec.path);
    if (m_file.failed()) return false;
    if (spec.type == S_Prim || spec.type == S_Variant) {
      if (prims.count(specPath)) return fail("spec " + specPath + " repeated");
      prims[specPath] = uint32_t(m_layer.prims.size());
      m_layer.prims.emplace_back();
      m_layer.prims.back().metadata.kind = ValueKind::Dictionary;
      m_layer.prims.back().variantSpec = spec.type == S_Variant;
      order.push_back(uint32_t(s));
    } else if (spec.type == S_PseudoRoot) {
      order.push_back(uint32_t(s));
    } else if (spec.type == S_Attribute || spec.type == S_Relationship) {
      // Properties wait until the prims are complete, since their owner may come later in the
      // section.
      pendingProperties.push_back({specPath, uint32_t(s)});
    }
  }
  // Visits the fields of a spec, decoding each value just before its visit. Every visit gets a
  // fresh value, so the visitor may move from it. It returns false with the failure recorded when
  // an index is bad, a value cannot be read or the run has no ~0 before the section ends.
  auto fieldsOf = [&](const Spec& p_spec, auto&& p_visit) {
    for (uint64_t k = p_spec.fieldSet; ; ++k) {
      if (k >= m_fieldSets.size()) return fail("field set " + std::to_string(p_spec.fieldSet) + " runs past its section");
      const uint32_t field = m_fieldSets[size_t(k)];
      if (field == 0xFFFFFFFFu) return true;
      if (field >= m_fields.size()) return fail("field index " + std::to_string(field) + " out of range");
      const std::string& name = token(m_fields[field].token);
      UsdValue value;
      if (m_file.failed() || !unpack(m_fields[field].rep, value, 0)) return false;
      p_visit(name, value);
    }
  };
  auto nameOf = [](const std::string& p_path) {
    const size_t cut = p_path.find_last_of("/}");
    return cut == std::string::npos ? p_path : p_path.substr(cut + 1);
  };
  auto parentOf = [](const std::string& p_path, bool p_variant) {
    // A variant belongs to what precedes its last brace, so "/A{s=v}{t=w}" has the parent
    // "/A{s=v}".
    if (p_variant) return p_path.substr(0, p_path.rfind('{'));
    const size_t cut = p_path.find_last_of("/}");
    if (cut == std::string::npos || cut == 0) return std::string("/");
    // The closing brace is part of the parent's path while a slash is not: "/A{s=v}B" has the
    // parent "/A{s=v}", and "/A/B" has "/A".
    return p_path[cut] == '}' ? p_path.substr(0, cut + 1) : p_path.substr(0, cut);
  };
  // The child names each prim lists, by the same index as m_layer.prims. It is sized here because
  // the first pass has made all the prims and none are added later.
  std::vector<std::vector<std::string>> childOrder(m_layer.prims.size());
  for (uint32_t s : order) {
    const Spec& spec = m_specs[s];
    const std::string specPath = path(spec.path);
    const uint32_t index = prims[specPath];
    UsdPrimSpec* prim = &m_layer.prims[index];
    const bool root = spec.type == S_PseudoRoot;
    bool ok = fieldsOf(spec, [&](const std::string& p_name, UsdValue& p_value) {
      prim = &m_layer.prims[index];
      std::string text;
      if (p_name == "specifier") {
        // Starting from 1 makes a specifier that yields no number come out as "over", as does any
        // number other than 0 and 2.
        double v = 1;
        p_value.getDouble(v);
        prim->specifier = v == 0 ? "def" : v == 2 ? "class" : "over";
      } else if (p_name == "typeName") {
        p_value.getText(prim->typeName);
      } else if (p_name == "primChildren") {
        p_value.getTextArray(childOrder[index]);
      } else if (p_name == "references" || p_name == "payload") {
        std::vector<UsdArc>& arcs = p_name == "references" ? prim->references : prim->payloads;
        // The field holds either a list operation or one bare value, as with T_Payload. Wrapping
        // the bare value in a vector lets one loop handle both.
        const std::vector<UsdValue> single{p_value};
        for (const UsdValue& item : p_value.kind == ValueKind::ValueArray ? p_value.items : single) {
          if (item.kind == ValueKind::Asset) arcs.push_back({item.text, item.texts.empty() ? "" : item.texts[0]});
        }
      } else if (p_name == "inheritPaths" || p_name == "inherits" || p_name == "specializes") {
        std::vector<UsdArc>& arcs = p_name == "specializes" ? prim->specializes : prim->inherits;
        const std::vector<UsdValue> single{p_value};
        for (const UsdValue& item : p_value.kind == ValueKind::ValueArray ? p_value.items : single) {
          if (item.kind == ValueKind::Path) arcs.push_back({"", item.text});
        }
      } else if (p_name == "variantSelection") {
        for (size_t i = 0; i < p_value.keys.size(); ++i) {
          std::string selection;
          p_value.items[i].getText(selection);
          // Names and selections are parallel lists, so both are appended even when the value
          // yields no text.
          prim->variantSelectionNames.push_back(p_value.keys[i]);
          prim->variantSelections.push_back(selection);
        }
      } else if (p_name == "subLayers" && root) {
        p_value.getTextArray(m_layer.subLayers);
      } else if (p_name == "variantSetChildren" || p_name == "properties" || p_name == "variantSetNames" ||
                 p_name == "variantChildren") {
        // Order lists; properties and variants are linked by their paths below.
      } else if (root) {
        m_layer.metadata.set(p_name, std::move(p_value));
      } else {
        prim->metadata.set(p_name, std::move(p_value));
      }
    });
    if (!ok || m_file.failed()) return false;
    // The root has no name and no parent to link to.
    if (root) continue;
    prim = &m_layer.prims[index];
    prim->name = nameOf(specPath);
    const bool variant = spec.type == S_Variant;
    const std::string parentPath = parentOf(specPath, variant);
    auto parent = prims.find(parentPath);
    if (parent == prims.end()) return fail("spec " + specPath + " has no parent spec");
    if (variant) {
      // "/A{set=name}": the variant "name" of the set "set" of /A.
      const size_t open = specPath.rfind('{'), equals = specPath.find('=', open);
      // Without "=" the search gives npos, and without the closing brace the lengths below would
      // cut the wrong characters, so both are refused first.
      if (equals == std::string::npos || specPath.back() != '}') return fail("malformed variant path " + specPath);
      const std::string setName = specPath.substr(open + 1, equals - open - 1);
      // The 2 removed from the length are the "=" and the closing brace. For "/A{look=red}" the
      // set name is "look" and this name is "red", replacing what nameOf produced.
      prim->name = specPath.substr(equals + 1, specPath.size() - equals - 2);
      UsdPrimSpec& owner = m_layer.prims[parent->second];
      size_t set = 0;
      while (set < owner.variantSets.size() && owner.variantSets[set].name != setName) ++set;
      if (set == owner.variantSets.size()) {
        if (owner.variantSets.size() >= kMaxVariantSets) return fail("more than " + std::to_string(kMaxVariantSets) + " variant sets on one prim");
        owner.variantSets.push_back({setName, {}});
      }
      // Variants are linked through their set and not as children, so the sorting below leaves
      // them alone.
      owner.variantSets[set].variants.push_back(index);
    } else {
      m_layer.prims[parent->second].children.push_back(index);
    }
  }
  // Children in the order the parents list them.
  for (size_t p = 0; p < m_layer.prims.size(); ++p) {
    const std::vector<std::string>& names = childOrder[p];
    if (names.empty()) continue;
    std::vector<uint32_t>& children = m_layer.prims[p].children;
    std::unordered_map<std::string, uint32_t> byName;
    for (uint32_t child : children) byName.emplace(m_layer.prims[child].name, child);
    std::vector<uint32_t> sorted;
    std::vector<uint8_t> taken(m_layer.prims.size(), 0);
    for (const std::string& name : names) {
      const auto found = byName.find(name);
      // Listed names without a matching child are ignored, and so is a name listed twice, which
      // would otherwise add the same prim twice.
      if (found == byName.end() || taken[found->second]) continue;
      taken[found->second] = 1;
      sorted.push_back(found->second);
    }
    // Children that the parent does not list are kept behind the listed ones, in spec order. The
    // children B, C, A with the list A, B end up as A, B, C.
    for (uint32_t child : children) {
      if (!taken[child]) sorted.push_back(child);
    }
    children = std::move(sorted);
  }
  for (const Pending& pending : pendingProperties) {
    // The last dot is the separator, because a variant name may contain dots itself:
    // "/A{lod=1.5}.size" splits into the owner "/A{lod=1.5}" and the name "size".
    const size_t dot = pending.path.rfind('.');
    if (dot == std::string::npos) return fail("property path " + pending.path + " without a name");
    auto owner = prims.find(dot == 0 ? "/" : pending.path.substr(0, dot));
    if (owner == prims.end()) return fail("property " + pending.path + " has no prim spec");
    const Spec& spec = m_specs[pending.spec];
    UsdPropertySpec property;
    property.name = pending.path.substr(dot + 1);
    property.relationship = spec.type == S_Relationship;
    property.metadata.kind = ValueKind::Dictionary;
    bool ok = fieldsOf(spec, [&](const std::string& p_name, UsdValue& p_value) {
      if (p_name == "typeName") {
        p_value.getText(property.typeName);
      } else if (p_name == "default") {
        // Recorded apart from the value, so a default that is present but blocked can be told from
        // no default.
        property.hasDefault = true;
        property.defaultValue = std::move(p_value);
      } else if (p_name == "timeSamples") {
        property.sampleTimes = p_value.numbers;
        property.sampleValues = p_value.items;
      } else if (p_name == "connectionPaths" || p_name == "targetPaths") {
        // Both fields are path list operations, so the targets are the items that readListOp kept,
        // in file order.
        for (const UsdValue& item : p_value.items) {
          if (item.kind == ValueKind::Path) property.targets.push_back(item.text);
        }
      } else if (p_name == "variability") {
        double v = 0;
        p_value.getDouble(v);
        property.uniform = v == 1;
      } else if (p_name == "custom") {
        p_value.getBool(property.custom);
      } else {
        property.metadata.set(p_name, std::move(p_value));
      }
    });
    if (!ok || m_file.failed()) return false;
    UsdPrimSpec& prim = m_layer.prims[owner->second];
    UsdPropertySpec& slot = prim.addProperty(property.name);
    // The property is added to its prim after all its fields were read, so a failure in one of
    // them adds nothing for it.
    slot = std::move(property);
  }
  return true;
}

// Checks the bootstrap, reads the table of contents and runs the steps in order of dependence:
// tokens before the paths that use them, and the tables before buildLayer. The results of the
// steps can be ignored because each failure is recorded in m_file, which is tested before the next
// one.
bool CrateLayerReader::read(std::string& r_reason) {
  char ident[8];
  m_file.read(ident, 8);
  m_file.read(m_version, 3);
  m_file.seek(16);
  const uint64_t toc = m_file.get<uint64_t>();
  // Tested before the identifier is compared, since after a short read ident was never filled.
  if (m_file.failed() || m_file.size() < 88) {
    r_reason = "crate file too short for its header";
    return false;
  }
  if (std::memcmp(ident, "PXR-USDC", 8) != 0) {
    r_reason = "not a crate file";
    return false;
  }
  if (m_version[0] != 0 || m_version[1] < 4 || m_version[1] > 10) {
    r_reason = "crate version " + std::to_string(m_version[0]) + "." + std::to_string(m_version[1]) + "." +
               std::to_string(m_version[2]) + " is not read (0.4.0 to 0.10.0 are)";
    return false;
  }
  if (toc >= m_file.size()) {
    r_reason = "table of contents at offset " + std::to_string(toc) + " past the end of the file (" +
               std::to_string(m_file.size()) + " bytes)";
    return false;
  }
  m_file.seek(toc);
  const uint64_t sections = m_file.get<uint64_t>();
  // A section entry takes 32 bytes, so the count is held against what is left before the loop
  // starts.
  if (!m_file.failed() && sections > m_file.left() / 32) fail("section count beyond the file");
  for (uint64_t i = 0; i < sections && !m_file.failed(); ++i) {
    Section s;
    m_file.read(s.name, 16);
    s.name[16] = 0;
    s.start = m_file.get<uint64_t>();
    s.size = m_file.get<uint64_t>();
    // Subtracting the start, once it is known to lie within the file, avoids adding two 64-bit
    // numbers that could wrap.
    if (s.start > m_file.size() || s.size > m_file.size() - s.start) {
      fail(std::string("section ") + s.name + " lies outside the file");
    }
    m_sections.push_back(s);
  }
  if (!m_file.failed()) readTokens();
  if (!m_file.failed()) readStrings();
  if (!m_file.failed()) readFields();
  if (!m_file.failed()) readFieldSets();
  if (!m_file.failed()) readPaths();
  if (!m_file.failed()) readSpecs();
  if (!m_file.failed()) buildLayer();
  if (m_file.failed()) {
    r_reason = m_file.error();
    return false;
  }
  return true;
}

}  // namespace

// Returns true with r_layer filled, or false with r_error set. After a failure r_layer may already
// hold part of the specs, as buildLayer writes into it directly. The bytes need to stay valid just
// for the duration of the call.
bool readUsdcLayer(const uint8_t* p_bytes, size_t p_size, UsdLayer& r_layer, std::string& r_error) {
  CrateLayerReader reader(p_bytes, p_size, r_layer);
  std::string reason;
  if (reader.read(reason)) return true;
  r_error = usdLayerError(r_layer, reason);
  return false;
}

}  // namespace orvo::usd
