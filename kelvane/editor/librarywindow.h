// LibraryWindow: a browser window of the asset library, registered as "library" or "library"
// followed by a number.
//
// STAND-IN until the asset library lands: the window keeps the browsing state a workspace gives
// it (item size, open and active folders, filters, search tags) and gives it back when the
// workspace is captured; it shows nothing. The library browser replaces it and fills and applies
// the same record from its own controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/framelayout.h"
#include "gui/window.h"

namespace orvo {

class LibraryWindow : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("LIBW");

  // Titled "Library".
  LibraryWindow();
  ~LibraryWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // The record with the window's registered name as id.
  void captureState(LibraryState& r_state) const;
  void applyState(const LibraryState& p_state);

  // Files dropped on the window from the desktop: handed to the installed handler (the
  // application opens its Import Assets window with them). False when nothing took them.
  bool dropFiles(const std::vector<std::string>& p_paths);
  using FileDropHandler = std::function<bool(LibraryWindow&, const std::vector<std::string>&)>;
  static void setFileDropHandler(FileDropHandler p_handler);

 private:
  LibraryState m_state;
};

}  // namespace orvo
