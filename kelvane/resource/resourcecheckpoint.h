// ResourceCheckpoint: the resource cache's entries at one moment, so that an operation that
// fails half-way (an import, a paste) can drop the materials it registered meanwhile and leave
// the cache, and with it the scene's saved material list, as it was.
//
// Main thread only.
#pragma once

#include <unordered_set>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class Resource;

class ResourceCheckpoint {
 public:
  // Notes every cached resource.
  ResourceCheckpoint();
  ~ResourceCheckpoint();
  ResourceCheckpoint(const ResourceCheckpoint&) = delete;
  ResourceCheckpoint& operator=(const ResourceCheckpoint&) = delete;
  // Removes the materials registered since the checkpoint; resources of other kinds (shader
  // programs, textures the cache shares) stay.
  void dropNewMaterials();

 private:
  std::unordered_set<const Resource*> m_before;
  // Held while the checkpoint lives, so that no new resource can take a noted one's address.
  std::vector<SmartReference<Resource>> m_held;
};

}  // namespace orvo
