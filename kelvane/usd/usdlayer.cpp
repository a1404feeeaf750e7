// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "usd/usdlayer.h"

#include <cstring>

namespace orvo::usd {

// Holds the lookups on a parsed layer and the choice of reader for raw bytes. Properties are found
// through a name index that addProperty keeps in step with the vector, while prim paths are
// resolved through an index built once from the child lists. readUsdLayer detects the format from
// the leading bytes and hands over to the text or crate reader, or fails with a message from
// usdLayerError.
const UsdPropertySpec* UsdPrimSpec::property(const std::string& p_name) const {
  const auto found = m_propertyIndex.find(p_name);
  return found == m_propertyIndex.end() ? nullptr : &properties[found->second];
}

// A repeated name returns the existing spec, so names stay unique. The returned reference can
// dangle after the next new property, because the vector may reallocate.
UsdPropertySpec& UsdPrimSpec::addProperty(const std::string& p_name) {
  const auto found = m_propertyIndex.find(p_name);
  if (found != m_propertyIndex.end()) return properties[found->second];
  m_propertyIndex.emplace(p_name, properties.size());
  properties.emplace_back();
  properties.back().name = p_name;
  return properties.back();
}

// Creates the pseudo-root up front, so index 0 is valid even in a layer without prims.
UsdLayer::UsdLayer() {
  prims.emplace_back();
  prims[0].specifier = "def";
  metadata.kind = ValueKind::Dictionary;
}

int64_t UsdLayer::findPrim(const std::string& p_path) const {
  if (!m_indexed) {
    // Every prim spec by its path, walked with an explicit stack.
    m_indexed = true;
    std::vector<std::pair<uint32_t, std::string>> stack{{0u, std::string()}};
    while (!stack.empty()) {
      // Copied rather than referenced, because pop_back destroys the stack element.
      const auto [spec, path] = stack.back();
      stack.pop_back();
      for (uint32_t child : prims[spec].children) {
        const std::string childPath = path + "/" + prims[child].name;
        // Among siblings of the same name the first keeps the path, and the children of the later
        // ones are not walked.
        if (m_pathIndex.emplace(childPath, child).second) stack.push_back({child, childPath});
      }
    }
  }
  // The index holds only named prims, so the root needs its own answer. An empty path finds
  // nothing and gives -1.
  if (p_path == "/") return 0;
  const auto found = m_pathIndex.find(p_path);
  return found == m_pathIndex.end() ? -1 : int64_t(found->second);
}

std::string UsdLayer::defaultPrim() const {
  std::string name;
  if (const UsdValue* value = metadata.find("defaultPrim")) value->getText(name);
  return name;
}

// Each length test comes before its comparison, so short or empty input is never read past its end
// and ends as Unknown.
UsdLayerFormat detectUsdLayerFormat(const uint8_t* p_bytes, size_t p_size) {
  if (p_size >= 8 && std::memcmp(p_bytes, "PXR-USDC", 8) == 0) return UsdLayerFormat::Crate;
  if (p_size >= 4 && std::memcmp(p_bytes, "PK\x03\x04", 4) == 0) return UsdLayerFormat::Zip;
  if (p_size >= 5 && std::memcmp(p_bytes, "#usda", 5) == 0) return UsdLayerFormat::Text;
  return UsdLayerFormat::Unknown;
}

bool readUsdLayer(const uint8_t* p_bytes, size_t p_size, UsdLayer& r_layer, std::string& r_error) {
  switch (detectUsdLayerFormat(p_bytes, p_size)) {
    case UsdLayerFormat::Text: return readUsdaLayer(reinterpret_cast<const char*>(p_bytes), p_size, r_layer, r_error);
    case UsdLayerFormat::Crate: return readUsdcLayer(p_bytes, p_size, r_layer, r_error);
    case UsdLayerFormat::Zip: r_error = usdLayerError(r_layer, "a zipped package cannot be a layer of a package"); return false;
    case UsdLayerFormat::Unknown: break;
  }
  r_error = usdLayerError(r_layer, "not a USD layer");
  return false;
}

std::string usdLayerError(const UsdLayer& p_layer, const std::string& p_reason) {
  return "USD layer " + (p_layer.displayName.empty() ? p_layer.path : p_layer.displayName) + ": " + p_reason;
}

}  // namespace orvo::usd
