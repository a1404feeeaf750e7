/*
 * Holds the one slot list, built on first use, and counts its filled slots afresh at each call.
 */
#include "gui/librarydownloads.h"

namespace orvo {

std::vector<SmartReference<LibraryDownload>>& libraryDownloads() {
  static std::vector<SmartReference<LibraryDownload>> s_downloads;
  return s_downloads;
}

uint32_t libraryDownloadCount() {
  uint32_t count = 0;
  for (const SmartReference<LibraryDownload>& slot : libraryDownloads())
    if (slot) ++count;
  return count;
}

}  // namespace orvo
