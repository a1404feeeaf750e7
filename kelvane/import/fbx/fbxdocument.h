// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FBXDocument: the node records of one FBX file, binary or ASCII, as a flat tree.
//
// Binary FBX is a 27-byte header ("Kaydara FBX Binary  ", NUL, 0x1A, NUL, version) and a list
// of node records; a record is its end offset, property count, property-list length (32-bit
// before version 7500, 64-bit from it), a name, the properties and, when the record is longer,
// a nested list closed by an all-zero record. ASCII FBX is "Name: value, value {children}"
// with arrays written "*count { a: v,v,… }" and ';' comments.
//
// Every element lives in one vector: element 0 is a nameless root whose children are the
// top-level records, and children are indices. Both parsers walk with an explicit stack, so
// neither the file's depth nor the tree's destruction can exhaust the call stack.
//
// Hostile files: offsets and sizes are 64-bit and checked against the bytes left in the enclosing
// record before anything is allocated; a record that ends past its parent, nesting deeper than
// kMaxDepth, an unknown property type, or a zlib array that does not inflate to exactly count ×
// element size make the document damaged, with a reason. Nothing is thrown.
//
// What this does not do: interpret objects, connections or properties (FBXScene does that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

class Stream;

// One value of a node record. Scalars: 'Y' int16, 'C' bool, 'I' int32, 'L' int64 in
// `integer`; 'F' float, 'D' double in `real`; 'S' text and 'R' raw bytes in `text`. Arrays:
// 'f', 'd' in `reals`; 'i', 'l', 'b' in `integers` (an ASCII array is 'd' when one of its
// numbers has a fraction or exponent, else 'l').
struct FBXProperty {
  char type = 0;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;
  std::vector<double> reals;
  std::vector<int64_t> integers;

  bool isArray() const { return type == 'f' || type == 'd' || type == 'i' || type == 'l' || type == 'b'; }
  bool isText() const { return type == 'S' || type == 'R'; }
  bool isNumber() const { return !isArray() && !isText() && type != 0; }
  double asDouble() const;
  int64_t asInt() const;
  size_t arraySize() const { return reals.empty() ? integers.size() : reals.size(); }
  double arrayDouble(size_t p_index) const;
  int64_t arrayInt(size_t p_index) const;
};

struct FBXElement {
  std::string name;
  std::vector<FBXProperty> properties;
  std::vector<uint32_t> children;  // indices into the document
  uint32_t parent = 0;             // the root holds 0, itself
};

class FBXDocument {
 public:
  static constexpr uint32_t kMaxDepth = 1024;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  enum class Status : uint8_t { Ok, NotFBX, Damaged };

  // Reads all of the stream from its current position and parses it.
  Status read(Stream& p_stream);
  // Parses p_size bytes: binary when they start with the binary header, else ASCII.
  Status parse(const uint8_t* p_data, size_t p_size);

  // Why parsing failed (empty when it did not).
  const std::string& error() const { return m_error; }
  bool binary() const { return m_binary; }
  // The binary header's version, or the ASCII file's FBXHeaderExtension/FBXVersion (0 if absent).
  uint32_t version() const { return m_version; }

  size_t size() const { return m_elements.size(); }
  const FBXElement& element(uint32_t p_index) const { return m_elements[p_index]; }
  // The first child of p_parent named p_name, or kNone.
  uint32_t child(uint32_t p_parent, const char* p_name) const;
  // The property p_index of p_element, or null when it has fewer.
  const FBXProperty* property(uint32_t p_element, size_t p_index) const;

 private:
  Status parseBinary(const uint8_t* p_data, size_t p_size);
  Status parseAscii(const uint8_t* p_data, size_t p_size);
  Status damaged(std::string p_reason);
  void clear();

  std::vector<FBXElement> m_elements;
  std::string m_error;
  uint32_t m_version = 0;
  bool m_binary = false;
};

}  // namespace orvo
