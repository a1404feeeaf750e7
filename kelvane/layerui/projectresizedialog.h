// The dialog that asks for a new texture-project resolution: a width and height editor with a
// locked aspect ratio, each side at most 8192, and the buttons Cancel and Resize (Enter and
// Escape do the same). Registered under "projectResize" by its creator and destroyed when it
// closes. Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "core/smartreference.h"
#include "gui/autowindow.h"

namespace orvo {

class Button;
class LayerProject;
class SizeEditor;

class ProjectResizeDialog : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PRSZ");
  static constexpr uint32_t kLargestSide = 8192;

  explicit ProjectResizeDialog(LayerProject* p_project);
  ~ProjectResizeDialog() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Runs the creator's action, the queued project updates, commits the step, flushes the GPU
  // work and closes; the busy cursor shows meanwhile.
  void resize();
  // Closes the frame holding the dialog and forgets its name; nothing changes.
  void requestClose();
  // Whether the project is gone from the scene: the dialog holds its last reference.
  bool projectGone() const;
  // Escape closes, Enter resizes.
  bool onKeyDown(const Input& p_input) override;

  Function<void()> resizeCallback;
  uint32_t newWidth = 0;
  uint32_t newHeight = 0;
  // Counted, so that a project deleted while the dialog is open (its object removed) is never
  // reached through a freed pointer: Resize then closes without a change.
  SmartReference<LayerProject> project;
  SizeEditor* sizeEditor = nullptr;
  Button* cancelButton = nullptr;
  Button* resizeButton = nullptr;
  bool closed = false;

 private:
  // A typed side above what the lock allows is brought down to it.
  void clampTypedSide();

  uint32_t lastWidth = 0, lastHeight = 0;  // the last size within the limits
};

// The dialog for the project, its action applying the new size to the project's map options,
// registered as "projectResize" and shown in a frame of its own (replacing an open one).
ProjectResizeDialog* openProjectResizeDialog(LayerProject* p_project);

}  // namespace orvo
