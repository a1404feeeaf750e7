/*
 * Keeps the layer's prim list and the path index in step. Prims are added through definePrim,
 * parents before children, and the index it returns leads back to the spec; a prim added to the
 * layer directly would not be found by path.
 */
#include "export/usdexportstage.h"

#include "usd/usdwriter.h"

namespace orvo {

namespace {

bool isIdentifierByte(char p_c, bool p_first) {
  const bool letter = (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z') || p_c == '_';
  return letter || (!p_first && p_c >= '0' && p_c <= '9');
}

}  // namespace

bool isValidUsdPrimPath(const std::string& p_path) {
  if (p_path.size() < 2 || p_path[0] != '/') return false;
  size_t start = 1;
  // Runs up to and including the end, so a trailing slash leaves an empty last name and is
  // refused: "/A" passes, "/A/" does not.
  while (start <= p_path.size()) {
    size_t slash = p_path.find('/', start);
    if (slash == std::string::npos) slash = p_path.size();
    if (slash == start) return false;
    for (size_t i = start; i < slash; ++i)
      if (!isIdentifierByte(p_path[i], i == start)) return false;
    start = slash + 1;
  }
  return true;
}

USDExportStage::USDExportStage() {
  layer.metadata.kind = usd::ValueKind::Dictionary;
}

int64_t USDExportStage::findPrim(const std::string& p_path) const {
  const auto found = m_paths.find(p_path);
  return found == m_paths.end() ? -1 : int64_t(found->second);
}

int64_t USDExportStage::definePrim(const std::string& p_path, const std::string& p_typeName) {
  if (!isValidUsdPrimPath(p_path)) return -1;
  const int64_t existing = findPrim(p_path);
  if (existing >= 0) {
    usd::UsdPrimSpec& spec = prim(existing);
    spec.specifier = "def";
    spec.typeName = p_typeName;
    return existing;
  }
  const size_t slash = p_path.rfind('/');
  // A top-level path such as "/World" goes under index 0; a deeper one needs its parent defined
  // first, as none is made here.
  int64_t parent = 0;
  if (slash > 0) {
    parent = findPrim(p_path.substr(0, slash));
    if (parent < 0) return -1;
  }
  const uint32_t index = usd::addUsdPrim(layer, uint32_t(parent), p_path.substr(slash + 1), p_typeName);
  m_paths[p_path] = index;
  return index;
}

std::string USDExportStage::defaultPrimPath() const {
  const std::string name = layer.defaultPrim();
  return name.empty() ? std::string() : "/" + name;
}

}  // namespace orvo
