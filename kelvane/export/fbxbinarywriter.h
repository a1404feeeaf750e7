// The FBX 7.4 binary form of an FbxExportScene: the 27-byte header (version 7400), node
// records with 32-bit offsets and typed properties (arrays of 64 bytes or more deflated with
// zlib), FBXHeaderExtension, GlobalSettings, Documents, Definitions with their Properties70
// templates, Objects (Model, Geometry with its normal, UV and material layer elements,
// NodeAttribute for lights, Material, Texture and, when embedding, Video with the file's
// bytes), Connections, and the closing footer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/fbxexportscene.h"

namespace orvo {

// One node record under construction.
class FbxRecord {
 public:
  explicit FbxRecord(std::string p_name) : name(std::move(p_name)) {}
  FbxRecord& child(const std::string& p_name);
  FbxRecord& i16(int16_t p_value);
  FbxRecord& boolean(bool p_value);
  FbxRecord& i32(int32_t p_value);
  FbxRecord& i64(int64_t p_value);
  FbxRecord& f64(double p_value);
  FbxRecord& string(const std::string& p_value);
  FbxRecord& raw(const std::string& p_bytes);
  FbxRecord& doubles(const std::vector<double>& p_values);
  FbxRecord& ints(const std::vector<int32_t>& p_values);

  std::string name;
  std::string properties;  // the encoded property list
  uint32_t propertyCount = 0;
  std::vector<FbxRecord> children;
};

struct FbxBinaryOptions {
  int compressionLevel = 6;  // zlib level of the deflated arrays
};

// The file's bytes for r_scene; false with r_error when an embedded texture cannot be read.
bool encodeFbxBinary(const FbxExportScene& p_scene, std::vector<uint8_t>& r_bytes, std::string& r_error,
                     const FbxBinaryOptions& p_options = FbxBinaryOptions());

// The records of one list in binary form, for tests and benchmarks of the encoding alone; the
// list starts at file position p_base plus the bytes r_bytes held. False when an offset passed
// 32 bits (the bytes are then no FBX 7.4 file).
bool encodeFbxRecords(const std::vector<FbxRecord>& p_records, std::vector<uint8_t>& r_bytes, uint32_t p_base);

}  // namespace orvo
