// AnimatedPropertyEditor: the "Keyframes" window (registered "animprops"). On the left the
// property explorer in a scroll box; on the right, in one frameless container, the toolbar
// (step, linear, spline and spline-break modes for the selected keys, add key, delete keys,
// delete all keys of the selected items, and the overlapped, show-values and auto-fit
// switches), the curve editor, a time slider under it, a vertical value-zoom slider beside it
// and a reset-view button. The explorer's selection decides the curves; undo and redo keep the
// curves, their selected keys and the explorer's rows (saveCurveStates / restoreCurveStates).
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/autowindow.h"

namespace orvo {

class AutoContainer;
class Button;
class PropertyCurveEditor;
class PropertyExplorerControl;
class Scene;
class ScrollBox;
class Slider;

class AnimatedPropertyEditor : public AutoWindow {
 public:
  explicit AnimatedPropertyEditor(std::function<Scene*()> p_sceneSource);
  ~AnimatedPropertyEditor() override;

  void setQuad(const GUIQuad& p_quad) override;
  void setHidden(bool p_hidden) override;
  void animateSelf() override;

  Scene* scene() const { return sceneSource ? sceneSource() : nullptr; }
  void refreshCurves();
  void refreshInterpolationButtons();
  bool deleteAllKeyframes();
  void syncTimeSlider();
  // The undo pair: the curves and explorer rows saved before a history step is read, and
  // applied again to the rebuilt scene after it.
  void saveCurveStates();
  void restoreCurveStates();
  // The explorer rebuilt when the scene's selection, the selected material or the shown
  // properties changed since the last look (what the outline and the palette report).
  void syncWithScene(bool p_force);

  PropertyCurveEditor* getCurveEditor() const { return curveEditor; }
  PropertyExplorerControl* getExplorer() const { return propertyExplorer; }
  // Controls by name: editor explorer linear spline step break add delete deleteall overlap
  // values autofit time valuezoom reset.
  Control* control(const std::string& p_name) const;
  // The value-zoom slider's change action for a slider value.
  void setValueZoomFromSlider(float p_value);
  // The time slider's change action for a value in seconds.
  void setTimeFromSlider(float p_seconds);

  bool autofit = true;
  float maxValueZoom = 5.0f;

 private:
  std::function<Scene*()> sceneSource;
  AutoContainer* toolbarContainer = nullptr;
  Button *autofitButton = nullptr, *showOverlappedButton = nullptr, *showValuesButton = nullptr,
         *addKeyButton = nullptr, *deleteKeyButton = nullptr, *deleteAllButton = nullptr, *linearButton = nullptr,
         *splineButton = nullptr, *splineBreakButton = nullptr, *stepButton = nullptr, *resetViewButton = nullptr;
  Slider *timeSlider = nullptr, *valueZoomSlider = nullptr;
  PropertyCurveEditor* curveEditor = nullptr;
  PropertyExplorerControl* propertyExplorer = nullptr;
  ScrollBox* explorerScroll = nullptr;
  SmartReference<TextureResource> stackedImage, overlappedImage;
  std::vector<SmartReference<Control>> owned;
  // What the explorer was last built from.
  std::vector<uint64_t> m_shownSelection;
  const void* m_shownMaterial = nullptr;
  bool m_built = false;
  bool m_syncingTime = false;
};

}  // namespace orvo
