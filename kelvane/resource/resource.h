// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Resources and the process-wide resource cache.
//
// A Resource is a shared asset built from a file or from source text (texture, shader program,
// shader source file, sky, material, font sheet). Users look an asset up by name first and
// create and register it only when it is absent, so every user of one file shares one object.
// The cache holds one counted reference of its own: an asset outlives its last user until the
// cache is told to drop it (by name, by kind, or by evicting everything only the cache holds).
//
// Names are matched byte by byte like strcmp: case-sensitive, no path normalisation (callers
// pass absolute paths where the name is a file). The key of an entry is the resource's own
// name storage, so a registered resource is renamed by taking it out and putting it back.
//
// An entry is only ever removed through the resource it holds: a resource that merely carries
// the same name as an entry (it lost a name clash on registration) never removes that entry.
//
// Main thread only; there is no lock. Background jobs never touch the cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/smartreference.h"

namespace orvo {

// A four-character code: the letters' bytes, most significant first ("TEXR" is 0x54455852).
constexpr uint32_t fourCharCode(const char (&p_text)[5]) {
  return (uint32_t(uint8_t(p_text[0])) << 24) | (uint32_t(uint8_t(p_text[1])) << 16) |
         (uint32_t(uint8_t(p_text[2])) << 8) | uint32_t(uint8_t(p_text[3]));
}

// The kinds of resource.
constexpr uint32_t RESOURCE_TEXTURE = fourCharCode("TEXR");   // TextureResource
constexpr uint32_t RESOURCE_SHADER = fourCharCode("SHAD");    // ShaderResource
constexpr uint32_t RESOURCE_CODE = fourCharCode("CODE");      // CodeResource
constexpr uint32_t RESOURCE_SKYBOX = fourCharCode("SKYB");    // SkyBoxResource
constexpr uint32_t RESOURCE_MATERIAL = fourCharCode("MATL");  // MaterialResource
constexpr uint32_t RESOURCE_FONT = fourCharCode("FONT");      // FontSheet

// The four letters of a code, for messages ("TEXR").
std::string fourCharCodeText(uint32_t p_code);

class Resource : public SmartReferenceObject {
 public:
  Resource() = default;
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;
  // Frees the name.
  ~Resource() override;

  // The resource's kind (a four-character code).
  virtual uint32_t typeCode() const = 0;
  // Rebuilds the asset from its source; false when that failed. The base cannot.
  virtual bool reload() { return false; }

  // The name, or null until the resource is named or registered. Owned by the resource.
  const char* name() const { return m_name; }

 private:
  friend void registerResource(Resource*, const char*);
  friend void renameResource(Resource*, const char*);
  // Replaces the name by a copy of p_name (null clears it).
  void setName(const char* p_name);

  char* m_name = nullptr;
};

// A position in the cache's name order, for nextResource. Created by the first call of an
// iteration; the caller lets go of it when the iteration ends.
class ResourceCacheIterator : public SmartReferenceObject {
 protected:
  ResourceCacheIterator() = default;
};

// The resource registered under p_name, or null (also for a null name). No reference is added:
// the caller adds one when it keeps the pointer, and checks typeCode before treating it as a kind.
Resource* findResource(const char* p_name);
// Registers the resource under p_name, first taking it out of the cache under its current name.
// The resource takes a copy of p_name. When another entry already has that name the older entry
// stays and the resource, though renamed, is not in the cache. Null arguments do nothing.
void registerResource(Resource* p_resource, const char* p_name);
// Gives the resource a new name; a resource that was in the cache is registered again under it.
void renameResource(Resource* p_resource, const char* p_newName);
// Removes the resource's entry; false when it has no name or is not in the cache.
bool releaseResource(Resource* p_resource);
// Removes the entry of that name; true when there was one.
bool releaseResourceByName(const char* p_name);
// True when the resource is the one registered under its name.
bool isResourceRegistered(const Resource* p_resource);

// Walks the cache in name order. Start with an empty iterator; each call returns the current
// entry's resource (borrowed) and its name through r_name (when given) and advances; null at
// the end. Entries must not be added or removed during an iteration.
Resource* nextResource(SmartReference<ResourceCacheIterator>& r_iterator, const char** r_name = nullptr);

// Empties the cache: removes every entry, also those that destructors of removed resources add
// meanwhile. Holders elsewhere keep their objects. Tests, tools and shut-down call this before
// the GPU device goes away.
void releaseAllResources();
// Removes every entry whose resource is of kind p_code. Holders elsewhere keep their objects.
void releaseResourcesOfType(uint32_t p_code);
// Removes every entry that only the cache still holds, logging "evicting resource: %s" for each;
// p_code 0 takes every kind, any other code only that kind. Repeats until a pass removes nothing,
// since dropping one resource can release the last outside reference to another.
void evictUnusedResources(uint32_t p_code);
// The same passes over every kind but p_keptCode, whose entries all stay. The editor keeps the
// scene's materials this way: the cache alone holds a material that no object uses yet, and it
// leaves only with its scene or through "Delete Unused Materials".
void evictUnusedResourcesExcept(uint32_t p_keptCode);
// Calls reload on every cached shader program in name order, logging
// "resource (%s) failed to reload!" for each that fails.
void reloadShaderResources();
// The number of entries (tests and tools).
uint32_t resourceCacheSize();

// Scope-exit partner of swapResourceFolder: puts a saved resource folder back when one was saved.
void restoreResourceFolder(std::optional<std::string> p_saved);

}  // namespace orvo
