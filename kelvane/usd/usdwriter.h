// The writing side of our USD layer: a small front that builds a UsdLayer prim by prim, the
// text serializer (.usda) and the file step that writes a layer or a zipped package (.usdz)
// through SafeFileWriter, so that a failed write leaves an older file as it was.
//
// The layer model is the one the readers fill (usdlayer.h): prim specs with specifier and
// type, properties with declared type, default value, custom/uniform, connections and
// relationship targets, and dictionaries of metadata ("interpolation" on a property,
// "apiSchemas" on a prim, "defaultPrim", "upAxis", "metersPerUnit" and "documentation" on
// the layer). Values are written by the property's declared type: integers and bools as
// integers, "float", "half" and their tuples with 9 significant digits, doubles, matrices and
// time codes with 17.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "usd/usdlayer.h"

namespace orvo::usd {

// Appends a prim spec under p_parent (spec index) and returns its index.
uint32_t addUsdPrim(UsdLayer& r_layer, uint32_t p_parent, const std::string& p_name, const std::string& p_typeName,
                    const std::string& p_specifier = "def");
// An attribute of that type with a default value; the property is returned for more fields.
UsdPropertySpec& setUsdAttribute(UsdPrimSpec& r_prim, const std::string& p_name, const std::string& p_typeName,
                                 UsdValue p_value, bool p_custom = false, bool p_uniform = false);
// A relationship with one target ("material:binding").
UsdPropertySpec& setUsdRelationship(UsdPrimSpec& r_prim, const std::string& p_name, const std::string& p_target);
// Adds a schema name to the prim's "apiSchemas" metadata once.
void addUsdApiSchema(UsdPrimSpec& r_prim, const std::string& p_schema);

// Value makers.
UsdValue usdTuple(const double* p_values, uint32_t p_count);
UsdValue usdNumberArray(std::vector<double> p_values, uint32_t p_width);
// The same arrays kept as the file stores them: floats for the float-based types, ints for int[].
UsdValue usdFloatArray(std::vector<float> p_values, uint32_t p_width);
UsdValue usdIntArray(std::vector<int32_t> p_values);
UsdValue usdTextArray(ValueKind p_kind, std::vector<std::string> p_texts);

// The layer as ".usda" text.
std::string writeUsdaText(const UsdLayer& p_layer);
// The layer as the bytes of a crate file (version 0.8.0).
std::string writeUsdcBytes(const UsdLayer& p_layer);

// Writes p_bytes to p_path through a temporary file beside it; false with r_error
// "cannot write PATH: REASON" and the target untouched.
bool writeUsdFileBytes(const std::string& p_path, const void* p_bytes, size_t p_size, std::string& r_error);

// One file of a package: its name inside the archive and its bytes.
struct UsdPackageEntry {
  std::string name;
  std::string bytes;
};
// A zip archive as a package wants it: every entry STORED (no compression), in the given
// order (the root layer first), each entry's data starting at a multiple of 64 bytes.
std::string buildUsdzArchive(const std::vector<UsdPackageEntry>& p_entries);

}  // namespace orvo::usd
