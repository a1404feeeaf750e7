#include "anim/propertygroup.h"

#include <cstring>
#include <string>

#include "anim/animatedproperty.h"
#include "core/log.h"
#include "core/serializer.h"

namespace orvo {

PropertyGroup::PropertyGroup(const char* p_name) {
  if (p_name) std::strncpy(name, p_name, sizeof(name) - 1);
}

PropertyGroup::~PropertyGroup() { clearContents(); }

bool PropertyGroup::hasName(const char* p_name) const { return p_name && std::strcmp(name, p_name) == 0; }

void PropertyGroup::clearContents() {
  for (PropertyGroup* child : children) delete child;
  children.clear();
  properties.clear();
}

AnimatedProperty* PropertyGroup::findProperty(const char* p_name, bool p_recursive, bool p_byDisplayName) const {
  if (!p_name) return nullptr;
  for (AnimatedProperty* property : properties) {
    const std::string& text = p_byDisplayName ? property->displayName : property->name;
    if (text == p_name) return property;
  }
  if (!p_recursive) return nullptr;
  for (PropertyGroup* child : children) {
    if (AnimatedProperty* found = child->findProperty(p_name, true, p_byDisplayName)) return found;
  }
  return nullptr;
}

PropertyGroup* PropertyGroup::findChild(const char* p_name) const { return findChildNth(p_name, 0); }

PropertyGroup* PropertyGroup::findChildNth(const char* p_name, uint32_t p_n) const {
  for (PropertyGroup* child : children) {
    if (child->hasName(p_name)) {
      if (p_n == 0) return child;
      --p_n;
    }
  }
  return nullptr;
}

PropertyGroup* PropertyGroup::findGroupRecursive(PropertyGroup* p_group, const char* p_name) {
  if (!p_group) return nullptr;
  if (p_group->hasName(p_name)) return p_group;
  for (PropertyGroup* child : p_group->children) {
    if (PropertyGroup* found = findGroupRecursive(child, p_name)) return found;
  }
  return nullptr;
}

AnimatedProperty* PropertyGroup::findPropertyFromRoot(PropertyGroup* p_group, const char* p_name) {
  if (!p_group) return nullptr;
  PropertyGroup* root = p_group;
  while (root->parent) root = root->parent;
  return root->findProperty(p_name, true, false);
}

PropertyGroup* PropertyGroup::findUnreadChild(const char* p_name, const std::vector<PropertyGroup*>& p_groups) {
  for (PropertyGroup* group : p_groups) {
    if (group->hasName(p_name) && group->readMarker == 0) return group;
  }
  return nullptr;
}

bool PropertyGroup::write(Serializer& p_serializer) const {
  bool ok = true;
  {
    Serializer::WriteBlock block("PropGrp", p_serializer);
    block.addU32("numGrps", uint32_t(children.size()));
    block.addU32("numProps", uint32_t(properties.size()));
    ok = block.finish() && ok;
  }
  for (const AnimatedProperty* property : properties) {
    Serializer::WriteBlock block("AnimProp", p_serializer);
    block.addString("propname", property->name);
    ok = block.finish() && ok;
    ok = property->write(p_serializer) && ok;
  }
  for (const PropertyGroup* child : children) {
    Serializer::WriteBlock block("APSubGrp", p_serializer);
    block.addString("grpname", child->name);
    ok = block.finish() && ok;
    ok = child->write(p_serializer) && ok;
  }
  return ok;
}

void PropertyGroup::read(Serializer& p_serializer) {
  readMarker = 1;
  uint32_t groupCount = 0;
  uint32_t propertyCount = 0;
  {
    Serializer::ReadBlock block("PropGrp", p_serializer);
    if (!block.found()) {
      logWarning("PropertyGroup::read - expected ReadBlock PropGrp - not found");
      return;
    }
    block.readBlockU32("numGrps", &groupCount);
    block.readBlockU32("numProps", &propertyCount);
  }
  // A missing block means the stream has no more of them: the loop ends there, so that a
  // hostile count neither spins nor floods the log.
  for (uint32_t i = 0; i < propertyCount; ++i) {
    std::string propertyName = "NONE";
    {
      Serializer::ReadBlock block("AnimProp", p_serializer);
      if (!block.found()) {
        logWarning("PropertyGroup::read expected ReadBlock AnimProp - not found");
        break;
      }
      block.readBlockString("propname", &propertyName);
    }
    AnimatedProperty* property = findProperty(propertyName.c_str(), true, false);
    if (!property) property = findPropertyFromRoot(this, propertyName.c_str());
    if (property) property->read(p_serializer);
  }
  for (uint32_t i = 0; i < groupCount; ++i) {
    std::string groupName = "NONE";
    {
      Serializer::ReadBlock block("APSubGrp", p_serializer);
      if (!block.found()) {
        logWarning("PropertyGroup::read - expected ReadBlock APSubGrp - not found");
        break;
      }
      block.readBlockString("grpname", &groupName);
    }
    PropertyGroup* group = findGroupRecursive(this, groupName.c_str());
    if (!group && groupName == "Fluorsescent") {
      // Files written before the label was corrected.
      groupName = "Fluorescent";
      group = findGroupRecursive(this, groupName.c_str());
    }
    if (!group) continue;
    if (group->readMarker != 0) {
      group = findUnreadChild(groupName.c_str(), children);
      if (!group) {
        logWarning("PropertyGroup::read - duplicate grpname %s loading with no extra match?\n", groupName.c_str());
        continue;
      }
    }
    group->read(p_serializer);
  }
}

}  // namespace orvo
