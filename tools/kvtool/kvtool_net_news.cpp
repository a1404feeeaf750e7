// kvtool net news [--pref NAME=VALUE]... [--seconds S] [--click]: the news and update check of
// the program's start-up, on the editor with the headless desktop. "--pref updateHost=H[:P]"
// points the check at another host for this run (it is no key of the preferences file); other
// names set preferences in memory. Polls at 60 Hz until the check ends (at most S seconds,
// default 30), then prints
//   image=PATH|none link=URL|none update=N shown=0|1
//   newsVersion=N
//   shell TARGET | shell none      (with --click: the picture clicked, what the shell was asked to open)
//   check=ended|timeout
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/editor.h"
#include "app/updatewindow.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "core/preferences.h"
#include "gui/desktop.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "kvtool.h"
#include "kvtool_editordesktop.h"
#include "kvtool_gpusession.h"
#include "kvtool_net.h"
#include "net/printmessage.h"
#include "net/updatecheck.h"

namespace kvtool_net {

namespace {

// The device, the headless desktop, the GUI and the editor; torn down in the reverse order.
class NewsSession {
 public:
  explicit NewsSession(const kvtool::Args& p_args) : m_gpu(p_args) {
    if (!m_gpu.isOpen()) return;
    orvo::setDesktop(&m_desktop);
    if (!orvo::initGUI(1.0f) && !orvo::GUIDraw::isInitialized()) return;
    m_editor = new orvo::Editor();
  }
  ~NewsSession() { kvtool::closeEditorOnDesktop(m_editor); }
  NewsSession(const NewsSession&) = delete;
  NewsSession& operator=(const NewsSession&) = delete;

  orvo::Editor* editor() const { return m_editor; }
  platform::HeadlessDesktop& desktop() { return m_desktop; }

  void pass() {
    orvo::tickGUIClock(-1.0f);
    orvo::UIFrame::updateFrames();
    m_editor->update();
    m_editor->dispatchEvents();
  }

 private:
  kvtool::GpuSession m_gpu;
  platform::HeadlessDesktop m_desktop;
  orvo::Editor* m_editor = nullptr;
};

}  // namespace

int runNews(const kvtool::Args& p_args) {
  std::string host = dovrel::kUpdateHost;
  double seconds = 30;
  bool click = false;
  orvo::loadPreferences(orvo::preferences());
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& name = p_args[i];
    if (name == "--click") {
      click = true;
      continue;
    }
    if (name == "--validate") continue;
    if (i + 1 >= p_args.size()) return kvtool::fail("net news: " + name + " needs a value");
    const std::string& value = p_args[++i];
    if (name == "--seconds") {
      if (!kvtool::parseDouble(value, seconds) || seconds < 0) return kvtool::fail("net news: bad time '" + value + "'");
    } else if (name == "--pref") {
      size_t equals = value.find('=');
      if (equals != std::string::npos && value.substr(0, equals) == "updateHost") {
        host = value.substr(equals + 1);
      } else if (equals == std::string::npos || !orvo::preferences().setValue(value.substr(0, equals), value.substr(equals + 1))) {
        return kvtool::fail("net news: bad preference '" + value + "'");
      }
    } else {
      return kvtool::fail("net news: unknown option '" + name + "'");
    }
  }

  NewsSession session(p_args);
  if (!session.editor()) return kvtool::fail("net news: no usable Vulkan device or GUI");
  // The layer's messages as the program logs them: warnings (on standard error here).
  dovrel::messageHandler = [](const char* p_text) { orvo::logWarning("%s", p_text); };
  orvo::Editor& editor = *session.editor();
  editor.startNewsCheck(host);
  orvo::UpdateWindow* window = editor.newsWindow.get();
  if (!window) return kvtool::fail("net news: no news window");

  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (window->checkPending() && std::chrono::steady_clock::now() < end) {
    session.pass();
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
  }
  const bool ended = !window->checkPending();
  const dovrel::UpdateResult& result = window->getResult();
  const bool shown = window->wasShown() && editor.isWindowShown(window);
  std::printf("image=%s link=%s update=%d shown=%d\n", result.imagePath.empty() ? "none" : result.imagePath.c_str(),
              result.newsLink.empty() ? "none" : result.newsLink.c_str(), result.updateVersion, shown ? 1 : 0);
  std::printf("newsVersion=%d\n", dovrel::readNewsVersion());
  if (click) {
    if (shown) window->onPictureClicked();
    std::vector<std::string> opened = session.desktop().takeShellOpened();
    std::printf("shell %s\n", opened.empty() ? "none" : opened.back().c_str());
  }
  std::printf("check=%s\n", ended ? "ended" : "timeout");
  dovrel::messageHandler = nullptr;
  return 0;
}

}  // namespace kvtool_net
