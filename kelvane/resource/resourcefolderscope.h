// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ResourceFolderScope: sets the resource folder for the life of a scope and puts the previous
// one back when the scope ends, on every path out (early returns, failures). Readers and
// writers of files that hold relative texture paths open one around their parse or write, so
// that the paths are resolved against, or written relative to, the file's own folder.
//
// Main thread only, like the resource folder itself.
#pragma once

#include <string>

#include "core/path.h"

namespace orvo {

class ResourceFolderScope {
 public:
  explicit ResourceFolderScope(const std::string& p_folder) : m_previous(getResourceFolder()) {
    setResourceFolder(p_folder.c_str());
  }
  ~ResourceFolderScope() { setResourceFolder(m_previous.c_str()); }
  ResourceFolderScope(const ResourceFolderScope&) = delete;
  ResourceFolderScope& operator=(const ResourceFolderScope&) = delete;

 private:
  std::string m_previous;
};

}  // namespace orvo
