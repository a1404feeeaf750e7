#include "anim/propertygroup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "anim/animatedproperty.h"
#include "anim/keyframe.h"
#include "anim/keyframesequence.h"
#include "core/log.h"
#include "core/serializer.h"
#include "core/stream.h"

namespace orvo {

PropertyGroup::PropertyGroup(const char* p_name) {
  noteAnimationEdit();
  if (p_name) std::strncpy(name, p_name, sizeof(name) - 1);
}

PropertyGroup::~PropertyGroup() { clearContents(); }

bool PropertyGroup::hasName(const char* p_name) const { return p_name && std::strcmp(name, p_name) == 0; }

void PropertyGroup::clearContents() {
  noteAnimationEdit();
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

namespace {

// A tree's blocks laid out in memory exactly as Serializer::WriteBlock::finish writes them:
// the block header {name, field count, data size}, the field headers {name, offset, size},
// then the data. Strings are a u32 length and their bytes.
class TreeBlocks {
 public:
  // Empties the layout; the memory of an unusually large tree (long keyed animations) is
  // given back rather than kept for the thread's lifetime.
  void clear() {
    m_length = 0;
    m_sizes.clear();
    if (m_bytes.size() > kKeptBytes) std::vector<char>().swap(m_bytes);
    if (m_sizes.capacity() > kKeptBytes / 32) std::vector<uint32_t>().swap(m_sizes);
  }
  const char* data() const { return m_bytes.data(); }
  size_t length() const { return m_length; }
  // The size of every block, in order.
  const std::vector<uint32_t>& sizes() const { return m_sizes; }

  void group(const PropertyGroup& p_group) {
    char* at = reserve(16 + 32 + 8);
    m_sizes.push_back(16 + 32 + 8);
    at = header(at, serializerName("PropGrp"), 2, 8);
    at = header(at, serializerName("numGrps"), 0, 4);
    at = header(at, serializerName("numProps"), 4, 4);
    at = u32(at, uint32_t(p_group.children.size()));
    u32(at, uint32_t(p_group.properties.size()));
    const std::vector<AnimatedProperty*>& properties = p_group.properties;
    for (size_t k = 0; k < properties.size(); ++k) {
      // The properties lie apart on the heap: the next ones are fetched while this one is laid out.
      if (k + 2 < properties.size()) __builtin_prefetch(properties[k + 2]);
      const AnimatedProperty* property = properties[k];
      named(serializerName("AnimProp"), serializerName("propname"), property->name.data(), property->name.size());
      const uint32_t keyCount = property->keys.getKeyFrameCount();
      at = reserve(33 + 36 + size_t(keyCount) * 128);
      m_sizes.push_back(33);
      m_sizes.push_back(36);
      m_sizes.insert(m_sizes.end(), keyCount, 128);
      at = header(at, serializerName("APData"), 1, 1);
      at = header(at, serializerName("UIsel"), 0, 1);
      *at++ = property->selected() != 0 ? 1 : 0;
      at = header(at, serializerName("KFData"), 1, 4);
      at = header(at, serializerName("numKFs"), 0, 4);
      at = u32(at, keyCount);
      const KeyFrame* keys = property->keys.keys();
      for (uint32_t i = 0; i < keyCount; ++i) {
        // The fields are listed in this order; the offsets are those of the 32-byte record.
        at = header(at, serializerName("kfval"), 5, 32);
        at = header(at, serializerName("value"), 0, 8);
        at = header(at, serializerName("frame"), 12, 4);
        at = header(at, serializerName("lerptype"), 8, 4);
        at = header(at, serializerName("weighIn"), 16, 8);
        at = header(at, serializerName("weighOut"), 24, 8);
        std::memcpy(at, &keys[i], 32);
        at += 32;
      }
    }
    for (const PropertyGroup* child : p_group.children) {
      named(serializerName("APSubGrp"), serializerName("grpname"), child->name, std::strlen(child->name));
      group(*child);
    }
  }

 private:
  // Room for p_count more bytes, counted as written.
  char* reserve(size_t p_count) {
    if (m_length + p_count > m_bytes.size()) m_bytes.resize(std::max(m_bytes.size() * 2, m_length + p_count + 4096));
    char* at = m_bytes.data() + m_length;
    m_length += p_count;
    return at;
  }
  static char* header(char* p_at, uint64_t p_name, uint32_t p_second, uint32_t p_size) {
    const Serializer::FieldHeader header{p_name, p_second, p_size};
    std::memcpy(p_at, &header, sizeof(header));
    return p_at + sizeof(header);
  }
  static char* u32(char* p_at, uint32_t p_value) {
    std::memcpy(p_at, &p_value, 4);
    return p_at + 4;
  }
  // A block of one string field.
  void named(uint64_t p_block, uint64_t p_field, const char* p_text, size_t p_length) {
    char* at = reserve(16 + 16 + 4 + p_length);
    m_sizes.push_back(uint32_t(16 + 16 + 4 + p_length));
    at = header(at, p_block, 1, uint32_t(4 + p_length));
    at = header(at, p_field, 0, uint32_t(4 + p_length));
    at = u32(at, uint32_t(p_length));
    if (p_length) std::memcpy(at, p_text, p_length);
  }

  static constexpr size_t kKeptBytes = size_t(16) << 20;
  std::vector<char> m_bytes;
  size_t m_length = 0;
  std::vector<uint32_t> m_sizes;
};

}  // namespace

bool PropertyGroup::write(Serializer& p_serializer) const {
  // A tree has three blocks for every property, most of them without keys: they are laid out
  // in memory at once and handed to the stream together (each block still flushed on its own
  // unless the caller batches them), so that an undo history can match a run of unchanged
  // blocks without taking them one by one. The bytes are those of writeBlocks.
  if (!p_serializer.stream) return writeBlocks(p_serializer);
  thread_local TreeBlocks t_blocks;
  t_blocks.clear();
  t_blocks.group(*this);
  bool ok = false;
  if (p_serializer.noFlush > 0) {
    const int64_t length = int64_t(t_blocks.length());
    ok = p_serializer.stream->write(t_blocks.data(), length) == length;
  } else {
    ok = p_serializer.stream->writeFlushEach(t_blocks.data(), t_blocks.sizes().data(), t_blocks.sizes().size());
  }
  t_blocks.clear();
  return ok;
}

bool PropertyGroup::writeBlocks(Serializer& p_serializer) const {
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
    ok = child->writeBlocks(p_serializer) && ok;
  }
  return ok;
}

void PropertyGroup::read(Serializer& p_serializer) {
  noteAnimationEdit();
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
