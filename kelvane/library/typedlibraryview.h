// TypedLibraryView: the library grid whose items carry the owner's integer value.
#pragma once

#include "library/libraryview.h"

namespace orvo {

class TypedLibraryView : public LibraryView {
 public:
  TypedLibraryView() = default;
};

}  // namespace orvo
