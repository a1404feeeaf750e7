#include "headlessdesktop/headlessdesktop.h"

#include <algorithm>
#include <cmath>

#include "core/filetype.h"
#include "gui/control.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragstate.h"
#include "gui/guiclock.h"
#include "headlessdesktop/headlessframe.h"

namespace platform {

HeadlessDesktop::HeadlessDesktop() { m_monitors.push_back(orvo::MonitorInfo()); }

HeadlessDesktop::~HeadlessDesktop() {
  if (orvo::getDesktop() == this) orvo::setDesktop(nullptr);
}

orvo::UIFrame* HeadlessDesktop::createFrame(const orvo::FrameDesc& p_desc) {
  HeadlessFrame* frame = new HeadlessFrame(this, p_desc);
  m_stacking.push_back(frame);
  raise(frame);
  return frame;
}

void HeadlessDesktop::getCursorPos(int32_t& r_x, int32_t& r_y) {
  r_x = m_cursorX;
  r_y = m_cursorY;
}

void HeadlessDesktop::setCursorPos(int32_t p_x, int32_t p_y) {
  // The window system reports the jump as a mouse move.
  m_cursorX = p_x;
  m_cursorY = p_y;
  queueMouseMove(p_x, p_y);
}

orvo::MonitorInfo HeadlessDesktop::monitor(uint32_t p_index) const {
  return p_index < m_monitors.size() ? m_monitors[p_index] : m_monitors.front();
}

uint32_t HeadlessDesktop::monitorAt(int32_t p_x, int32_t p_y) const { return orvo::nearestMonitor(m_monitors, p_x, p_y); }

void HeadlessDesktop::addMonitor(const orvo::MonitorInfo& p_monitor) {
  if (m_defaultMonitor) m_monitors.clear();
  m_defaultMonitor = false;
  m_monitors.push_back(p_monitor);
}

void HeadlessDesktop::queueMouseMove(int32_t p_x, int32_t p_y) { m_queue.push_back({Event::MOVE, p_x, p_y, {}, nullptr}); }
void HeadlessDesktop::queueButton(int p_button, bool p_down) {
  m_queue.push_back({Event::BUTTON, p_button, p_down ? 1 : 0, {}, nullptr});
}
void HeadlessDesktop::queueKey(int32_t p_key, bool p_down) { m_queue.push_back({Event::KEY, p_key, p_down ? 1 : 0, {}, nullptr}); }
void HeadlessDesktop::queueText(const std::string& p_utf8) { m_queue.push_back({Event::TEXT, 0, 0, p_utf8, nullptr}); }
void HeadlessDesktop::queueWheel(int32_t p_units) { m_queue.push_back({Event::WHEEL, p_units, 0, {}, nullptr}); }
void HeadlessDesktop::queueFocus(orvo::UIFrame* p_frame) { m_queue.push_back({Event::FOCUS, 0, 0, {}, p_frame}); }

void HeadlessDesktop::openWithShell(const std::string& p_path) { m_shellOpened.push_back(p_path); }

std::vector<std::string> HeadlessDesktop::takeShellOpened() {
  std::vector<std::string> opened;
  opened.swap(m_shellOpened);
  return opened;
}

bool HeadlessDesktop::showOpenFileDialog(const orvo::FileTypeSet& p_types, bool, std::vector<std::string>& r_paths) {
  ++m_dialogCount;
  m_dialogTypes.clear();
  for (uint8_t i = 0; i < p_types.count; ++i) m_dialogTypes.push_back(orvo::getFileType(p_types.rows[i]).mainExtension);
  r_paths.clear();
  if (m_dialogAnswers.empty()) return false;
  const std::string answer = m_dialogAnswers.front();
  m_dialogAnswers.erase(m_dialogAnswers.begin());
  if (answer.empty()) return false;
  r_paths.push_back(answer);
  return true;
}

bool HeadlessDesktop::showSaveFileDialog(const orvo::FileTypeSet& p_types, const char*, const char*,
                                         std::string& r_path) {
  std::vector<std::string> paths;
  if (!showOpenFileDialog(p_types, false, paths)) return false;
  r_path = paths[0];
  return true;
}

bool HeadlessDesktop::showFolderDialog(const char*, const char*, std::string& r_folder) {
  ++m_dialogCount;
  if (m_dialogAnswers.empty()) return false;
  std::string answer = m_dialogAnswers.front();
  m_dialogAnswers.erase(m_dialogAnswers.begin());
  if (answer.empty()) return false;
  if (answer.back() != '/') answer += '/';
  r_folder = answer;
  return true;
}

void HeadlessDesktop::queueFileDrop(int32_t p_x, int32_t p_y, const std::vector<std::string>& p_files) {
  Event e{Event::DROP, p_x, p_y, {}, nullptr};
  e.files = p_files;
  m_queue.push_back(std::move(e));
}

void HeadlessDesktop::dropFiles(int32_t p_x, int32_t p_y, const std::vector<std::string>& p_files) {
  if (orvo::UIFrame::getModalFrame() || p_files.empty()) return;
  HeadlessFrame* target = frameAt(p_x, p_y);
  if (!target) return;
  orvo::SmartReference<orvo::DragPayloadFiles> payload(new orvo::DragPayloadFiles);
  payload->files = p_files;
  // The drop runs on the drag state's payload; a drag inside the GUI under way keeps its own.
  orvo::SmartReference<orvo::DragPayload> inside = orvo::getDragPayload();
  orvo::setDragPayload(orvo::SmartReference<orvo::DragPayload>(payload.get()));
  int32_t lx = 0, ly = 0;
  orvo::UIFrame::screenToFrameTopLeft(target, p_x, p_y, lx, ly);
  target->dropOn(target, lx, ly);
  orvo::setDragPayload(inside);
}

HeadlessFrame* HeadlessDesktop::frameAt(int32_t p_x, int32_t p_y) const {
  for (auto it = m_stacking.rbegin(); it != m_stacking.rend(); ++it) {
    HeadlessFrame* f = *it;
    if (!f->isHidden() && !f->isMinimized() && !f->passesPointerThrough() && f->containsPoint(p_x, p_y)) return f;
  }
  return nullptr;
}

HeadlessFrame* HeadlessDesktop::mouseTarget() const {
  if (m_explicitCapture) return m_explicitCapture;
  if (m_implicitCapture) return m_implicitCapture;
  return frameAt(m_cursorX, m_cursorY);
}

void HeadlessDesktop::raise(HeadlessFrame* p_frame) {
  auto it = std::find(m_stacking.begin(), m_stacking.end(), p_frame);
  if (it == m_stacking.end()) return;
  m_stacking.erase(it);
  // Keep-on-top frames stay above every other one.
  auto at = m_stacking.end();
  if (!p_frame->isKeepOnTop())
    at = std::find_if(m_stacking.begin(), m_stacking.end(), [](HeadlessFrame* f) { return f->isKeepOnTop(); });
  m_stacking.insert(at, p_frame);
}

void HeadlessDesktop::activate(HeadlessFrame* p_frame) {
  // Floating frames stay above the main frame when it gets the focus; the main frame comes in
  // front only when the GUI says so (a press on it), as UIFrame's own order keeps it.
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  if (p_frame != main || orvo::UIFrame::isMainFrameInFront()) raise(p_frame);
  if (m_active == p_frame) return;
  if (p_frame) {
    std::erase(m_activations, p_frame);
    m_activations.push_back(p_frame);
  }
  // The frame losing the focus forgets its held keys and buttons and the mouse capture.
  if (m_active) {
    m_active->frameInput().releaseAll();
    if (m_explicitCapture == m_active) m_explicitCapture = nullptr;
    if (m_implicitCapture == m_active) m_implicitCapture = nullptr;
  }
  m_active = p_frame;
  if (p_frame) p_frame->setFocusGained(true);
  handOverModifiers(p_frame);
}

void HeadlessDesktop::handOverModifiers(HeadlessFrame* p_frame) {
  // The keyboard state is the desktop's: a frame gaining the focus learns the modifiers held on
  // the keyboard, as the window system reconciles them on focus-in, so that a press which
  // moves the focus carries them.
  if (!p_frame) return;
  for (int32_t key : {orvo::Input::KEY_SHIFT, orvo::Input::KEY_CTRL, orvo::Input::KEY_ALT, orvo::Input::KEY_CMD})
    if (m_keysHeld[key]) p_frame->frameInput().queueKey(key, true);
}

void HeadlessDesktop::releaseMouse(HeadlessFrame* p_frame) {
  if (m_explicitCapture == p_frame) m_explicitCapture = nullptr;
}

void HeadlessDesktop::forget(HeadlessFrame* p_frame) {
  m_stacking.erase(std::remove(m_stacking.begin(), m_stacking.end(), p_frame), m_stacking.end());
  std::erase(m_activations, p_frame);
  if (m_implicitCapture == p_frame) m_implicitCapture = nullptr;
  if (m_explicitCapture == p_frame) m_explicitCapture = nullptr;
  if (m_edgeResize == p_frame) m_edgeResize = nullptr;
  if (m_active != p_frame) return;
  // The focus goes back to the frame active before (a closed pop-up gives it back to the frame
  // it was opened from), else to the main frame, so that keys keep reaching a frame. The
  // stacking stays as it is: a frame opened meanwhile is not covered.
  m_active = nullptr;
  HeadlessFrame* next = nullptr;
  for (auto it = m_activations.rbegin(); it != m_activations.rend() && !next; ++it)
    if (!(*it)->isHidden() && !(*it)->isMinimized()) next = *it;
  if (!next) {
    auto* main = static_cast<HeadlessFrame*>(orvo::UIFrame::getMainFrame());
    if (main && main != p_frame && std::find(m_stacking.begin(), m_stacking.end(), main) != m_stacking.end()) next = main;
  }
  m_active = next;
  handOverModifiers(next);
}

void HeadlessDesktop::releasePressCapture() {
  if (!m_implicitCapture || m_edgeResize) return;
  for (orvo::KeyState& button : m_implicitCapture->frameInput().mouse.buttons) button.down = 0;
  m_implicitCapture = nullptr;
}

void HeadlessDesktop::windowMoved(HeadlessFrame* p_frame) {
  if (p_frame && p_frame == mouseTarget()) moveTo(p_frame);
}

void HeadlessDesktop::moveTo(HeadlessFrame* p_frame) {
  if (!p_frame) return;
  int32_t x = 0, y = 0;
  guiPosition(p_frame, x, y);
  p_frame->frameInput().queueMove(x, y);
}

void HeadlessDesktop::guiPosition(HeadlessFrame* p_frame, int32_t& r_x, int32_t& r_y) const {
  const float s = p_frame->getDpiScale();
  r_x = static_cast<int32_t>(static_cast<float>(m_cursorX - p_frame->getWindowX()) / s);
  // Pixel row py from the top holds GUI row H - 1 - py, as in a real window.
  r_y = static_cast<int32_t>(static_cast<float>(p_frame->pixelHeight() - 1 - (m_cursorY - p_frame->getWindowY())) / s);
}

void HeadlessDesktop::apply(const Event& p_event) {
  switch (p_event.kind) {
    case Event::MOVE:
      m_cursorX = p_event.a;
      m_cursorY = p_event.b;
      if (m_edgeResize) {
        m_edgeResize->updateEdgeResize();
        break;
      }
      moveTo(mouseTarget());
      break;
    case Event::BUTTON: {
      if (p_event.a < 0 || p_event.a >= orvo::Input::kButtonCount) break;
      m_buttonsHeld[p_event.a] = p_event.b != 0;
      HeadlessFrame* target = mouseTarget();
      if (!target) break;
      // The window system takes a left press on a frame's border for an edge resize; the
      // frame's input does not see it, nor the moves and the release that follow.
      if (p_event.a == orvo::Control::LEFT && !p_event.b && m_edgeResize) {
        m_edgeResize->endEdgeResize();
        m_edgeResize = nullptr;
        m_implicitCapture = nullptr;
        break;
      }
      const int32_t edges = p_event.b && p_event.a == orvo::Control::LEFT ? target->resizeEdgesAt(m_cursorX, m_cursorY) : 0;
      if (edges != 0) {
        activate(target);
        target->beginEdgeResize(edges);
        m_edgeResize = target;
        m_implicitCapture = target;
        break;
      }
      if (p_event.b) {
        orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
        if (target == main && (p_event.a == orvo::Control::RIGHT || orvo::UIFrame::topFrame() != main))
          orvo::UIFrame::setMainFrameInFront(true);
        // The frame takes the focus before it gets the press, so that the modifiers handed over
        // with the focus come with the press.
        activate(target);
        raise(target);
        m_implicitCapture = target;
      } else {
        bool anyDown = false;
        for (bool held : m_buttonsHeld) anyDown = anyDown || held;
        if (!anyDown) m_implicitCapture = nullptr;
      }
      int32_t x = 0, y = 0;
      guiPosition(target, x, y);
      // Through the input's queue, as a window system's presses come: two clicks within one pass
      // are two clicks.
      target->frameInput().queueButton(p_event.a, p_event.b != 0, x, y);
      break;
    }
    case Event::KEY:
      if (p_event.a >= 0 && p_event.a < orvo::Input::kKeyCount) m_keysHeld[p_event.a] = p_event.b != 0;
      if (m_active) m_active->frameInput().queueKey(p_event.a, p_event.b != 0);
      break;
    case Event::TEXT:
      if (m_active) m_active->frameInput().queueText(p_event.text.c_str());
      break;
    case Event::WHEEL:
      if (HeadlessFrame* target = mouseTarget()) target->frameInput().queueWheel(p_event.a);
      break;
    case Event::DROP:
      dropFiles(p_event.a, p_event.b, p_event.files);
      break;
    case Event::FOCUS: {
      auto it = std::find(m_stacking.begin(), m_stacking.end(), p_event.frame);
      if (it != m_stacking.end()) activate(*it);
      break;
    }
  }
}

void HeadlessDesktop::pumpMessages() {
  const std::vector<orvo::UIFrame*> open = orvo::UIFrame::getOpenFrames();
  for (orvo::UIFrame* f : open) {
    f->getInput().beginFrame();
    if (m_penSet) f->getInput().pen.sample = m_pen;
    if (f->hasFocusGained()) f->activate();
    f->setFocusGained(false);
    f->setRepaintRequested(false);
  }
  // A frame opened in the last pass (a menu shown by a press) joins the open frames only in this
  // pass's update; its input takes this pass's events all the same, so that the move right
  // after the press reaches it.
  const std::vector<orvo::UIFrame*> pending = orvo::UIFrame::getPendingFrames();
  for (orvo::UIFrame* f : pending) {
    f->getInput().beginFrame();
    if (m_penSet) f->getInput().pen.sample = m_pen;
  }
  std::vector<Event> queue;
  queue.swap(m_queue);
  for (const Event& e : queue) apply(e);
  // Headless runs draw nothing each pass: an edge resize takes effect here instead of in the
  // frame's draw step.
  for (orvo::UIFrame* f : orvo::UIFrame::getOpenFrames()) f->applyPendingResize();
  const double step = orvo::guiFrameTime();
  std::vector<orvo::UIFrame*> ending = orvo::UIFrame::getOpenFrames();
  ending.insert(ending.end(), pending.begin(), pending.end());
  for (orvo::UIFrame* f : ending) {
    orvo::Input& in = f->getInput();
    in.mouse.outside = !f->containsCursor();
    in.endFrame(step);
  }
  if (orvo::isCursorLocked()) {
    int32_t lx = 0, ly = 0;
    orvo::getCursorLockPoint(lx, ly);
    const int32_t dx = m_cursorX - lx, dy = m_cursorY - ly;
    if (dx != 0 || dy != 0) {
      orvo::UIFrame::applyLockedCursorMotion(dx, dy);
      m_cursorX = lx;
      m_cursorY = ly;
    }
  }
}

void HeadlessDesktop::setScreenImage(int32_t p_width, int32_t p_height, std::vector<uint8_t> p_rgb) {
  const bool whole = p_width > 0 && p_height > 0 && p_rgb.size() == size_t(p_width) * size_t(p_height) * 3;
  m_screenWidth = whole ? p_width : 0;
  m_screenHeight = whole ? p_height : 0;
  m_screen = whole ? std::move(p_rgb) : std::vector<uint8_t>();
}

bool HeadlessDesktop::getScreenshot(std::vector<uint8_t>& r_pixels, uint32_t& r_width, uint32_t& r_height,
                                    uint32_t p_monitor) {
  if (m_screen.empty()) return Desktop::getScreenshot(r_pixels, r_width, r_height, p_monitor);
  if (p_monitor >= m_monitors.size()) {
    r_width = r_height = 0;
    r_pixels.clear();
    return true;
  }
  const orvo::MonitorInfo& area = m_monitors[p_monitor];
  const uint32_t width = uint32_t(std::max(area.width, 0)), height = uint32_t(std::max(area.height, 0));
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  r_pixels.assign(stride * height, 0);
  for (uint32_t row = 0; row < height; ++row) {
    const int64_t sy = int64_t(area.y) + row;  // screen row, from the top
    if (sy < 0 || sy >= m_screenHeight) continue;
    uint8_t* out = r_pixels.data() + stride * (height - 1 - row);
    for (uint32_t column = 0; column < width; ++column) {
      const int64_t sx = int64_t(area.x) + column;
      if (sx < 0 || sx >= m_screenWidth) continue;
      const uint8_t* in = m_screen.data() + (size_t(sy) * size_t(m_screenWidth) + size_t(sx)) * 3;
      out[column * 3 + 0] = in[2];
      out[column * 3 + 1] = in[1];
      out[column * 3 + 2] = in[0];
    }
  }
  r_width = width;
  r_height = height;
  return true;
}

}  // namespace platform
