// CurveWindow: the "Curve Editor" floating window in which a camera's colour curves are shaped:
// a Channel list choosing which of the four spline editors (red, green, blue, and the master
// curve applied to all three) is shown, "Clear", and a Presets drop-down that saves and loads
// the four curves as ".qxcurve" files and offers the files of "data/post/curve" (read once,
// when the window is made). The window does not own the curves: the camera panel binds it to a
// curve set and installs onChange, which rebuilds the camera's lookup; closing the window's
// frame unbinds it. A curve file is the four spline texts (red, green, blue, master), each
// followed by a line feed.
#pragma once

#include <string>

#include "core/function.h"
#include "core/smartreference.h"
#include "core/spline.h"
#include "gui/autowindow.h"

namespace orvo {

class Button;
class ListBox;
class SplineEditor;

// Reads the four curves from a curve file's text; a channel the text holds no spline for is
// the identity line. The splines are repaired as the spline text reader repairs them. Text
// holding no spline at all, or a spline of fewer than two points, changes no curve and gives
// false, with r_why (when given) saying why ("it holds no curve", "its Green curve has fewer
// than two points").
bool readCurveText(const std::string& p_text, Spline* const r_curves[4], std::string* r_why = nullptr);
std::string curveText(const Spline* const p_curves[4]);
// The file forms; false (logged "cannot read curve file PATH" / "cannot write curve file
// PATH") when the file cannot be read or written, or holds no curve ("cannot read curve file
// PATH: it holds no curve", or "...: its Red curve has fewer than two points"; the curves are
// left as they were). A failed write leaves the old
// file whole.
bool readCurveFile(const char* p_path, Spline* const r_curves[4]);
bool writeCurveFile(const char* p_path, const Spline* const p_curves[4]);

class CurveWindow : public AutoWindow {
 public:
  static constexpr const char* kPresetFolder = "data/post/curve";

  CurveWindow();
  ~CurveWindow() override;

  // The frame holding the window closed: unbinds and drops onChange and bindingSource.
  void onDetach() override;
  // Once a frame: asks bindingSource for the curves to edit and rebinds when they moved.
  void animateSelf() override;

  // Binds the four splines (null pointers unbind); the master editor draws the other three
  // behind its own curve.
  void bind(Spline* p_red, Spline* p_green, Spline* p_blue, Spline* p_master);
  bool isBound() const { return bound; }
  // Editor i (red, green, blue, master) is shown exactly when it is the Channel list's choice.
  void showChannel();
  void notifyChanged();
  // Every bound curve becomes the identity line; then onChange.
  void clear();
  // The presets list's action: loads the preset file of the row picked when bound; the list's
  // selection is cleared in every case.
  void loadPreset();
  void loadFromFile();
  void saveToFile();

  SplineEditor* editor(int p_index) const { return editors[p_index & 3]; }
  ListBox* channelList() const { return channels; }
  ListBox* presets() const { return presetsList; }
  Button* clearButton() const { return clearControl; }
  // The preset names as listed (file names without folder and extension).
  const std::vector<std::string>& presetNames() const { return m_presetNames; }

  Function<void()> onChange;
  // While set, asked once a frame for the four curves the window edits now (red, green, blue,
  // master into r_curves): an undo rebuilds the scene's objects, and the curves bound before it
  // belong to an object the scene no longer holds, so edits of them would reach nothing. False
  // (the object is gone) unbinds the window and drops onChange and this source.
  Function<bool(Spline**)> bindingSource;

 private:
  void loadCurves(const char* p_path);

  bool bound = false;
  Spline* red = nullptr;
  Spline* green = nullptr;
  Spline* blue = nullptr;
  Spline* master = nullptr;
  SplineEditor* editors[4] = {};  // red, green, blue, master
  ListBox* channels = nullptr;
  ListBox* presetsList = nullptr;
  Button* clearControl = nullptr;
  std::vector<std::string> m_presetNames;
  std::vector<std::string> m_presetPaths;  // the listed file of each preset, as m_presetNames
  int m_firstPresetRow = 3;                // the Presets menu's row of the first preset
};

// The run's one curve window (made by the editor at start-up), or null.
CurveWindow* getCurveWindow();
void setCurveWindow(CurveWindow* p_window);

}  // namespace orvo
