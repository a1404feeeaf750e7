// A download of the asset library or the missing-file locator as the bars show it: whether it
// runs, and how many of its units arrived out of how many.
// The asset library fills the list: each payload download it queues adds a record, its poll
// copies the progress in, and the finished download empties its slot (tools and tests may add
// records of their own). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class LibraryDownload : public SmartReferenceObject {
 public:
  bool active = false;
  uint64_t received = 0;
  uint64_t total = 0;
};

// The library's download slots; an empty slot is a finished or cancelled download.
std::vector<SmartReference<LibraryDownload>>& libraryDownloads();
// The number of non-empty slots.
uint32_t libraryDownloadCount();

}  // namespace orvo
