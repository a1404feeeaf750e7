// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// UsdStage: a composed USD stage. open() reads the root layer (text, crate or a zipped
// package, whose first entry is the root layer) and composes, strongest first, the layer
// stack (the root and its sublayers), then per prim the selected variants, references and
// payloads (all payloads are loaded). Instanceable prims are composed like the others, once
// per instance; the prims under them are marked as instance proxies. Inherits and specializes
// compose the classes they name from the layer stack that names them (weaker than the prim's
// own opinions, and than everything else for specializes); a class at the stage's root does not
// reach into referenced assets that inherit a class of that path. Relocates are logged once and
// skipped.
//
// Paths named by connections and relationships are mapped through the arcs into the stage's
// namespace, so a material bound inside a referenced file is found at its place in the stage.
//
// Asset paths (sublayers, references, payloads) are resolved against the folder of the layer
// that names them and are read only when they stay inside the folder of the root layer (an
// absolute path is taken when it lies there, as the program's export writes them): a path
// elsewhere, or one that climbs out (lexically or through a link), logs
// "USD asset path %s leaves the folder of %s; not loaded" and is skipped. resolveAsset answers
// the same question for other assets (textures). A sublayer, reference or payload whose file is
// missing or cannot be read is warned about once ("USD layer %s: %s; what it holds is left
// out") and left out, so the rest of the stage still opens.
//
// Hostile input: the walk keeps an explicit stack; prims deeper than 256, arcs nested deeper
// than 64, composition cycles and stages of more than kMaxPrims prims fail open() with
// "USD layer %s: %s". One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "usd/usdlayer.h"

namespace orvo::usd {

class UsdzArchive;

constexpr uint32_t kMaxArcDepth = 64;
constexpr uint32_t kMaxPrims = 1u << 20;

// A composed property: the strongest opinion of each field.
struct UsdProperty {
  std::string name;
  std::string typeName;
  bool relationship = false;
  bool custom = false;
  bool uniform = false;
  bool hasDefault = false;
  const UsdValue* defaultValue = nullptr;  // the strongest opinion's, held by its layer
  std::vector<std::string> targets;  // in the stage's namespace
  UsdValue metadata;
  std::string assetFolder;  // folder (inside the root folder) of the layer giving the default

  // The default value when authored and not blocked; null otherwise.
  const UsdValue* value() const { return hasDefault && defaultValue && !defaultValue->empty() ? defaultValue : nullptr; }
  // A metadata text ("interpolation" ...), empty when absent.
  std::string metadataText(const char* p_key) const;
};

struct UsdPrim {
  std::string name;
  std::string path;
  std::string typeName;
  std::string specifier;  // strongest "def" or "class", else "over"
  int32_t parent = -1;
  std::vector<uint32_t> children;
  std::vector<UsdProperty> properties;
  UsdValue metadata;
  bool active = true;
  bool instanceable = false;
  bool instanceProxy = false;  // below an instanceable prim

  const UsdProperty* property(const std::string& p_name) const;
  // An attribute (not a relationship) of that name.
  const UsdProperty* attribute(const std::string& p_name) const;
  bool hasAttribute(const std::string& p_name) const { return attribute(p_name) != nullptr; }
  // The authored default of an attribute, or null.
  const UsdValue* value(const std::string& p_name) const;
  // The default predicate: active, defined and not abstract.
  bool passesDefaultPredicate() const { return active && specifier == "def"; }
};

class UsdStage {
 public:
  UsdStage();
  ~UsdStage();

  // Null with r_error ("USD layer %s: %s") when the root layer or the composition fails.
  static std::unique_ptr<UsdStage> open(const std::string& p_path, std::string& r_error);
  // A stage of one layer held in memory (of any of the three forms); nothing outside it is read
  // (every external asset is refused, without a warning).
  static std::unique_ptr<UsdStage> openFromMemory(const uint8_t* p_bytes, size_t p_size, const std::string& p_name,
                                                  std::string& r_error);

  const UsdPrim& pseudoRoot() const { return m_prims[0]; }
  const UsdPrim& prim(uint32_t p_index) const { return m_prims[p_index]; }
  uint32_t primCount() const { return uint32_t(m_prims.size()); }
  // -1 when no prim has that path.
  int64_t findPrim(const std::string& p_path) const;
  // The children passing the default predicate (instance proxies included), in order.
  std::vector<uint32_t> children(uint32_t p_prim) const;
  // Every prim under the pseudo-root passing the predicate, pre-order; a prim that fails it
  // hides its subtree.
  std::vector<uint32_t> traverse() const;

  // "Y" or "Z" (the layer's "upAxis", Y when absent).
  char upAxis() const { return m_upAxis; }
  // The layer's "metersPerUnit", 0.01 when absent.
  double metersPerUnit() const { return m_metersPerUnit; }
  const std::string& rootPath() const { return m_rootPath; }
  // Folder of the root layer with its trailing '/'.
  const std::string& rootFolder() const { return m_rootFolder; }
  const UsdValue& rootMetadata() const;

  // The file an asset path of the root layer's namespace names, when it may be read: inside the
  // root folder. Logs the leaving-folder warning otherwise (once per path) and answers false.
  // Paths with a scheme ("http://") answer false without a warning. r_file is relative to the
  // root folder (a package entry name in a package).
  // p_anchor is the folder, relative to the root folder, that a relative path starts from (a
  // property's assetFolder).
  bool resolveAsset(const std::string& p_asset, const std::string& p_anchor, std::string& r_file) const;
  // The file r_file of resolveAsset names: the root folder and it; a package entry's name stays
  // as it is (isPackage).
  std::string assetFile(const std::string& p_relative) const { return m_package ? p_relative : m_rootFolder + p_relative; }
  bool isPackage() const { return m_package != nullptr; }

 private:
  friend class UsdComposer;
  std::vector<UsdPrim> m_prims;
  std::unordered_map<std::string, uint32_t> m_byPath;
  std::vector<std::unique_ptr<UsdLayer>> m_layers;
  std::vector<std::string> m_layerFiles;   // resolved file of each layer (package entry name in a package)
  std::vector<std::vector<uint8_t>> m_packageBytes;
  std::unique_ptr<UsdzArchive> m_package;  // set when the root is a zipped package
  bool m_memoryOnly = false;
  std::string m_rootPath;
  std::string m_rootFolder;
  char m_upAxis = 'Y';
  double m_metersPerUnit = 0.01;
  mutable std::unordered_set<std::string> m_warned;
};

// Lexical normalisation: "." segments dropped, ".." climbs; false when it climbs above the
// start of a relative path.
bool normalizeUsdPath(const std::string& p_path, std::string& r_path);

}  // namespace orvo::usd
