// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// RecordField: one field of a record as tools, panels, presets and scripts reach it by name: the
// name, the byte offset in the record, the kind of its values and how many there are (a colour
// 3, a matrix 16). A record's table of them sits beside the record (lightFields in
// render/lightfields.h, sceneRenderOptionFields in render/scenerenderoptionfields.h); nested
// records' fields carry their prefix ("denoise.mode").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace orvo {

enum class RecordFieldKind : uint8_t { U32, I32, Float, Bool };

struct RecordField {
  std::string name;
  size_t offset = 0;
  RecordFieldKind kind = RecordFieldKind::Float;
  uint32_t count = 1;

  // The first value of the field in the record (of the table's record type).
  void* in(void* p_record) const { return static_cast<char*>(p_record) + offset; }
  const void* in(const void* p_record) const { return static_cast<const char*>(p_record) + offset; }
};

// The field's byte offset from a record instance and a member of it; for records that are not
// standard layout, where offsetof does not apply.
template <class Record, class Member>
size_t recordFieldOffset(const Record& p_record, const Member& p_member) {
  return size_t(reinterpret_cast<const char*>(&p_member) - reinterpret_cast<const char*>(&p_record));
}

// Makes the rows of a record's table from the members of one instance (a prototype the table
// builder holds while it runs):
//   const RecordFieldMaker<Light> field(light);
//   field("color", light.color, RecordFieldKind::Float, 3)
template <class Record>
class RecordFieldMaker {
 public:
  explicit RecordFieldMaker(const Record& p_record) : m_record(p_record) {}

  template <class Member>
  RecordField operator()(std::string p_name, const Member& p_member, RecordFieldKind p_kind, uint32_t p_count = 1) const {
    return RecordField{std::move(p_name), recordFieldOffset(m_record, p_member), p_kind, p_count};
  }

 private:
  const Record& m_record;
};

}  // namespace orvo
