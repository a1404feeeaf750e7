// The payloads of assets dragged from the asset library: one asset (its path in the library and
// its name) or several (one such entry per asset, in the order they were selected).
#pragma once

#include <string>
#include <vector>

#include "gui/control.h"

namespace orvo {

class DragPayloadLibrary : public DragPayload {
 public:
  // The library's kinds of asset that controls tell apart.
  static constexpr int32_t kAssetTexture = 4;

  int32_t assetKind = 0;
  std::string path;
  std::string name;
};

class DragPayloadLibraryMulti : public DragPayload {
 public:
  struct Entry {
    std::string path;
    std::string name;
    int32_t assetKind = 0;
  };
  std::vector<Entry> entries;
};

}  // namespace orvo
