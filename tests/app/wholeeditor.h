// A whole editor for one test: the machine's Vulkan device, the headless desktop, the GUI and an
// editor with its windows, in a scratch folder that XDG_DATA_HOME points into while it lives
// (saves and opens record recent files there, not in the user's list). Everything goes, in
// order, when it goes.
#pragma once

#include <memory>
#include <string>

#include "app/editor.h"
#include "headlessdesktop/headlessdesktop.h"
#include "vulkandevice/vulkandevice.h"

namespace orvo {

class WholeEditor {
 public:
  // The scratch folder is /tmp/<p_prefix>XXXXXX.
  explicit WholeEditor(const char* p_prefix);
  ~WholeEditor();
  WholeEditor(const WholeEditor&) = delete;
  WholeEditor& operator=(const WholeEditor&) = delete;

  // False without a Vulkan device (the test skips); a GUI or folder that cannot be made is a
  // failure of the test.
  bool ready() const { return editor != nullptr; }
  // Deletes the editor and its windows ahead of the rest (the destructor does it otherwise).
  void closeEditor();

  Editor* editor = nullptr;
  std::string folder;

 private:
  platform::VulkanDevice m_device;
  bool m_hasDevice = false;
  std::unique_ptr<platform::HeadlessDesktop> m_desktop;
  bool m_hadData = false;
  std::string m_savedData;
};

}  // namespace orvo
