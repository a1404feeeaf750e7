// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// UsdLayer: the specs of one USD layer, as the text reader (usdareader.cpp) and the crate
// reader (usdcreader.cpp) deliver them, before composition.
//
// Prim specs live in one flat table; spec 0 is the layer's pseudo-root. A spec names its
// children by index. A variant set holds one spec per variant (the variant's name as the
// spec's name), whose properties and children are what the variant adds.
//
// Limits for hostile files: prims nest at most kMaxPrimDepth deep; values nest at most
// kMaxValueDepth deep. A reader that meets more fails with "USD layer %s: %s" (the reason,
// with line and column for text). Plain data; no thread ties.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "usd/usdvalue.h"

namespace orvo::usd {

constexpr uint32_t kMaxPrimDepth = 256;
constexpr uint32_t kMaxValueDepth = 32;
// Variant sets of one prim spec.
constexpr uint32_t kMaxVariantSets = 1024;

// A reference or payload arc: the asset (empty: this layer) and the prim path (empty: the
// target layer's default prim).
struct UsdArc {
  std::string asset;
  std::string primPath;
};

struct UsdPropertySpec {
  std::string name;
  std::string typeName;        // declared type ("float3[]", "token" ...); empty for a relationship
  bool relationship = false;
  bool custom = false;
  bool uniform = false;
  bool hasDefault = false;
  UsdValue defaultValue;
  std::vector<std::string> targets;  // connections of an attribute, targets of a relationship
  std::vector<double> sampleTimes;   // time samples, beside sampleValues
  std::vector<UsdValue> sampleValues;
  UsdValue metadata;                 // dictionary ("interpolation", "elementSize" ...)
};

struct UsdVariantSet {
  std::string name;
  std::vector<uint32_t> variants;  // spec indices
};

struct UsdPrimSpec {
  std::string name;
  std::string specifier = "over";  // "def", "over" or "class"
  std::string typeName;
  UsdValue metadata;               // dictionary of the other metadata (kind, active ...)
  std::vector<UsdArc> references;
  std::vector<UsdArc> payloads;
  std::vector<UsdArc> inherits;      // prim paths of this layer's namespace (no asset)
  std::vector<UsdArc> specializes;   // as inherits
  std::vector<std::string> otherArcs;  // arcs not composed (relocates), logged and skipped
  std::vector<std::string> variantSelectionNames;
  std::vector<std::string> variantSelections;
  std::vector<UsdVariantSet> variantSets;
  std::vector<UsdPropertySpec> properties;
  std::vector<uint32_t> children;
  bool variantSpec = false;        // a variant's contents, not a prim

  const UsdPropertySpec* property(const std::string& p_name) const;
  UsdPropertySpec& addProperty(const std::string& p_name);

 private:
  std::unordered_map<std::string, size_t> m_propertyIndex;  // name to index in properties
};

struct UsdLayer {
  std::string path;                // as opened, for messages
  std::string displayName;         // the name used in "USD layer %s: %s"
  UsdValue metadata;               // dictionary of the layer metadata
  std::vector<std::string> subLayers;
  std::vector<UsdPrimSpec> prims;  // [0] the pseudo-root

  UsdLayer();
  // The index of the prim spec at an absolute path ("/A/B"), -1 when there is none. Variant
  // selections in the path ("/A{v=x}B") are not looked through.
  int64_t findPrim(const std::string& p_path) const;
  // The layer's "defaultPrim" metadata, or empty.
  std::string defaultPrim() const;

 private:
  // Built on the first findPrim; the specs do not change once read.
  mutable std::unordered_map<std::string, uint32_t> m_pathIndex;
  mutable bool m_indexed = false;
};

// The layer kind from the first bytes: "#usda" text, "PXR-USDC" crate, "PK\3\4" zip.
enum class UsdLayerFormat : uint8_t { Unknown, Text, Crate, Zip };
UsdLayerFormat detectUsdLayerFormat(const uint8_t* p_bytes, size_t p_size);

// The readers. False with r_error set to the whole message ("USD layer NAME: REASON").
bool readUsdaLayer(const char* p_text, size_t p_size, UsdLayer& r_layer, std::string& r_error);
bool readUsdcLayer(const uint8_t* p_bytes, size_t p_size, UsdLayer& r_layer, std::string& r_error);
// Either of the two, by the first bytes.
bool readUsdLayer(const uint8_t* p_bytes, size_t p_size, UsdLayer& r_layer, std::string& r_error);

// "USD layer NAME: REASON".
std::string usdLayerError(const UsdLayer& p_layer, const std::string& p_reason);

}  // namespace orvo::usd
