// PropertyExplorerEntry: one row of the property explorer's tree: the root "Keyframes", a
// scene object (by id), a property group, an animated property, or a material. Entries own
// their children. pathHash identifies the row's position (the chain of indices from the root,
// FNV-1 over parent hash, index and depth), which is what saved row states are matched by.
// ExplorerRowState is a row's open and selected state kept across rebuilds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvo {

class AnimatedProperty;
class MaterialResource;
class PropertyGroup;
class SceneObject;

struct ExplorerRowState {
  std::string name;
  uint64_t objectId = 0;
  bool collapsed = false;
  bool selected = false;
  uint32_t indexInParent = 0;
  int32_t depth = 0;
  uint64_t pathHash = 0;
};

class PropertyExplorerEntry {
 public:
  static constexpr uint32_t kTypeCode = 0x5058454E;  // PXEN
  static constexpr uint64_t kHashBasis = 0xcbf29ce484222325ull;

  PropertyExplorerEntry() = default;
  explicit PropertyExplorerEntry(const std::string& p_name) : name(p_name) {}
  virtual ~PropertyExplorerEntry() = default;
  virtual uint32_t typeCode() const { return kTypeCode; }

  // Appends the child (taking ownership); refused (and the child destroyed) when it is this
  // entry or one of its ancestors, which cannot happen for a fresh entry.
  PropertyExplorerEntry* addChild(std::unique_ptr<PropertyExplorerEntry> p_child);
  // Attaches an entry this one does not own yet: false (nothing changes) when it is this entry
  // or an ancestor of it.
  bool attach(PropertyExplorerEntry* p_child);
  // An object entry: its id and name, its root group's content, then its child objects.
  void loadRecursive(const SceneObject& p_object);
  void fillFromGroup(const PropertyGroup& p_group);
  void fillFromMaterialGroup(const PropertyGroup& p_group);
  // The material's entry below this one (nothing without a material).
  void addMaterialEntry(const MaterialResource* p_material);
  bool isAncestorOrSelf(const PropertyExplorerEntry* p_entry) const;

  bool isRoot() const { return !parent; }
  bool isObject() const { return objectId != 0; }
  bool isProperty() const { return property != nullptr; }
  bool isGroup() const { return group != nullptr; }

  std::string name = "NONE";
  bool collapsed = false;
  bool locked = false;
  bool selected = false;
  bool materialRoot = false;
  PropertyExplorerEntry* parent = nullptr;
  uint32_t indexInParent = 0;
  int32_t depth = 0;
  uint64_t pathHash = kHashBasis;
  uint64_t objectId = 0;
  AnimatedProperty* property = nullptr;  // not owned
  PropertyGroup* group = nullptr;        // not owned
  std::vector<std::unique_ptr<PropertyExplorerEntry>> children;

 private:
  void fillGroupContent(const PropertyGroup& p_group, bool p_material);
};

}  // namespace orvo
