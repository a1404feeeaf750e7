// PropertyGroup: one node of an animated property set's tree of named groups.
//
// A group lists the properties it shows (not owned: the set owns every property) and owns its
// subgroups. The tree is what the scene file stores, so properties find their keys again by
// name when a scene is read.
//
// Scene-file blocks of one group (strings as u32 length and bytes):
//   "PropGrp"   numGrps u32 @0, numProps u32 @4
//   per property:  "AnimProp" {propname}, then the property's "APData", "KFData", "kfval"...
//   per subgroup:  "APSubGrp" {grpname}, then the subgroup's own blocks
// read() fills an already built tree: properties and groups are matched by name, names the
// tree lacks are skipped by the forward block searches, and the first missing block ends the
// loop it belongs to.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

class AnimatedProperty;
class Serializer;

class PropertyGroup {
 public:
  // Names longer than 68 characters are cut to 68.
  explicit PropertyGroup(const char* p_name);
  PropertyGroup(const PropertyGroup&) = delete;
  PropertyGroup& operator=(const PropertyGroup&) = delete;
  virtual ~PropertyGroup();

  virtual bool write(Serializer& p_serializer) const;
  virtual void read(Serializer& p_serializer);

  // The first own property with that name (display name with p_byDisplayName); with
  // p_recursive then the children depth first, in order.
  AnimatedProperty* findProperty(const char* p_name, bool p_recursive, bool p_byDisplayName) const;
  PropertyGroup* findChild(const char* p_name) const;
  PropertyGroup* findChildNth(const char* p_name, uint32_t p_n) const;
  // Destroys every child and empties both lists; the properties are not deleted.
  void clearContents();

  // The group itself when named p_name, else the first match below it, depth first.
  static PropertyGroup* findGroupRecursive(PropertyGroup* p_group, const char* p_name);
  // Walks up to the root, then searches its properties and its children recursively.
  static AnimatedProperty* findPropertyFromRoot(PropertyGroup* p_group, const char* p_name);
  // The first group of the list named p_name whose read marker is 0.
  static PropertyGroup* findUnreadChild(const char* p_name, const std::vector<PropertyGroup*>& p_groups);

  const char* getName() const { return name; }
  bool hasName(const char* p_name) const;

  uint8_t readMarker = 0;  // set when the group's blocks were read; never cleared
  uint8_t locked = 0;
  uint8_t shown = 1;
  char name[69] = {};
  PropertyGroup* parent = nullptr;           // null for the root
  std::vector<PropertyGroup*> children;      // owned, in creation order
  std::vector<AnimatedProperty*> properties; // not owned, in registration order

 private:
  // The tree's blocks, each as its own write to the serializer's stream.
  bool writeBlocks(Serializer& p_serializer) const;
};

}  // namespace orvo
