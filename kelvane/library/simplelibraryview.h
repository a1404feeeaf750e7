// SimpleLibraryView: the library grid the brush editor shows its thumbnails in.
#pragma once

#include "library/typedlibraryview.h"

namespace orvo {

class SimpleLibraryView : public TypedLibraryView {
 public:
  SimpleLibraryView() = default;
  // A new item with only the label and image set, appended; the owner fills in the rest.
  LibraryViewItem& addItem(const std::string& p_label, SmartReference<TextureResource> p_image) {
    return appendItem(p_label, std::move(p_image));
  }
};

}  // namespace orvo
