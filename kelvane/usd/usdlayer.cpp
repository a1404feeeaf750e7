// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "usd/usdlayer.h"

#include <cstring>

namespace orvo::usd {

const UsdPropertySpec* UsdPrimSpec::property(const std::string& p_name) const {
  for (const UsdPropertySpec& property : properties) {
    if (property.name == p_name) return &property;
  }
  return nullptr;
}

UsdPropertySpec& UsdPrimSpec::addProperty(const std::string& p_name) {
  for (UsdPropertySpec& property : properties) {
    if (property.name == p_name) return property;
  }
  properties.emplace_back();
  properties.back().name = p_name;
  return properties.back();
}

UsdLayer::UsdLayer() {
  prims.emplace_back();
  prims[0].specifier = "def";
  metadata.kind = ValueKind::Dictionary;
}

int64_t UsdLayer::findPrim(const std::string& p_path) const {
  if (p_path.empty() || p_path[0] != '/') return -1;
  uint32_t at = 0;
  size_t start = 1;
  while (start < p_path.size()) {
    size_t end = p_path.find('/', start);
    if (end == std::string::npos) end = p_path.size();
    const std::string name = p_path.substr(start, end - start);
    if (name.empty()) return -1;
    bool found = false;
    for (uint32_t child : prims[at].children) {
      if (prims[child].name == name) {
        at = child;
        found = true;
        break;
      }
    }
    if (!found) return -1;
    start = end + 1;
  }
  return at;
}

std::string UsdLayer::defaultPrim() const {
  std::string name;
  if (const UsdValue* value = metadata.find("defaultPrim")) value->getText(name);
  return name;
}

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
