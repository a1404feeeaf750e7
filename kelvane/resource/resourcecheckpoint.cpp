/*
 * Compares the cache with pointers noted at construction: dropNewMaterials walks it again,
 * collects the materials not noted, then releases them.
 */
#include "resource/resourcecheckpoint.h"

#include <vector>

#include "resource/resource.h"

namespace orvo {

ResourceCheckpoint::ResourceCheckpoint() {
  SmartReference<ResourceCacheIterator> iterator;
  while (Resource* resource = nextResource(iterator)) {
    m_before.insert(resource);
    m_held.emplace_back(resource);
  }
}

ResourceCheckpoint::~ResourceCheckpoint() = default;

void ResourceCheckpoint::dropNewMaterials() {
  // Collected first: entries must not be removed during an iteration.
  std::vector<SmartReference<Resource>> added;
  {
    SmartReference<ResourceCacheIterator> iterator;
    while (Resource* resource = nextResource(iterator))
      if (resource->typeCode() == RESOURCE_MATERIAL && !m_before.count(resource)) added.emplace_back(resource);
  }
  // The vector still holds its references here, so no collected material is destroyed before the
  // loop has finished.
  for (const SmartReference<Resource>& resource : added) releaseResource(resource.get());
}

}  // namespace orvo
