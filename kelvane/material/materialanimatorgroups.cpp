// The material animator's group tree: building a subroutine's group, keeping the tree in step
// with the material's slots and rebinding properties to moved field storage.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "material/materialanimator.h"
#include "core/log.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfield.h"

namespace orvo {

// Counting, naming and the clean-up of unbound properties all rely on this test. A new kind also
// needs a case in addSubroutineProperties, reLinkMaterialSubroutine and removeUnboundProperties,
// whose last branches treat whatever is left as a colour.
bool isAnimatableField(const MatField& p_field) {
  const uint32_t kind = p_field.getTypeCode();
  return kind == MATFIELD_FLOAT || kind == MATFIELD_BOOL || kind == MATFIELD_COLOR;
}

namespace {

// The group name of a subroutine: its label, "Main" for the merge subroutine's "Merge".
std::string groupLabel(const MaterialSubroutine& p_subroutine) {
  std::string label = p_subroutine.getDisplayName();
  return label == "Merge" ? std::string("Main") : label;
}

// How many of the raw labels seen so far equal p_label.
uint32_t occurrenceIndex(const std::vector<std::string>& p_seen, const std::string& p_label) {
  return uint32_t(std::count(p_seen.begin(), p_seen.end(), p_label));
}

size_t groupCount(const AnimatedPropertySet& p_set, const std::string& p_name) {
  std::vector<PropertyGroup*> groups;
  p_set.findGroupsByName(p_name.c_str(), groups);
  return groups.size();
}

// The property name of each of a subroutine's fields, in field order (empty for fields that are
// not animatable): the field's name, and "NAME (N)" for the Nth field of a name already taken, so
// two fields of one name (the advanced metalness has two "Invert" flags) bind apart.
std::vector<std::string> propertyNames(const MaterialSubroutine& p_subroutine) {
  std::vector<std::string> names;
  std::vector<std::string> seen;
  for (const SmartReference<MatField>& field : p_subroutine.fields()) {
    if (!field || !isAnimatableField(*field)) {
      // The empty entry keeps names[i] in step with fields()[i], which the callers index together.
      names.emplace_back();
      continue;
    }
    const uint32_t repeat = occurrenceIndex(seen, field->getName());
    // The plain name is recorded, not the numbered one, so three fields called "Invert" become
    // "Invert", "Invert (2)" and "Invert (3)".
    seen.push_back(field->getName());
    names.push_back(repeat == 0 ? field->getName() : field->getName() + " (" + std::to_string(repeat + 1) + ")");
  }
  return names;
}

// Rebinds one float property to p_value when it is bound elsewhere.
void relinkFloat(AnimatedPropertySet& r_set, AnimatedProperty* p_property, float* p_value) {
  if (p_property->valuePointer() != p_value) r_set.relinkFloatProperty(p_property, p_value);
}

}  // namespace

uint32_t MaterialAnimator::countAnimatableFields(const MaterialSubroutine& p_subroutine) {
  uint32_t count = 0;
  // Null entries in the field list are skipped.
  for (const SmartReference<MatField>& field : p_subroutine.fields())
    if (field && isAnimatableField(*field)) ++count;
  return count;
}

bool MaterialAnimator::addSubroutineProperties(MaterialSubroutine& p_subroutine, const char* p_groupName) {
  // Leaving before the group is created keeps an empty group out of the tree.
  if (countAnimatableFields(p_subroutine) == 0) return false;
  AnimatedPropertySet& set = *properties;
  // No check is made for a group of this name; verifyActiveSubRoutines compares the counts before
  // it calls.
  PropertyGroup* group = set.addPropertyGroup(p_groupName, set.getRootGroup());
  bool any = false;
  const std::vector<std::string> names = propertyNames(p_subroutine);
  for (size_t i = 0; i < names.size(); ++i) {
    const SmartReference<MatField>& field = p_subroutine.fields()[i];
    if (names[i].empty()) continue;
    const char* name = names[i].c_str();
    switch (field->getTypeCode()) {
      case MATFIELD_FLOAT:
        set.registerAnimatedProperty(name, static_cast<MatFieldFloat&>(*field).value(), group, name, 0.0f, 0.0f);
        any = true;
        break;
      case MATFIELD_BOOL:
        set.registerAnimatedProperty(name, static_cast<MatFieldBool&>(*field).value(), group, name);
        any = true;
        break;
      case MATFIELD_COLOR: {
        // The colour's channels are consecutive floats, and each is bound to its own address.
        // removeUnboundProperties collects the same three addresses, so the two must stay in step.
        float* rgb = static_cast<MatFieldColor&>(*field).value();
        PropertyGroup* colour = set.addPropertyGroup(name, group);
        set.registerAnimatedProperty("R", rgb, colour, "R", 0.0f, 0.0f);
        set.registerAnimatedProperty("G", rgb + 1, colour, "G", 0.0f, 0.0f);
        set.registerAnimatedProperty("B", rgb + 2, colour, "B", 0.0f, 0.0f);
        any = true;
        break;
      }
      default:
        break;
    }
  }
  return any;
}

// Works in three steps: add the groups that are lacking, put the expected ones in slot order at
// the front, then remove whatever stands behind them. Bindings of groups that already exist are
// not touched here; reLinkProperties does that.
bool MaterialAnimator::verifyActiveSubRoutines() {
  if (!material) return false;
  AnimatedPropertySet& set = *properties;
  PropertyGroup* root = set.getRootGroup();
  // "Main" is expected first whatever slot the merge subroutine has, which is why the loop does
  // not append that label again.
  std::vector<std::string> active{"Main"};
  std::vector<std::string> seen;
  bool changed = false;
  for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot) {
    SmartReference<MaterialSubroutine> subroutine = material->getSubroutine(slot);
    if (!subroutine) continue;
    if (countAnimatableFields(*subroutine) > 0) {
      const std::string label = groupLabel(*subroutine);
      // Groups of one label are told apart by count. When two animatable subroutines share a
      // label, the second finds one earlier occurrence and so needs two groups; if only one
      // exists, another is added.
      if (groupCount(set, label) < occurrenceIndex(seen, label) + 1) {
        addSubroutineProperties(*subroutine, label.c_str());
        changed = true;
      }
      if (label != "Main") active.push_back(label);
    }
    seen.push_back(subroutine->getDisplayName());
  }

  // This is a reference to the root's own list, so the rotation and the removals below change the
  // tree itself.
  std::vector<PropertyGroup*>& children = root->children;
  const size_t n = children.size();
  const size_t m = active.size();
  // The ordering loop reads children[0] to children[m - 1], so a tree with fewer groups than
  // expected must stop here.
  if (n == 0 || m > n) {
    logWarning("MaterialAnimator::verifyActiveSubRoutines - expected %i property groups, has %i", int(m), int(n));
    logWarning("Expected:");
    for (size_t j = 0; j < m; ++j) logWarning("Active group %i of %i - %s", int(j), int(m), active[j].c_str());
    return false;
  }
  // The found group moves up to j and the ones between move down one, keeping their order:
  // two groups of the same label (the shadow catcher's diffusion and transparency) must not
  // change places, or the first would hold the other subroutine's properties.
  for (size_t j = 0; j < m; ++j) {
    if (children[j]->hasName(active[j].c_str())) continue;
    changed = true;
    for (size_t k = j + 1; k < children.size(); ++k) {
      if (!children[k]->hasName(active[j].c_str())) continue;
      // With children Main, A, B, C and expected Main, C, A, the turn for j = 1 finds C at k = 3
      // and gives Main, C, A, B. A then already stands at 2, and B is left over for removal.
      std::rotate(children.begin() + ptrdiff_t(j), children.begin() + ptrdiff_t(k), children.begin() + ptrdiff_t(k + 1));
      break;
    }
  }
  if (n > m) {
    changed = true;
    // Removal shifts the next surplus group down to index m, so the same index is used each time.
    // The size is read again before each access, and i limits the number of turns.
    for (size_t i = m; i < n && children.size() > m; ++i) set.removePropertyGroup(children[m]);
  }
  // Slot 0 is the displacement subroutine's; without one the observer hears nothing of the change.
  if (changed && material->getSubroutine(0))
    if (MaterialAnimatorObserver* observer = materialAnimatorObserver()) observer->displacementGroupsChanged(*this);
  return changed;
}

// p_n counts from 0 among groups of the same name. A mismatch stops at once: fields before it are
// already rebound, while later ones keep their old pointers until removeUnboundProperties judges
// them.
bool MaterialAnimator::reLinkMaterialSubroutine(MaterialSubroutine& p_subroutine, const char* p_name, uint32_t p_n) {
  if (p_subroutine.fieldCount() == 0 || countAnimatableFields(p_subroutine) == 0) return true;
  AnimatedPropertySet& set = *properties;
  PropertyGroup* group = set.findGroupNth(p_name, p_n, set.getRootGroup());
  // Names come from the same function that named the properties on creation, so a second "Invert"
  // field finds "Invert (2)" and not the first one's property.
  const std::vector<std::string> names = propertyNames(p_subroutine);
  for (size_t i = 0; i < names.size(); ++i) {
    const SmartReference<MatField>& field = p_subroutine.fields()[i];
    if (names[i].empty()) continue;
    const char* name = names[i].c_str();
    const uint32_t kind = field->getTypeCode();
    if (kind == MATFIELD_FLOAT || kind == MATFIELD_BOOL) {
      AnimatedProperty* property = set.findAnimatedProperty(name, group, false);
      if (!property) {
        logWarning("MaterialAnimator::reLinkMaterialSubroutine - animated prop %s has no matching field in material", name);
        return false;
      }
      if (kind == MATFIELD_FLOAT) {
        relinkFloat(set, property, static_cast<MatFieldFloat&>(*field).value());
      } else if (bool* value = static_cast<MatFieldBool&>(*field).value(); property->valuePointer() != value) {
        set.relinkBoolProperty(property, value);
      }
      continue;
    }
    PropertyGroup* base = group ? group : set.getRootGroup();
    // The base group itself is taken if it bears the field's name, before its children are
    // searched. Without a group the search starts at the root.
    PropertyGroup* colour = base && base->hasName(name) ? base : (base ? base->findChild(name) : nullptr);
    if (!colour) {
      logWarning("MaterialAnimator::reLinkMaterialSubroutine - animated prop %s has no matching group in material", name);
      return false;
    }
    AnimatedProperty* channels[3] = {colour->findProperty("R", false, false), colour->findProperty("G", false, false),
                                     colour->findProperty("B", false, false)};
    // All three channels are checked before the first is rebound, so a colour is never left half
    // on the new storage.
    if (!channels[0] || !channels[1] || !channels[2]) {
      logWarning("MaterialAnimator::reLinkMaterialSubroutine - animated prop %s has no matching fields in material", name);
      return false;
    }
    float* rgb = static_cast<MatFieldColor&>(*field).value();
    for (int i = 0; i < 3; ++i) relinkFloat(set, channels[i], rgb + i);
  }
  return true;
}

// The order matters. Groups must exist before they can be rebound, and the removal goes by
// address: run before the rebinding, it would drop properties still pointing at replaced storage,
// along with their keys.
bool MaterialAnimator::reLinkProperties() {
  if (!material) return true;
  verifyActiveSubRoutines();
  std::vector<std::string> seen;
  for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot) {
    SmartReference<MaterialSubroutine> subroutine = material->getSubroutine(slot);
    if (!subroutine) continue;
    if (countAnimatableFields(*subroutine) > 0) {
      const std::string label = groupLabel(*subroutine);
      const uint32_t index = occurrenceIndex(seen, label);
      // The count check makes sure the group with this index exists. A failed rebind is only
      // logged, so the remaining slots still get their turn.
      if (groupCount(*properties, label) >= index + 1 && !reLinkMaterialSubroutine(*subroutine, label.c_str(), index))
        logWarning("MaterialAnimator::reLinkProperties - !reLinkMaterialSubroutine %i", int(slot));
    }
    seen.push_back(subroutine->getDisplayName());
  }
  removeUnboundProperties();
  if (MaterialAnimatorObserver* observer = materialAnimatorObserver()) observer->propertiesRelinked(*this);
  return true;
}

namespace {

// Removes the groups below p_group (not p_group itself) that hold neither properties nor
// groups, deepest first.
void removeEmptyGroups(AnimatedPropertySet& r_set, PropertyGroup* p_group) {
  // Counting down keeps the indexes still to be visited valid when a child is removed. The test
  // before the decrement lets the unsigned index stop after 0.
  for (size_t i = p_group->children.size(); i-- > 0;) {
    PropertyGroup* child = p_group->children[i];
    // The child's own groups go first, so a group that held nothing but an empty colour group is
    // then empty too.
    removeEmptyGroups(r_set, child);
    if (child->properties.empty() && child->children.empty()) r_set.removePropertyGroup(child);
  }
}

}  // namespace

// Needs a material, which reLinkProperties has checked. Properties are judged by the address they
// write to, not by name or group.
void MaterialAnimator::removeUnboundProperties() {
  std::set<const void*> storage;
  for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot) {
    SmartReference<MaterialSubroutine> subroutine = material->getSubroutine(slot);
    if (!subroutine) continue;
    for (const SmartReference<MatField>& field : subroutine->fields()) {
      if (!field || !isAnimatableField(*field)) continue;
      switch (field->getTypeCode()) {
        case MATFIELD_FLOAT:
          storage.insert(static_cast<const MatFieldFloat&>(*field).value());
          break;
        case MATFIELD_BOOL:
          storage.insert(static_cast<const MatFieldBool&>(*field).value());
          break;
        // Only colours get here, since isAnimatableField let through just three kinds. Leaving out
        // one channel's address would make its property look unbound.
        default: {
          const float* rgb = static_cast<const MatFieldColor&>(*field).value();
          storage.insert({rgb, rgb + 1, rgb + 2});
          break;
        }
      }
    }
  }
  AnimatedPropertySet& set = *properties;
  bool removed = false;
  // Going from the last index down, a removal does not shift the properties still to be checked.
  for (uint32_t i = set.getAnimatedPropertyCount(); i-- > 0;) {
    AnimatedProperty* property = set.getAnimatedProperty(i);
    if (storage.count(property->valuePointer())) continue;
    // Its subroutine is gone or replaced by one without this field: keeping it would leave a
    // pointer into released storage for the next frame to write.
    logWarning("MaterialAnimator::reLinkMaterialSubroutine - animated prop %s has no matching field in material",
               property->name.c_str());
    set.removeProperty(property);
    removed = true;
  }
  // Groups are cleaned up only after a property was removed; the root itself stays even when
  // nothing is left under it.
  if (removed) removeEmptyGroups(set, set.getRootGroup());
}

}  // namespace orvo
