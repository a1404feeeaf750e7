/*
 * Builds the rows of the property tree and gives each one its place in it. A row is attached to
 * its parent first and filled afterwards, because attach derives depth and pathHash from the
 * parent, and the rows below derive theirs from it in turn. Object, group and material rows are
 * all filled through fillGroupContent, which adds the properties of a group before its subgroups.
 */
#include "editor/propertyexplorerentry.h"

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/propertygroup.h"
#include "material/materialanimator.h"
#include "material/materialresource.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// Multiplying before each xor makes the result depend on the order of the bytes as well as on
// their values.
void hashBytes(uint64_t& r_hash, const void* p_bytes, size_t p_count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_bytes);
  for (size_t i = 0; i < p_count; ++i) {
    r_hash *= 0x100000001b3ull;
    r_hash ^= bytes[i];
  }
}

template <class T>
void hashLittleEndian(uint64_t& r_hash, T p_value) {
  uint8_t bytes[sizeof(T)];
  // Shifting gives the same byte order on any machine: a 32-bit 0x0102 is hashed as 02 01 00 00.
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(uint64_t(p_value) >> (8 * i));
  hashBytes(r_hash, bytes, sizeof(T));
}

// Looks one level down only, so a group holding nothing but hidden properties still gets a row.
bool hasContent(const PropertyGroup& p_group) { return !p_group.properties.empty() || !p_group.children.empty(); }

}  // namespace

bool PropertyExplorerEntry::isAncestorOrSelf(const PropertyExplorerEntry* p_entry) const {
  for (const PropertyExplorerEntry* e = this; e; e = e->parent)
    if (e == p_entry) return true;
  return false;
}

bool PropertyExplorerEntry::attach(PropertyExplorerEntry* p_child) {
  // Attaching a row below itself would close a loop in the parent chain, and walks such as
  // isAncestorOrSelf would not end.
  if (!p_child || isAncestorOrSelf(p_child)) return false;
  p_child->parent = this;
  // Read before addChild appends the row, so the size is the index it will get: 2 for the third
  // child.
  p_child->indexInParent = uint32_t(children.size());
  p_child->depth = depth + 1;
  hashLittleEndian<uint64_t>(p_child->pathHash, pathHash);
  hashLittleEndian<uint32_t>(p_child->pathHash, p_child->indexInParent);
  hashLittleEndian<uint32_t>(p_child->pathHash, uint32_t(p_child->depth));
  return true;
}

PropertyExplorerEntry* PropertyExplorerEntry::addChild(std::unique_ptr<PropertyExplorerEntry> p_child) {
  // A refused row is not appended, so callers test for nullptr before they fill the result.
  if (!attach(p_child.get())) return nullptr;
  children.push_back(std::move(p_child));
  return children.back().get();
}

void PropertyExplorerEntry::loadRecursive(const SceneObject& p_object) {
  objectId = p_object.uid;
  name = p_object.name;
  AnimatedPropertySet* set = p_object.getPropertySet();
  // The set's root group gets no row of its own; its properties and subgroups land directly under
  // the object.
  if (set && set->getRootGroup()) fillFromGroup(*set->getRootGroup());
  for (const auto& child : p_object.getChildren()) {
    if (!child) continue;
    PropertyExplorerEntry* entry = addChild(std::unique_ptr<PropertyExplorerEntry>(new PropertyExplorerEntry()));
    if (entry) entry->loadRecursive(*child);
  }
}

void PropertyExplorerEntry::fillGroupContent(const PropertyGroup& p_group, bool p_material) {
  if (p_material) materialRoot = true;
  collapsed = p_group.shown == 0;
  locked = p_group.locked != 0;
  for (AnimatedProperty* property : p_group.properties) {
    if (!property || property->hidden) continue;
    std::unique_ptr<PropertyExplorerEntry> entry(new PropertyExplorerEntry(property->displayName));
    entry->property = property;
    // rebuildEntries reads this flag to put the row on its selection list.
    entry->selected = property->selected() != 0;
    entry->locked = property->locked != 0;
    entry->materialRoot = p_material;
    addChild(std::move(entry));
  }
  for (PropertyGroup* child : p_group.children) {
    if (!child || !hasContent(*child)) continue;
    std::unique_ptr<PropertyExplorerEntry> entry(new PropertyExplorerEntry(child->getName()));
    entry->group = child;
    PropertyExplorerEntry* added = addChild(std::move(entry));
    if (added) added->fillGroupContent(*child, p_material);
  }
}

void PropertyExplorerEntry::fillFromGroup(const PropertyGroup& p_group) { fillGroupContent(p_group, false); }

void PropertyExplorerEntry::fillFromMaterialGroup(const PropertyGroup& p_group) { fillGroupContent(p_group, true); }

void PropertyExplorerEntry::addMaterialEntry(const MaterialResource* p_material) {
  if (!p_material) return;
  std::unique_ptr<PropertyExplorerEntry> entry(new PropertyExplorerEntry(p_material->name() ? p_material->name() : ""));
  entry->materialRoot = true;
  PropertyExplorerEntry* added = addChild(std::move(entry));
  MaterialAnimator* animator = p_material->getAnimator();
  AnimatedPropertySet* set = animator ? animator->getPropertySet() : nullptr;
  if (added && set && set->getRootGroup()) added->fillFromMaterialGroup(*set->getRootGroup());
}

}  // namespace orvo
