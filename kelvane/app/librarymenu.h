// LibraryMenu: the menu of a library window's search-suggestion pop-up. While it has the
// keyboard focus the user keeps typing into the search bar through it: typed characters go to
// onTextInput, Backspace (no modifier) to onBackspace and Return (no modifier) to onReturn.
// Menu navigation by keys is not offered.
#pragma once

#include <functional>

#include "gui/menu.h"

namespace orvo {

class LibraryMenu : public Menu {
 public:
  LibraryMenu();
  ~LibraryMenu() override;

  bool onKeyDown(const Input& p_input) override;
  void onTextInput(const char* p_text) override;

  std::function<void(const char*)> onText;
  std::function<void()> onBackspace;
  std::function<void()> onReturn;
};

}  // namespace orvo
