// A writer of binary FBX node records for tests: begin/properties/end nest records the way a
// file does, patching each record's end offset when it closes, so trees of any depth are built
// without recursion.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

// Calls chain on the innermost open record, the back of m_open. A record's properties must all
// come before its first child, because their count and length are fixed at that point.
class FBXBuilder {
 public:
  // The header is 27 bytes: 20 of text, three single bytes and the version. From 7500 on, the
  // three header fields of a record are 8 bytes wide instead of 4.
  explicit FBXBuilder(uint32_t p_version = 7400) : m_wide(p_version >= 7500) {
    const char magic[] = "Kaydara FBX Binary  ";
    m_bytes.assign(magic, magic + 20);
    m_bytes.push_back(0);
    m_bytes.push_back(0x1A);
    m_bytes.push_back(0);
    put(p_version, 4);
  }

  // Opens a record; properties follow until the first child or end().
  FBXBuilder& begin(const std::string& p_name) {
    // The parent's property length is measured up to the end of the buffer, so it has to be
    // settled before the child's header is appended.
    closeProperties();
    Open open;
    open.start = m_bytes.size();
    put(0, offsetBytes());  // end offset, patched by end()
    put(0, offsetBytes());  // property count
    put(0, offsetBytes());  // property bytes
    // The length has one byte, so names can be at most 255 bytes long.
    m_bytes.push_back(uint8_t(p_name.size()));
    m_bytes.insert(m_bytes.end(), p_name.begin(), p_name.end());
    open.propertyStart = m_bytes.size();
    m_open.push_back(open);
    return *this;
  }
  // The casts keep the bit pattern, so -1 is written as FF in each of its bytes.
  FBXBuilder& i32(int32_t p_value) { return scalar('I', uint64_t(uint32_t(p_value)), 4); }
  FBXBuilder& i64(int64_t p_value) { return scalar('L', uint64_t(p_value), 8); }
  FBXBuilder& i16(int16_t p_value) { return scalar('Y', uint64_t(uint16_t(p_value)), 2); }
  FBXBuilder& boolean(bool p_value) { return scalar('C', p_value ? 1 : 0, 1); }
  FBXBuilder& f32(float p_value) {
    uint32_t bits;
    std::memcpy(&bits, &p_value, 4);
    return scalar('F', bits, 4);
  }
  FBXBuilder& f64(double p_value) {
    uint64_t bits;
    std::memcpy(&bits, &p_value, 8);
    return scalar('D', bits, 8);
  }
  FBXBuilder& text(const std::string& p_value, char p_type = 'S') {
    property(p_type);
    put(p_value.size(), 4);
    m_bytes.insert(m_bytes.end(), p_value.begin(), p_value.end());
    return *this;
  }
  FBXBuilder& doubles(const std::vector<double>& p_values, bool p_packed = false) {
    return array('d', p_values.data(), p_values.size(), 8, p_packed);
  }
  FBXBuilder& ints(const std::vector<int32_t>& p_values, bool p_packed = false) {
    return array('i', p_values.data(), p_values.size(), 4, p_packed);
  }
  // An array property whose header is written as given (for damaged files).
  FBXBuilder& rawArray(char p_type, uint32_t p_count, uint32_t p_encoding, const std::vector<uint8_t>& p_data) {
    property(p_type);
    put(p_count, 4);
    put(p_encoding, 4);
    put(p_data.size(), 4);
    m_bytes.insert(m_bytes.end(), p_data.begin(), p_data.end());
    return *this;
  }
  // Closes the innermost record, with the all-zero closing record when it has children.
  FBXBuilder& end() {
    closeProperties();
    Open open = m_open.back();
    m_open.pop_back();
    if (open.hasChildren) m_bytes.insert(m_bytes.end(), headerSize(), 0);
    patch(open.start, m_bytes.size());
    if (!m_open.empty()) m_open.back().hasChildren = true;
    return *this;
  }
  // The file: the top-level list closed by an all-zero record, then a short footer.
  std::vector<uint8_t> finish() {
    while (!m_open.empty()) end();
    // The closing bytes go into a copy, so the builder can take further top-level records and be
    // finished again.
    std::vector<uint8_t> bytes = m_bytes;
    bytes.insert(bytes.end(), headerSize(), 0);
    bytes.insert(bytes.end(), 16, 0xFA);
    return bytes;
  }

  static std::vector<uint8_t> deflate(const void* p_data, size_t p_size) {
    // On entry size is the room available, the worst case for this input; compress() replaces it
    // with the length used, to which the vector is cut.
    uLongf size = compressBound(uLong(p_size));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, static_cast<const Bytef*>(p_data), uLong(p_size));
    out.resize(size);
    return out;
  }

 private:
  // Positions are indices, not pointers, because m_bytes moves as it grows.
  struct Open {
    size_t start = 0;
    size_t propertyStart = 0;
    uint64_t propertyCount = 0;
    bool propertiesClosed = false;
    // Set by the child's end(), not by its begin().
    bool hasChildren = false;
  };

  int offsetBytes() const { return m_wide ? 8 : 4; }
  // Three offset-sized fields and the name length byte: 13 bytes, or 25 when wide. A closing
  // record is this many zeros.
  size_t headerSize() const { return size_t(offsetBytes()) * 3 + 1; }
  void put(uint64_t p_value, int p_bytes) {
    for (int i = 0; i < p_bytes; ++i) m_bytes.push_back(uint8_t(p_value >> (8 * i)));
  }
  void patch(size_t p_at, uint64_t p_value) {
    for (int i = 0; i < offsetBytes(); ++i) m_bytes[p_at + i] = uint8_t(p_value >> (8 * i));
  }
  void property(char p_type) {
    m_open.back().propertyCount++;
    m_bytes.push_back(uint8_t(p_type));
  }
  FBXBuilder& scalar(char p_type, uint64_t p_bits, int p_bytes) {
    property(p_type);
    put(p_bits, p_bytes);
    return *this;
  }
  // p_count is in elements and p_size in bytes: two int32 values give count 2 and, unpacked,
  // length 8.
  FBXBuilder& array(char p_type, const void* p_data, size_t p_count, size_t p_size, bool p_packed) {
    std::vector<uint8_t> data(static_cast<const uint8_t*>(p_data), static_cast<const uint8_t*>(p_data) + p_count * p_size);
    return rawArray(p_type, uint32_t(p_count), p_packed ? 1 : 0, p_packed ? deflate(data.data(), data.size()) : data);
  }
  // Runs at the first child or at end(), whichever comes first. The flag stops a later call from
  // counting the children's bytes as properties. With nothing open, as for a top-level begin(), it
  // does nothing.
  void closeProperties() {
    if (m_open.empty() || m_open.back().propertiesClosed) return;
    Open& open = m_open.back();
    open.propertiesClosed = true;
    size_t at = open.start + size_t(offsetBytes());
    for (int i = 0; i < offsetBytes(); ++i) m_bytes[at + i] = uint8_t(open.propertyCount >> (8 * i));
    uint64_t length = m_bytes.size() - open.propertyStart;
    at += size_t(offsetBytes());
    for (int i = 0; i < offsetBytes(); ++i) m_bytes[at + i] = uint8_t(length >> (8 * i));
  }

  bool m_wide;
  std::vector<uint8_t> m_bytes;
  std::vector<Open> m_open;
};

}  // namespace kvtest
