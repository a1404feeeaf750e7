// The application's driving of the undo histories of the open scene.
//
// STAND-IN for the application object (Editor) until the shell lands: it owns the three
// histories the editor keeps (the main History in stream mode 1 with 200 steps, the camera
// HistoryExtra in mode 2 with 200 steps per camera, the view-state HistoryExtra in mode 3 with
// the latest state only) and drives them as the editor does:
//   sceneOpened  after a scene is opened or made: histories cleared, "Initial State" pushed,
//                the per-object histories reset
//   commitEdit   after an edit: main push, then both per-object histories recorded
//   stepHistory  undo (-1), redo (+1) or a jump: the scene read back from the main history in
//                stream mode 1 (file path kept), the per-object histories re-applied, then the
//                verification pass when "undoVerificationCheck" is on
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "scene/history.h"
#include "scene/historyextra.h"

namespace orvo {

class Scene;

class EditorHistory {
 public:
  explicit EditorHistory(Scene& r_scene);
  EditorHistory(const EditorHistory&) = delete;
  EditorHistory& operator=(const EditorHistory&) = delete;

  void sceneOpened();
  struct Commit {
    bool main = false;
    bool camera = false;
    bool view = false;
  };
  Commit commitEdit();
  // +1 only when a newer step exists, -1 only from index 1 on, other deltas always. False when
  // nothing was read back.
  bool stepHistory(int32_t p_delta);
  // Reads the current main step back (the step of 0 after restoreDetachedBranch).
  bool readCurrentStep() { return readBack(0); }

  SmartReference<History> main;
  SmartReference<HistoryExtra> camera;
  SmartReference<HistoryExtra> view;

 private:
  bool readBack(int32_t p_delta);
  Scene& m_scene;
};

}  // namespace orvo
