/*
 * Builds the device, scratch folder, desktop, GUI and editor in turn, and tears them down with the
 * editor first and the folder last. The constructor returns at the first step that fails, leaving
 * editor null; teardown checks m_hasDevice, m_desktop and folder to see how far it got.
 */
#include "wholeeditor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/eventqueue.h"
#include "cpr/render.h"
#include "gui/desktop.h"
#include "gui/fontsheets.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "resource/resource.h"

namespace orvo {

WholeEditor::WholeEditor(const char* p_prefix) {
  if (!platform::createGraphicsDevice(platform::VulkanDeviceOptions(), m_device)) return;
  m_hasDevice = true;
  std::string pattern = std::string("/tmp/") + p_prefix + "XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot make " << pattern;
    return;
  }
  folder = pattern;
  const char* data = std::getenv("XDG_DATA_HOME");
  // Tells an unset variable from an empty one, so the destructor can unset it again.
  m_hadData = data != nullptr;
  m_savedData = data ? data : "";
  ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  m_desktop = std::make_unique<platform::HeadlessDesktop>();
  setDesktop(m_desktop.get());
  if (!initGUI(1.0f) && !GUIDraw::isInitialized()) {
    ADD_FAILURE() << "the GUI did not start";
    return;
  }
  editor = new Editor();
  editor->createWindows(2);
}

void WholeEditor::closeEditor() {
  // A null m_desktop makes a second call, such as the destructor's after a test's own, do nothing.
  if (!m_desktop) return;
  discardEvents();
  delete editor;
  editor = nullptr;
  resetGUIRouting();
  UIFrame::destroyAllFrames();
  WindowRegistry::clearWindows();
  setDesktop(nullptr);
  GUIDraw::shutdown();
  m_desktop.reset();
}

WholeEditor::~WholeEditor() {
  if (!m_hasDevice) return;
  closeEditor();
  discardEvents();
  clearFontSheetCache();
  releaseAllResources();
  cpr::Render::finish(0);
  platform::destroyGraphicsDevice(m_device);
  if (folder.empty()) return;
  if (m_hadData)
    ::setenv("XDG_DATA_HOME", m_savedData.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  // The error_code overload reports failure without throwing, which would end the program from a
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

}  // namespace orvo
