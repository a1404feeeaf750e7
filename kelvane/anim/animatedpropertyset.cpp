/*
 * Keeps properties in two structures that must agree: the flat list, through which they are
 * deleted, and the group tree, whose groups point to the same objects. Registering checks the
 * name, creates the property and passes it to addAnimatedProperty, which enters it in both.
 * Removing and replacing update both, so that neither keeps a dangling pointer. A search for a
 * property's group walks the tree from the root, while a search by name without a group scans the
 * list.
 */
#include "anim/animatedpropertyset.h"

#include <algorithm>

#include "core/log.h"

namespace orvo {

AnimatedPropertySet::~AnimatedPropertySet() { clearAll(); }

bool AnimatedPropertySet::registerAnimatedProperty(const char* p_name, float* p_variable, PropertyGroup* p_group,
                                                   const char* p_displayName, float p_minimum, float p_maximum) {
  // Without a group the whole list is searched; with one, only that group and those below it, so a
  // name may be used again in a sibling group, as the X to W of two vectors are.
  if (findAnimatedProperty(p_name, p_group, true)) {
    logWarning("INTERNAL ERROR: AnimatedPropertySet::registerAnimatedProperty - The name \"%s\" is already in use\n",
               p_name);
    return false;
  }
  auto* property = new AnimatedPropertyScalar<float>(p_variable);
  property->defaultKeyMode = KEYFRAME_SPLINE;
  property->minimum = p_minimum;
  property->maximum = p_maximum;
  property->step = 0.0f;
  property->name = p_name;
  property->displayName = p_displayName ? p_displayName : p_name;
  return addAnimatedProperty(property, p_group);
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* p_name, int32_t* p_variable, PropertyGroup* p_group,
                                                   const char* p_displayName, int32_t p_maximum) {
  if (findAnimatedProperty(p_name, p_group, true)) {
    logWarning("INTERNAL ERROR: AnimatedPropertySet::registerAnimatedProperty - The name \"%s\" is already in use\n",
               p_name);
    return false;
  }
  auto* property = new AnimatedPropertyScalar<int32_t>(p_variable);
  // Playback truncates into the variable, so a key mode that blends would turn 1.9 into 1; step is
  // the default for whole numbers.
  property->defaultKeyMode = KEYFRAME_STEP;
  property->minimum = 0.0f;
  property->maximum = float(p_maximum);
  property->step = 1.0f;
  property->name = p_name;
  property->displayName = p_displayName ? p_displayName : p_name;
  return addAnimatedProperty(property, p_group);
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* p_name, bool* p_variable, PropertyGroup* p_group,
                                                   const char* p_displayName) {
  if (findAnimatedProperty(p_name, p_group, true)) {
    logWarning("INTERNAL ERROR: AnimatedPropertySet::registerAnimatedProperty - The name \"%s\" is already in use\n",
               p_name);
    return false;
  }
  auto* property = new AnimatedPropertyScalar<bool>(p_variable);
  property->defaultKeyMode = KEYFRAME_STEP;
  property->minimum = 0.0f;
  property->maximum = 1.0f;
  property->step = 1.0f;
  property->name = p_name;
  property->displayName = p_displayName ? p_displayName : p_name;
  return addAnimatedProperty(property, p_group);
}

bool AnimatedPropertySet::registerAnimatedVector(const char* p_name, float* p_fourFloats, PropertyGroup* p_group,
                                                 bool p_asColour) {
  // A vector shows as a subgroup: a second one of that name beside it is a duplicate too.
  PropertyGroup* parent = p_group ? p_group : m_root;
  if (findAnimatedProperty(p_name, p_group, true) || (parent && parent->findChild(p_name))) {
    logWarning("INTERNAL ERROR: AnimatedPropertySet::registerAnimatedVector - The name \"%s\" is already in use\n",
               p_name);
    return false;
  }
  PropertyGroup* group = addPropertyGroup(p_name, p_group);
  static const char* const kNames[] = {"X", "Y", "Z", "W"};
  static const char* const kColourNames[] = {"R", "G", "B", "A"};
  for (int i = 0; i < 4; ++i) {
    if (group->findProperty(kNames[i], true, false)) {
      logWarning("INTERNAL ERROR: AnimatedPropertySet::registerAnimatedProperty - The name \"%s\" is already in use\n",
                 kNames[i]);
      continue;
    }
    auto* property = new AnimatedPropertyScalar<float>(p_fourFloats + i);
    property->name = kNames[i];
    // Only the label changes for a colour; the name stays X to W, so a component is looked up by
    // the same name either way.
    property->displayName = p_asColour ? kColourNames[i] : kNames[i];
    addAnimatedProperty(property, group);
  }
  return true;
}

bool AnimatedPropertySet::addAnimatedProperty(AnimatedProperty* p_property, PropertyGroup* p_group) {
  noteAnimationEdit();
  PropertyGroup* group = p_group ? p_group : m_root;
  // With neither a group nor a root the property is in the list alone: removeProperty still
  // deletes it, but replaceProperty refuses it because findGroupOfProperty gives null.
  if (group) group->properties.push_back(p_property);
  m_properties.push_back(p_property);
  // Makes the value at registration the baseline, so the first keyIfChanged does not take an
  // initial 5.0 for an edit from the default 0.0.
  p_property->lastValue = p_property->get();
  return true;
}

PropertyGroup* AnimatedPropertySet::addPropertyGroup(const char* p_name, PropertyGroup* p_parent) {
  noteAnimationEdit();
  auto* group = new PropertyGroup(p_name);
  PropertyGroup* parent = p_parent ? p_parent : m_root;
  if (!parent) {
    m_root = group;
    return group;
  }
  group->parent = parent;
  parent->children.push_back(group);
  return group;
}

AnimatedProperty* AnimatedPropertySet::getAnimatedProperty(uint32_t p_index) const {
  if (p_index >= m_properties.size()) {
    logWarning("AnimatedPropertySet::getAnimatedProperty got bad index %i exceeds %i\n", int(p_index),
               int(m_properties.size()));
    return nullptr;
  }
  return m_properties[p_index];
}

bool AnimatedPropertySet::containsProperty(const AnimatedProperty* p_property) const {
  return std::find(m_properties.begin(), m_properties.end(), p_property) != m_properties.end();
}

AnimatedProperty* AnimatedPropertySet::findAnimatedProperty(const char* p_name, PropertyGroup* p_group,
                                                            bool p_recursive) const {
  if (!p_name) return nullptr;
  // p_recursive counts only with a group. The list search below returns the first registered
  // match, so for names that repeat, such as X, pass the group.
  if (p_group) return p_group->findProperty(p_name, p_recursive, false);
  for (AnimatedProperty* property : m_properties) {
    if (property->name == p_name) return property;
  }
  return nullptr;
}

PropertyGroup* AnimatedPropertySet::findGroup(const char* p_name, PropertyGroup* p_start) const {
  return findGroupNth(p_name, 0, p_start);
}

PropertyGroup* AnimatedPropertySet::findGroupNth(const char* p_name, uint32_t p_n, PropertyGroup* p_start) const {
  PropertyGroup* start = p_start ? p_start : m_root;
  if (!start) return nullptr;
  if (p_n == 0 && start->hasName(p_name)) return start;
  return start->findChildNth(p_name, p_n);
}

namespace {

// Visits the tree in the stack order; stops when p_visit returns true and gives that group.
template <class Visit>
PropertyGroup* visitGroups(PropertyGroup* p_root, Visit p_visit) {
  if (!p_root) return nullptr;
  std::vector<PropertyGroup*> stack{p_root};
  while (!stack.empty()) {
    PropertyGroup* group = stack.back();
    stack.pop_back();
    if (p_visit(group)) return group;
    // Pushed after the visit, so p_visit must not delete the group. If the root has children A and
    // B, and C lies under A, the order is root, B, A, C.
    for (PropertyGroup* child : group->children) stack.push_back(child);
  }
  return nullptr;
}

}  // namespace

bool AnimatedPropertySet::findGroupsByName(const char* p_name, std::vector<PropertyGroup*>& r_groups) const {
  bool any = false;
  visitGroups(m_root, [&](PropertyGroup* p_group) {
    if (p_group->hasName(p_name)) {
      r_groups.push_back(p_group);
      any = true;
    }
    // Never stops the walk, so every match is collected; r_groups is appended to, not cleared.
    return false;
  });
  return any;
}

PropertyGroup* AnimatedPropertySet::findGroupOfProperty(const AnimatedProperty* p_property) const {
  return visitGroups(m_root, [&](PropertyGroup* p_group) {
    return std::find(p_group->properties.begin(), p_group->properties.end(), p_property) != p_group->properties.end();
  });
}

void AnimatedPropertySet::deleteGroupProperties(PropertyGroup* p_group) {
  noteAnimationEdit();
  for (AnimatedProperty* property : p_group->properties) {
    // Taken out of the set's list before deletion so that the list holds no dangling pointer. A
    // property the list lacks is not deleted, only dropped from the group by the clear below.
    auto it = std::find(m_properties.begin(), m_properties.end(), property);
    if (it == m_properties.end()) {
      logWarning("WARNING: AnimatedPropertySet::removePropertiesFromSetList - AnimatedProperty %s not found in set list",
                 property->name.c_str());
      continue;
    }
    m_properties.erase(it);
    delete property;
  }
  p_group->properties.clear();
}

bool AnimatedPropertySet::removePropertiesFromSetList(PropertyGroup* p_group) {
  noteAnimationEdit();
  if (!p_group) return false;
  deleteGroupProperties(p_group);
  return true;
}

bool AnimatedPropertySet::removePropertyGroup(PropertyGroup* p_group) {
  noteAnimationEdit();
  if (!p_group) return false;
  // Tested before anything is deleted, so a refused root keeps its properties and children.
  if (!p_group->parent) {
    logWarning("AnimatedPropertySet::removePropertyGroup - PropertyGroup %s has no parent - can't remove root node",
               p_group->name);
    return false;
  }
  deleteGroupProperties(p_group);
  // Always the current first child: each removal takes it out of this group's list.
  const size_t childCount = p_group->children.size();
  for (size_t i = 0; i < childCount && !p_group->children.empty(); ++i) {
    PropertyGroup* child = p_group->children.front();
    if (!removePropertyGroup(child)) {
      // A child whose removal failed is dropped with its (now empty) contents.
      p_group->children.erase(p_group->children.begin());
      delete child;
    }
  }
  std::vector<PropertyGroup*>& siblings = p_group->parent->children;
  auto it = std::find(siblings.begin(), siblings.end(), p_group);
  // By now the group's properties and subgroups are gone, but on this path the group object itself
  // is not deleted; in the recursive case the loop above deletes it.
  if (it == siblings.end()) {
    logWarning("AnimatedPropertySet::removePropertyGroup - PropertyGroup %s not found for parent %s?", p_group->name,
               p_group->parent->name);
    return false;
  }
  siblings.erase(it);
  delete p_group;
  return true;
}

bool AnimatedPropertySet::replaceProperty(AnimatedProperty* p_new, AnimatedProperty* p_old) {
  noteAnimationEdit();
  PropertyGroup* group = p_old ? findGroupOfProperty(p_old) : nullptr;
  // When p_new equals p_old nothing is deleted, since that would destroy the property still in the
  // set.
  if (!p_new || !group || p_new == p_old) {
    // The caller handed the new property over: it is not kept, so it is disposed of here.
    if (p_new != p_old) delete p_new;
    return false;
  }
  // The keys must be copied while p_old still exists. Name, range, tolerance and last value are
  // not carried over here; p_new keeps its own.
  p_old->keys.copyKeyFramesTo(p_new->keys);
  // Replacing in position keeps the indexes of getAnimatedProperty and the order within the group.
  std::replace(m_properties.begin(), m_properties.end(), p_old, p_new);
  std::replace(group->properties.begin(), group->properties.end(), p_old, p_new);
  delete p_old;
  return true;
}

bool AnimatedPropertySet::relinkFloatProperty(AnimatedProperty* p_old, float* p_variable) {
  if (!p_old) return false;
  auto* property = new AnimatedPropertyScalar<float>(p_variable);
  // Only the names are carried over here, and the keys by replaceProperty. Lock, selection, range
  // and tolerance start at their defaults.
  property->name = p_old->name;
  property->displayName = p_old->displayName;
  return replaceProperty(property, p_old);
}

bool AnimatedPropertySet::relinkBoolProperty(AnimatedProperty* p_old, bool* p_variable) {
  if (!p_old) return false;
  auto* property = new AnimatedPropertyScalar<bool>(p_variable);
  property->defaultKeyMode = KEYFRAME_STEP;
  property->maximum = 1.0f;
  property->step = 1.0f;
  property->name = p_old->name;
  property->displayName = p_old->displayName;
  return replaceProperty(property, p_old);
}

bool AnimatedPropertySet::removeProperty(AnimatedProperty* p_property) {
  noteAnimationEdit();
  // Compares addresses only, so a pointer the set does not hold is refused without being read.
  auto it = std::find(m_properties.begin(), m_properties.end(), p_property);
  if (!p_property || it == m_properties.end()) return false;
  // An adopted property may be in no group. The inner find cannot miss, since findGroupOfProperty
  // has just found the pointer there, and the iterator into m_properties stays valid because the
  // group's list is a separate vector.
  if (PropertyGroup* group = findGroupOfProperty(p_property)) {
    group->properties.erase(std::find(group->properties.begin(), group->properties.end(), p_property));
  }
  m_properties.erase(it);
  delete p_property;
  return true;
}

bool AnimatedPropertySet::clearAll() {
  noteAnimationEdit();
  // The tree goes first, while the pointers in its groups still lead to live properties; the list
  // then deletes them all, including those in no group.
  delete m_root;
  // Null lets the next addPropertyGroup make a new root, and lets the destructor run clearAll
  // again after an explicit call.
  m_root = nullptr;
  for (AnimatedProperty* property : m_properties) delete property;
  m_properties.clear();
  return true;
}

}  // namespace orvo
