#include "editor/curvewindow.h"

#include <cerrno>
#include <cstring>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/safefilewriter.h"
#include "core/stringparse.h"
#include "core/textreader.h"
#include "gui/button.h"
#include "gui/listbox.h"
#include "gui/shell.h"
#include "gui/splineeditor.h"

namespace orvo {

namespace {

CurveWindow* s_curveWindow = nullptr;

// The largest curve file read: far beyond any hand-made curve, small enough to hold at once.
constexpr int64_t kMaxCurveFileSize = int64_t(256) << 20;

const float kEditorColors[4][4] = {
    {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 1.0f, 1.0f}, {0.7f, 0.7f, 0.7f, 1.0f}};

// The square the four editors share, each covering all of it.
class CurveArea : public Control {
 public:
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override {
    r_width = r_height = 256.0f;
    r_stretchX = r_stretchY = false;
  }
  void setQuad(const GUIQuad& p_quad) override {
    Control::setQuad(p_quad);
    const float width = p_quad.right() - p_quad.left(), height = p_quad.top() - p_quad.bottom();
    for (const SmartReference<Control>& child : getChildren()) child->setQuad(GUIQuad::rect(0, 0, width, height));
  }
};

FileTypeSet curveFileTypes() { return FileTypeSet(uint8_t(FILE_TYPE_QXCURVE)); }

}  // namespace

bool readCurveText(const std::string& p_text, Spline* const r_curves[4], std::string* r_why) {
  static const char* const kChannels[4] = {"Red", "Green", "Blue", "RGB"};
  StringParse in(p_text);
  Spline read[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    // A failed point ends its spline; the next one reads on from the following token.
    if (in.fail() && !in.eof()) in.clear();
    if (readSplineText(in, read[i])) any = true;
    else read[i].resetToIdentity();
  }
  // Text without a single spline (another kind of file, or one cut off before its first
  // curve) leaves the curves as they were.
  if (!any) {
    if (r_why) *r_why = "it holds no curve";
    return false;
  }
  // A curve of fewer than two points is no curve the editor can shape (it adds no point to
  // one) and renders as a flat line: such a file changes no curve either.
  for (int i = 0; i < 4; ++i)
    if (read[i].points.size() < 2) {
      if (r_why) *r_why = std::string("its ") + kChannels[i] + " curve has fewer than two points";
      return false;
    }
  for (int i = 0; i < 4; ++i)
    if (r_curves[i]) *r_curves[i] = read[i];
  return true;
}

std::string curveText(const Spline* const p_curves[4]) {
  StringParse out;
  for (int i = 0; i < 4; ++i) {
    Spline identity;
    identity.resetToIdentity();
    writeSplineText(out, p_curves[i] ? *p_curves[i] : identity);
    out << '\n';
  }
  return out.str();
}

bool readCurveFile(const char* p_path, Spline* const r_curves[4]) {
  FileStream file;
  std::string text;
  bool ok = p_path && file.open(p_path, FILE_MODE_READ) && file.size() <= kMaxCurveFileSize;
  if (ok) {
    text.resize(size_t(file.size()));
    ok = file.read(text.data(), int64_t(text.size())) == int64_t(text.size());
    dropByteOrderMark(text);
  }
  if (!ok) {
    logError("cannot read curve file %s", p_path ? p_path : "");
    return false;
  }
  std::string why;
  if (!readCurveText(text, r_curves, &why)) {
    logError("cannot read curve file %s: %s", p_path, why.c_str());
    return false;
  }
  return true;
}

bool writeCurveFile(const char* p_path, const Spline* const p_curves[4]) {
  const std::string text = curveText(p_curves);
  SafeFileWriter writer;
  const bool ok = p_path && writer.open(p_path) && writer.write(text.data(), int64_t(text.size())) == int64_t(text.size()) &&
                  writer.commit();
  if (!ok) {
    writer.discard();
    logError("cannot write curve file %s", p_path ? p_path : "");
  }
  return ok;
}

CurveWindow* getCurveWindow() { return s_curveWindow; }
void setCurveWindow(CurveWindow* p_window) { s_curveWindow = p_window; }

CurveWindow::CurveWindow() : AutoWindow("Curve Editor") {
  minWidth = preferredWidth = 268.0f;
  minHeight = preferredHeight = 314.0f;
  clearDockingFlags();

  // 1. The channel choice; "RGB" is chosen before the action is installed.
  channels = addNew<ListBox>("Channel");
  for (const char* label : {"Red", "Green", "Blue", "RGB"}) channels->addLabel(label);
  channels->setTooltip("scene_camera_curves_channel", false);
  channels->selectIndex(3, false);
  channels->onChange = [this](Control*) { showChannel(); };
  add(SmartReference<Control>());

  // 2. The four editors over one square.
  SmartReference<Control> area(new CurveArea());
  for (int i = 0; i < 4; ++i) {
    SmartReference<SplineEditor> editor(new SplineEditor());
    editor->setColor(kEditorColors[i][0], kEditorColors[i][1], kEditorColors[i][2], kEditorColors[i][3]);
    editor->changeCallback = [this]() { notifyChanged(); };
    editor->setHidden(i != 3);
    editors[i] = editor.get();
    area->addChild(SmartReference<Control>(editor.get()));
  }
  add(area);
  add(SmartReference<Control>());

  // 3. Presets, then Clear at the right.
  presetsList = addNew<ListBox>("Presets");
  presetsList->setFixedWidth(70.0f);
  presetsList->setMenuButtonStyle();
  presetsList->setArrowStyle(1);
  presetsList->setTooltip("scene_camera_curves_presets", false);
  presetsList->addItem("Save...", [this](Control*) { saveToFile(); });
  presetsList->addItem("Load...", [this](Control*) { loadFromFile(); });
  if (SmartReference<Menu> menu = presetsList->menu()) menu->addSeparator();
  m_firstPresetRow = presetsList->menu() ? int(presetsList->menu()->itemCount()) : 3;
  std::vector<std::string> entries;
  if (listFolder(kPresetFolder, curveFileTypes(), entries)) {
    for (const std::string& entry : entries) {
      // A folder named like a curve file holds no curves to load.
      if (folderExists(entry.c_str())) continue;
      std::string name = entry.substr(entry.find_last_of('/') == std::string::npos ? 0 : entry.find_last_of('/') + 1);
      const size_t dot = name.find_last_of('.');
      if (dot != std::string::npos) name.resize(dot);
      if (name.empty()) continue;
      m_presetNames.push_back(name);
      m_presetPaths.push_back(entry);
      presetsList->addLabel(name.c_str());
    }
  }
  presetsList->onChange = [this](Control*) { loadPreset(); };
  addStretchSpace();
  clearControl = addNew<Button>("Clear");
  clearControl->setCompact(true);
  clearControl->setTooltip("scene_camera_curves_clear", false);
  clearControl->clickCallback = [this](Button*) { clear(); };

  layout();
  resizeToFit();
}

CurveWindow::~CurveWindow() {
  if (s_curveWindow == this) s_curveWindow = nullptr;
}

void CurveWindow::onDetach() {
  bind(nullptr, nullptr, nullptr, nullptr);
  onChange = nullptr;
  bindingSource = nullptr;
}

void CurveWindow::animateSelf() {
  AutoWindow::animateSelf();
  if (!bound || !bindingSource) return;
  Spline* now[4] = {};
  if (!bindingSource(now)) {
    onDetach();
    return;
  }
  if (now[0] != red || now[1] != green || now[2] != blue || now[3] != master) bind(now[0], now[1], now[2], now[3]);
}

void CurveWindow::bind(Spline* p_red, Spline* p_green, Spline* p_blue, Spline* p_master) {
  red = p_red;
  green = p_green;
  blue = p_blue;
  master = p_master;
  bound = red && green && blue && master;
  Spline* const splines[4] = {red, green, blue, master};
  for (int i = 0; i < 4; ++i) editors[i]->setSpline(splines[i]);
  SplineEditor& top = *editors[3];
  top.backgroundSplines.clear();
  top.backgroundColors.clear();
  for (int i = 0; i < 3; ++i) {
    if (!splines[i]) continue;
    top.backgroundSplines.push_back(splines[i]);
    const float* color = editors[i]->getColor();
    top.backgroundColors.push_back({color[0] * 0.25f, color[1] * 0.25f, color[2] * 0.25f, color[3] * 0.25f});
  }
}

void CurveWindow::showChannel() {
  const int chosen = channels->selectedIndex();
  for (int i = 0; i < 4; ++i) editors[i]->setHidden(i != chosen);
}

void CurveWindow::notifyChanged() {
  // The History window names the step by the undo label the binding gave this window.
  recordUndoLabel();
  if (onChange) onChange();
}

void CurveWindow::clear() {
  for (SplineEditor* editor : editors) {
    Spline* spline = editor->getSpline();
    if (!spline) continue;
    spline->points.clear();
    spline->points.push_back({0.0f, 0.0f, 0.0f});
    spline->points.push_back({1.0f, 1.0f, 0.0f});
    spline->computeDerivatives();
  }
  notifyChanged();
}

void CurveWindow::loadCurves(const char* p_path) {
  Spline* const curves[4] = {red, green, blue, master};
  if (readCurveFile(p_path, curves)) notifyChanged();
}

void CurveWindow::loadPreset() {
  // The row picked names its file as listed: the listing takes the extension in any case
  // ("Cool.QXCURVE"), so the label with ".qxcurve" put back may name no file, and a preset may
  // share its label with another one or with Save... and Load....
  const int row = presetsList->selectedIndex() - m_firstPresetRow;
  if (bound && row >= 0 && size_t(row) < m_presetPaths.size()) loadCurves(m_presetPaths[size_t(row)].c_str());
  presetsList->clearSelection();
}

void CurveWindow::loadFromFile() {
  if (bound) {
    std::vector<std::string> paths;
    if (showOpenFileDialog(curveFileTypes(), false, paths) && !paths.empty()) loadCurves(paths[0].c_str());
  }
  presetsList->clearSelection();
}

void CurveWindow::saveToFile() {
  if (bound) {
    std::string path;
    if (showSaveFileDialog(path, curveFileTypes(), nullptr, nullptr) && !path.empty()) {
      const Spline* const curves[4] = {red, green, blue, master};
      writeCurveFile(path.c_str(), curves);
    }
  }
  presetsList->clearSelection();
}

}  // namespace orvo
