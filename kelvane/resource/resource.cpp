// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/resource.h"
#include "resource/resourcevariant.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"

namespace orvo {

namespace {

// Orders names as unsigned bytes, exactly like strcmp.
struct NameLess {
  bool operator()(const char* p_a, const char* p_b) const { return std::strcmp(p_a, p_b) < 0; }
};

// Keys point at the name storage of the resource the entry holds.
using CacheMap = std::map<const char*, SmartReference<Resource>, NameLess>;

CacheMap& cacheMap() {
  static CacheMap* s_map = new CacheMap;  // lives as long as the process; never destroyed at exit
  return *s_map;
}

// The tag and the entry name (name and tag) of each resource registered with a variant tag. An
// entry name is changed only while its resource is out of the cache, so the key stays valid.
struct Variant {
  std::string tag;
  std::string key;
};
std::map<const Resource*, Variant>& variants() {
  static auto* s_variants = new std::map<const Resource*, Variant>;
  return *s_variants;
}

class CacheIterator final : public ResourceCacheIterator {
 public:
  CacheMap::iterator position;
};

// The entry that holds this very resource, or end().
CacheMap::iterator entryOf(const Resource* p_resource) {
  CacheMap& map = cacheMap();
  const char* key = resourceCacheKey(p_resource);
  if (!key) return map.end();
  auto it = map.find(key);
  if (it != map.end() && it->second.get() != p_resource) return map.end();
  return it;
}

}  // namespace

std::string fourCharCodeText(uint32_t p_code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[i] = char((p_code >> (24 - 8 * i)) & 0xFF);
  return text;
}

Resource::~Resource() {
  variants().erase(this);
  std::free(m_name);
}

const char* resourceCacheKey(const Resource* p_resource) {
  if (!p_resource || !p_resource->name()) return nullptr;
  auto& all = variants();
  auto it = all.find(p_resource);
  return it == all.end() ? p_resource->name() : it->second.key.c_str();
}

void Resource::setName(const char* p_name) {
  char* copy = p_name ? strdup(p_name) : nullptr;
  std::free(m_name);
  m_name = copy;
}

Resource* findResource(const char* p_name) {
  if (!p_name) return nullptr;
  CacheMap& map = cacheMap();
  auto it = map.find(p_name);
  return it == map.end() ? nullptr : it->second.get();
}

void registerResource(Resource* p_resource, const char* p_name) {
  if (!p_resource || !p_name) return;
  SmartReference<Resource> hold(p_resource);
  releaseResource(p_resource);
  variants().erase(p_resource);
  if (p_name != p_resource->m_name) p_resource->setName(p_name);
  // emplace leaves an existing entry of that name alone.
  cacheMap().emplace(p_resource->m_name, hold);
}

void registerResourceVariant(Resource* p_resource, const char* p_name, const char* p_variant) {
  if (!p_variant || !*p_variant) {
    registerResource(p_resource, p_name);
    return;
  }
  if (!p_resource || !p_name) return;
  SmartReference<Resource> hold(p_resource);
  // Copied first: p_name may be the resource's own name.
  const std::string name = p_name;
  releaseResource(p_resource);
  variants().erase(p_resource);
  renameResource(p_resource, name.c_str());  // out of the cache: only the name changes
  Variant& variant = variants()[p_resource];
  variant.tag = p_variant;
  variant.key = name + variant.tag;
  // emplace leaves an existing entry of that name alone.
  cacheMap().emplace(variant.key.c_str(), hold);
}

void renameResource(Resource* p_resource, const char* p_newName) {
  if (!p_resource) return;
  SmartReference<Resource> hold(p_resource);
  bool wasRegistered = releaseResource(p_resource);
  p_resource->setName(p_newName);
  auto& all = variants();
  auto variant = all.find(p_resource);
  if (variant != all.end()) {
    if (!p_newName) {
      all.erase(variant);
    } else {
      variant->second.key = std::string(p_newName) + variant->second.tag;
      if (wasRegistered) cacheMap().emplace(variant->second.key.c_str(), hold);
      return;
    }
  }
  if (wasRegistered) registerResource(p_resource, p_resource->m_name);
}

bool releaseResource(Resource* p_resource) {
  auto it = entryOf(p_resource);
  if (it == cacheMap().end()) return false;
  // Take the entry's reference out before erasing, so the resource's destructor (which may
  // release further resources) runs when the map is consistent again.
  SmartReference<Resource> dropped = std::move(it->second);
  cacheMap().erase(it);
  return true;
}

bool releaseResourceByName(const char* p_name) {
  if (!p_name) return false;
  CacheMap& map = cacheMap();
  auto it = map.find(p_name);
  if (it == map.end()) return false;
  SmartReference<Resource> dropped = std::move(it->second);
  map.erase(it);
  return true;
}

bool isResourceRegistered(const Resource* p_resource) {
  if (!p_resource) return false;
  CacheMap& map = cacheMap();
  const char* key = resourceCacheKey(p_resource);
  auto it = map.find(key ? key : "");
  return it != map.end() && it->second.get() == p_resource;
}

Resource* nextResource(SmartReference<ResourceCacheIterator>& r_iterator, const char** r_name) {
  CacheMap& map = cacheMap();
  if (!r_iterator) {
    CacheIterator* fresh = new CacheIterator;
    fresh->position = map.begin();
    r_iterator = fresh;
  }
  CacheIterator& iterator = static_cast<CacheIterator&>(*r_iterator);
  if (iterator.position == map.end()) return nullptr;
  Resource* resource = iterator.position->second.get();
  if (r_name) *r_name = iterator.position->first;
  ++iterator.position;
  return resource;
}

void releaseAllResources() {
  CacheMap& map = cacheMap();
  while (!map.empty()) {
    // The map is empty before any resource is destroyed, so a destructor that releases or
    // registers entries meets a consistent cache; what it registers goes in the next pass.
    std::vector<SmartReference<Resource>> dropped;
    dropped.reserve(map.size());
    for (auto& entry : map) dropped.push_back(std::move(entry.second));
    map.clear();
  }
}

void releaseResourcesOfType(uint32_t p_code) {
  // Resources dropped here are destroyed after the pass, so that a destructor releasing further
  // entries never meets a half-walked map.
  std::vector<SmartReference<Resource>> dropped;
  CacheMap& map = cacheMap();
  for (auto it = map.begin(); it != map.end();) {
    auto current = it++;
    if (current->second->typeCode() == p_code) {
      dropped.push_back(std::move(current->second));
      map.erase(current);
    }
  }
}

namespace {

// p_code 0 takes every kind but p_keptCode (0: none kept), any other code only that kind.
void evictUnused(uint32_t p_code, uint32_t p_keptCode) {
  // Resources never touch the cache from their destructors, so the successor taken before a
  // removal stays valid while the removed resource (and what only it held) is destroyed.
  CacheMap& map = cacheMap();
  bool removed = true;
  while (removed) {
    removed = false;
    for (auto it = map.begin(); it != map.end();) {
      auto current = it++;
      Resource* resource = current->second.get();
      if (resource->refCount() > 1) continue;
      if (p_code != 0 && resource->typeCode() != p_code) continue;
      if (p_keptCode != 0 && resource->typeCode() == p_keptCode) continue;
      logDebug("evicting resource: %s", resource->name());
      SmartReference<Resource> dropped = std::move(current->second);
      map.erase(current);
      dropped.release();
      removed = true;
    }
  }
}

}  // namespace

void evictUnusedResources(uint32_t p_code) { evictUnused(p_code, 0); }

void evictUnusedResourcesExcept(uint32_t p_keptCode) { evictUnused(0, p_keptCode); }

void reloadShaderResources() {
  // Collected first: a reload may take a failed program out of the cache.
  std::vector<std::pair<std::string, SmartReference<Resource>>> shaders;
  for (auto& [name, resource] : cacheMap())
    if (resource->typeCode() == RESOURCE_SHADER) shaders.emplace_back(name, resource);
  for (auto& [name, resource] : shaders)
    if (!resource->reload()) logError("resource (%s) failed to reload!", name.c_str());
}

uint32_t resourceCacheSize() { return uint32_t(cacheMap().size()); }

void restoreResourceFolder(std::optional<std::string> p_saved) {
  if (p_saved) setResourceFolder(p_saved->c_str());
}

}  // namespace orvo
