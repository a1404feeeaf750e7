// Undo and redo in the editor: when the current scene becomes a step of the history (at the
// end of an interaction, never while dragging), and reading a stored step back into the scene.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/editor.h"
#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpaintwindow.h"
#include "bake/bakersceneobject.h"
#include "app/autosavetimer.h"
#include "editor/materialpalette.h"
#include "editor/materialwindow.h"
#include "app/exporterwindow.h"
#include "app/scenewindow.h"
#include "app/scripthost.h"
#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "editor/animatedpropertyeditor.h"
#include "gui/input.h"
#include "gui/uiframe.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layerui/textureprojectpanel.h"
#include "paint/layerpainter.h"
#include "resource/resourcefolderscope.h"
#include "resource/texturereference.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/fourcc.h"
#include "scene/history.h"
#include "scene/historyextra.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"
#include "scene/vptool.h"
#include "scenepanel/bakerpanel.h"
#include "viewport/viewportscene.h"
#include "viewport/vptoolfactory.h"
#include "viewport/vptooltransform.h"

namespace orvo {

namespace {

constexpr int kWaitCursor = 9;

void collect(SceneObject* p_object, uint32_t p_code, std::vector<SceneObject*>& r_objects) {
  if (!p_object) return;
  if (p_code == 0 || p_object->getTypeCode() == p_code) r_objects.push_back(p_object);
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) collect(child.get(), p_code, r_objects);
}

// Wall-clock seconds from a millisecond clock.
double nowSeconds() {
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return double(ms * 1000) / 1000000.0;
}

}  // namespace

bool Editor::recordScene() {
  if (!history || !scene) return false;
  Scene* current = scene.get();
  if (history->stepCount() == 0) m_historyFolder = getResourceFolder();
  // Paths relative to the resource folder (textures) are written relative to the history's own
  // folder, as every other step of it is, whatever folder the scene has been saved into since.
  ResourceFolderScope folder(m_historyFolder);
  return history->push([current](Serializer& p_serializer) { current->write(p_serializer); });
}

bool Editor::foldSceneIntoCurrentStep() {
  if (!history || !scene) return false;
  Scene* current = scene.get();
  ResourceFolderScope folder(m_historyFolder);
  const bool changed =
      history->amendCurrentStep([current](Serializer& p_serializer) { current->write(p_serializer); });
  refreshWindowTitle();
  return changed;
}

void Editor::createHistories() {
  history = new History(STREAM_UNDO_SNAPSHOT, 200);
  cameraHistory = new HistoryExtra(STREAM_CAMERA_STATE, 200);
  objectHistory = new HistoryExtra(STREAM_OUTLINE_STATE, 0);
  // The viewports' own cameras join both lists with the viewport.
  cameraHistory->itemSource = [this]() {
    std::vector<SceneObject*> objects;
    if (scene) collect(scene->getRoot(), fourCC("CAMO"), objects);
    // The standard views' cameras live in the viewports' camera scene: a move of the
    // Perspective or Top view is a camera step as a move of a scene camera is.
    for (CameraSceneObject* camera : ViewportScene::listViewCameras()) objects.push_back(camera);
    return objects;
  };
  objectHistory->itemSource = [this]() {
    std::vector<SceneObject*> objects;
    if (scene) collect(scene->getRoot(), 0, objects);
    return objects;
  };
  setHistoryVerification(preferences().undoVerificationCheck);
}

bool Editor::isSceneDirty() const {
  // Without a step to compare (no history yet) the commits since the last save count.
  if (!history || history->stepCount() == 0) return changeCount > 0;
  if (!history->isCurrentStepSaved()) return true;
  // Camera transforms and outline flags have histories of their own; only the scene's objects
  // count (the viewports' cameras are not in the file).
  std::vector<SceneObject*> objects;
  if (scene) collect(scene->getRoot(), 0, objects);
  return (cameraHistory && !cameraHistory->atSavedSteps(objects)) ||
         (objectHistory && !objectHistory->atSavedSteps(objects));
}

void Editor::markSceneSaved() {
  if (history) history->markCurrentStepSaved();
  if (cameraHistory) cameraHistory->markSaved();
  if (objectHistory) objectHistory->markSaved();
  refreshWindowTitle();
}

HistoryCommit Editor::commitHistory(bool p_force, bool p_keepStamp) {
  HistoryCommit result;
  if (!scene || !history) return result;
  // 1. Nothing is recorded while the timeline plays; the first pass after it stops commits.
  if (scene->timeline.playing) {
    historyCommitPending = true;
    return result;
  }
  // 2.
  const bool recorded = recordScene();
  const bool cameraChanged = cameraHistory && cameraHistory->record();
  const bool objectsChanged = objectHistory && objectHistory->record();
  result = HistoryCommit{recorded, cameraChanged, objectsChanged};
  // 3.
  if (recorded || cameraChanged || objectsChanged) {
    ++changeCount;
    if ((!p_force || recorded) && !p_keepStamp && scene->generation <= lastSeenSceneStamp) {
      ++scene->generation;
      msSinceSceneChange = 0.0f;
    }
    // Plugins' "onSceneChanged".
    if (ScriptHost* host = scriptHost()) host->sceneChanged();
    // Every texture project of the scene checks its channels against the recorded state, not
    // only the one being edited: a mesh moved or re-linked, or a layer a plugin set, reaches the
    // textures of the projects that are not current as well.
    if (recorded) {
      requestUpdateAllProjects(*scene);
      processLayerProjectUpdates();
    }
  }
  // 4-5. Every name set for this interaction goes with the attempt, also the default and camera
  //      names of an edit that changed nothing: left pending, one would name the next step.
  lastSeenSceneStamp = scene->generation;
  takePendingActionName();
  takeCameraActionName();
  refreshWindowTitle();
  return result;
}

void Editor::commitPluginChanges() {
  if (!scene || !history) return;
  // Until it is recorded the scene reads as unchanged (no mark in the title, no autosave, no
  // question when quitting), and the user's next edit would take it into its own step. A drag, a
  // key held or a wheel gesture is an interaction under way, which may have named its step
  // already: its end records both.
  for (UIFrame* frame : UIFrame::getOpenFrames()) {
    const Input& input = frame->getInput();
    if (input.wheelIdleTimer >= 0.0) return;
    for (int32_t i = 0; i < Input::kButtonCount; ++i)
      if (input.mouse.buttons[i].down) return;
    for (int32_t k = 1; k < Input::kKeyCount; ++k)
      if (input.key(k).down) return;
  }
  setCallbackActionNameIfNone("Python Action");
  commitHistory(false, false);
}

void Editor::afterInput(const Input& p_input) {
  bool anyDown = false;
  for (int32_t i = 0; i < Input::kButtonCount; ++i) anyDown = anyDown || p_input.mouse.buttons[i].down;
  const bool moved = p_input.mouse.dx != 0 || p_input.mouse.dy != 0;
  // An ended wheel gesture is the input layer's request for a commit.
  if (p_input.wheelGestureEnded) commitRequested = true;
  afterInput(anyDown, p_input.mouse.buttons[0].down != 0, moved, p_input.releasedSeen);
}

void Editor::afterInput(bool p_anyButtonDown, bool p_leftDown, bool p_moved, bool p_released) {
  if (!scene) return;
  // 1-3. Dragging advances the change stamp so that views re-render; the stamp mode of the
  //      focused control is 1 here (no control asks otherwise yet).
  const bool dragging = p_anyButtonDown && p_moved;
  const bool playing = scene->timeline.playing;
  if (dragging || playing) ++scene->generation;
  // 4.
  const bool keepStamp = false;
  // 5.
  if (playing) return;
  // 6.
  if (commitRequested) {
    commitRequested = false;
    commitHistory(true, keepStamp);
    return;
  }
  // 7. Also when playback stopped by itself at a range end.
  if (takeDeferredHistoryCommit() || historyCommitPending) {
    historyCommitPending = false;
    commitHistory(false, keepStamp);
    return;
  }
  // 8. A release ends an interaction unless a button is still held.
  if (p_released) {
    if (history && history->stepCount() > 0) {
      if (p_leftDown) return;
      if (!p_anyButtonDown) commitHistory(false, keepStamp);
    } else {
      commitHistory(false, keepStamp);
    }
  }
  // 9.
  if (!p_anyButtonDown) lastSeenSceneStamp = scene->generation;
}

bool Editor::readHistoryStep(int32_t p_delta) {
  std::unique_ptr<HistoryReadStream> stream(history->openReadStream(p_delta));
  if (!stream) return false;
  const std::string path = scene->filePath;
  const uint64_t contents = scene->contents;
  Serializer serializer(stream.get(), STREAM_UNDO_SNAPSHOT);
  // The Baker Map Editor shows maps of a destination that the step reads anew (the old object
  // empties it when it goes): it loads the restored maps afterwards, so that its strokes land
  // in them.
  const BakerPaintWindow* mapEditor = getBakerPaintWindow();
  const bool mapsShown = mapEditor && isBakerPaintWindowVisible() && !mapEditor->entries.empty();
  const uint64_t mapOwner = mapsShown ? mapEditor->objectId : 0;
  const int mapKind = mapsShown ? mapEditor->mapKind : -1;
  // The Map Settings window likewise shows a map of a baker that the step reads anew.
  uint64_t settingsOwner = 0;
  std::string settingsMap;
  if (!shownMapSettings(settingsOwner, settingsMap)) settingsOwner = 0;
  // A texture's options are changed in place on the one texture of its file: the step's
  // references carry them back.
  int8_t result = 0;
  {
    TextureSettingsRestore restore;
    // The step's relative paths are relative to the folder it was written against.
    ResourceFolderScope folder(m_historyFolder);
    result = scene->read(serializer, nullptr);
  }
  // The step is a state of the same scene, whose objects keep their uids.
  scene->contents = contents;
  // A failed read leaves the scene as the reader left it (the index has moved regardless).
  if (result == 0) return false;
  scene->filePath = path;
  // A texture project's export folder is relative to the scene file, which may have been saved
  // into another folder since the step was recorded: it is named from the file's folder now.
  forEachSceneProject(*scene, nullptr, [&](LayerProject& r_project) {
    if (r_project.exportFolderFromStep.empty()) return;
    std::string folder = r_project.exportFolderFromStep;
    r_project.exportFolderFromStep.clear();
    if (path.empty()) return;
    folder = pathMakeRelative(folder.c_str(), pathFolder(path.c_str()).c_str());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string old = r_project.exportPath;
    r_project.exportPath = folder;
    const auto* object = dynamic_cast<const PainterSceneObject*>(r_project.owner);
    if (object && textureProjectPanel(*object) && exportSettingsEditCopy().outputPath == old)
      exportSettingsEditCopy().outputPath = folder;
  });
  if (mapOwner && mapKind >= 0) {
    SceneObject* owner = scene->findObjectById(mapOwner);
    if (owner && owner->getTypeCode() == fourCC("BKDO"))
      static_cast<BakerDestinationSceneObject*>(owner)->openMapEditor(mapKind);
  }
  if (settingsOwner) {
    SceneObject* owner = scene->findObjectById(settingsOwner);
    if (owner && owner->getTypeCode() == fourCC("BAKO")) reopenMapSettings(*static_cast<BakerSceneObject*>(owner), settingsMap);
  }
  notifySceneChanged(false);
  return true;
}

void Editor::finishPaintWork() {
  if (!scene || !history) return;
  if (LayerPainter::state().strokeInProgress) LayerPainter::onRelease();
  if (const SmartReference<VPTool> tool = scene->toolSlot.currentTool(); tool && tool->finishGesture())
    commitHistory(true, false);
}

bool Editor::stepHistory(int32_t p_delta) { return revertHistory(p_delta, false); }

bool Editor::stepHistoryTo(int32_t p_index) { return revertHistory(p_index, true); }

bool Editor::revertHistory(int32_t p_value, bool p_toIndex) {
  // A sampling run ends with undo and redo: its client's colour would be out of step.
  colorSampler.stopIfActive();
  if (!scene || !history) return false;
  int32_t p_delta = p_toIndex ? p_value - history->currentIndex() : p_value;
  // Painting work still pending is finished and recorded first: the undo takes it back whole,
  // a redo finds the branch it cut off gone, and the rest of the drag paints nothing into the
  // state read back.
  finishPaintWork();
  // An action not recorded yet becomes its step first, so that this undo takes it back instead
  // of stepping over it to the step before: one that named its step (a plugin's callback, whose
  // changes no interaction commits), and a value a control took whose interaction has not ended
  // (Return still held when Ctrl+Z goes down), with or without an undo label. Only an undo does
  // this: what a revert itself leaves different (selections put back) must not become a step
  // that cuts off the redo. Changes made while the timeline plays wait for the commit below.
  if (p_delta < 0 && !scene->timeline.playing && (!nextActionName().empty() || controlEditPending()))
    commitHistory(false, false);
  // The steps recorded above moved the current index: a chosen step is found from there (a row
  // chosen while a stroke was under way went one step short of it).
  const auto aimAtIndex = [this, p_toIndex, p_value, &p_delta] {
    if (p_toIndex) p_delta = std::min(p_value, std::max(history->stepCount() - 1, 0)) - history->currentIndex();
  };
  aimAtIndex();
  if (p_toIndex && p_delta == 0) return false;
  const auto available = [this, &p_delta] {
    if (p_delta == 1 && !history->canRedo()) return false;
    if (p_delta == -1 && history->currentIndex() < 1) return false;
    return true;
  };
  // 1. Undo at the oldest step and redo at the newest do nothing at all.
  if (!available()) return false;
  // 2-5.
  discardEvents();
  if (scene->timeline.playing) {
    scene->timeline.setPlaying(false);
    // Changes made while playing wait for playback to stop before they become a step: they
    // become it now, as unfinished paint work does, so that this undo takes them back instead
    // of dropping them with the step before.
    historyCommitPending = false;
    commitHistory(false, false);
    aimAtIndex();
  }
  // 6.
  const bool timing = preferences().undoVerificationCheck;
  if (timing) {
    m_t0 = nowSeconds();
    m_undoTimingActive = true;
    if (p_delta < 0) m_undoTimingLabel = history->currentStepName();
  }
  bool read = false;
  {
    // 7.
    CursorScope wait(kWaitCursor);
    // 8. Objects put aside what must survive the revert.
    const bool gather = !StasisLocker::isActive();
    if (gather) StasisLocker::open();
    EventStasisGather event;
    scene->handleEvent(event);
    // 9. The tool current now is the one the next update selects: a switch asked for before the
    //    revert does not happen after it.
    const SmartReference<VPTool> active = scene->toolSlot.currentTool();
    setPendingToolType(active ? active->getTypeCode() : 0u);
    // 11-14.
    if (available()) {
      // The selection survives the revert by uid, in its order.
      SceneWindow* sceneWindow = dynamic_cast<SceneWindow*>(findWindow("scene"));
      if (sceneWindow) sceneWindow->rememberSelection();
      // Without a scene window the project picked in the Layers window's selector is current
      // with its object unselected: it stays current across the revert by its object's uid.
      const LayerProject* picked = sceneWindow ? nullptr : currentProject();
      const uint64_t pickedUid = picked && picked->owner ? picked->ownerObjectId : 0;
      // The palette's selected material survives by name; the palette is cleared meanwhile.
      auto* materials = dynamic_cast<MaterialWindow*>(findWindow("material"));
      if (materials) {
        materials->rememberSelection();
        materials->getPalette()->clearSelection();
      }
      // The keyframe window's curves, selected keys and rows survive the revert.
      auto* keyframes = dynamic_cast<AnimatedPropertyEditor*>(findWindow("animprops"));
      if (keyframes) keyframes->saveCurveStates();
      // A camera's placement is kept by the camera history, its parent by the scene's: a revert
      // that gives a camera another parent (a reparent or the deletion of its group undone or
      // redone) would otherwise leave its local placement as it was and move it in the world.
      struct CameraPlace {
        uint64_t parent;
        matrix world;
      };
      std::map<uint64_t, CameraPlace> cameraPlaces;
      std::vector<SceneObject*> cameras;
      collect(scene->getRoot(), fourCC("CAMO"), cameras);
      for (SceneObject* camera : cameras)
        if (SceneObject* parent = camera->getParent())
          cameraPlaces[camera->uid] = CameraPlace{parent->uid, camera->getWorldTransform()};
      // The units and scale the cameras' placements are in: a revert across a unit or scale
      // change gives the scene back its old lengths, but not the cameras, whose placements the
      // camera history keeps.
      const DocumentSceneObject* document = scene->document;
      const bool keptUnits = document != nullptr;
      const int32_t keptSceneUnits = document ? document->sceneUnits : 0;
      const int32_t keptImportUnits = document ? document->importUnits : 0;
      const float keptScale = document ? document->scale : 1.0f;
      read = readHistoryStep(p_delta);
      if (sceneWindow) sceneWindow->restoreSelection();
      if (pickedUid && !currentProject())
        if (auto* painter = dynamic_cast<PainterSceneObject*>(scene->findObjectById(pickedUid)))
          if (painter->project()) setCurrentProject(painter->project());
      if (materials) materials->restoreSelection();
      if (cameraHistory) cameraHistory->step(0);
      if (read) {
        cameras.clear();
        collect(scene->getRoot(), fourCC("CAMO"), cameras);
        for (SceneObject* camera : cameras) {
          const auto place = cameraPlaces.find(camera->uid);
          SceneObject* parent = camera->getParent();
          if (place == cameraPlaces.end() || !parent || parent->uid == place->second.parent) continue;
          // It stays where it was, and its camera history's current step says so: a camera
          // undo or redo from here steps from the placement it has.
          camera->setWorldTransform(place->second.world);
          if (cameraHistory) cameraHistory->amendCurrent(camera);
        }
        // They, and the views' own cameras, follow the units read back as they followed the
        // change, so that every view goes on showing what it showed.
        const float factor = keptUnits && scene->document
                                 ? scene->document->unitScaleFrom(keptSceneUnits, keptImportUnits, keptScale)
                                 : 1.0f;
        if (factor != 1.0f && std::isfinite(factor) && factor > 0.0f) {
          for (SceneObject* camera : cameras) {
            static_cast<CameraSceneObject*>(camera)->scaleNavigation(factor);
            if (cameraHistory) cameraHistory->amendCurrent(camera);
          }
          DocumentSceneObject::scaleViewCameras(factor, false);
        }
      }
      if (objectHistory) objectHistory->step(0);
      scene->animateToCurrentFrame();
      if (keyframes) keyframes->restoreCurveStates();
    }
    // 15.
    if (gather) StasisLocker::close();
  }
  // 16. Onto the saved step or away from it: the title says whether the scene now differs
  //     from its file, and the autosave sees a change.
  ++scene->generation;
  if (read) ++historyStepCount;
  refreshWindowTitle();
  // Windows that keep a working copy of scene settings read them again.
  if (read)
    if (auto* exporter = dynamic_cast<ExporterWindow*>(findWindow("exporterwindow"))) exporter->onHistoryRevert();
  // 17. A correct revert reads back exactly the step: recording again finds nothing.
  if (isHistoryVerificationOn() && read) {
    setHistoryVerificationPass(true);
    if (!recordScene()) m_deferredVerificationPending = true;
    setHistoryVerificationPass(false);
    if (p_delta >= 0) m_undoTimingLabel = history->currentStepName();
  }
  // 18.
  if (m_undoTimingActive) {
    m_t1 = nowSeconds();
    logInfo("History revert took %.0f ms", float((m_t1 - m_t0) * 1000.0));
    update();
  }
  return read;
}

bool Editor::stepCameraHistory(int32_t p_delta) {
  discardEvents();
  if (!cameraHistory || !cameraHistory->step(p_delta)) return false;
  // A camera moved with the transform tool and stepped back or forward: the tool's numeric
  // fields start again from where it stands now, as after a scene undo (which rebuilds the
  // tools). Left showing the drag, a value typed then would land off by what was undone.
  if (scene)
    if (auto* tool = dynamic_cast<VPToolTransform*>(scene->toolSlot.currentTool().get())) tool->restartEdit();
  return true;
}

void Editor::finishUndoTiming() {
  if (!m_undoTimingActive) return;
  const double t3 = nowSeconds();
  logInfo("First Draw  Time:  %.2f ms", float((t3 - m_t2) * 1000.0));
  logInfo("Total Undo  Time:  %.2f ms", float((t3 - m_t0) * 1000.0));
  m_undoTimingActive = false;
}

void Editor::resetHistory() {
  if (!history) return;
  history->clear();
  // Meshes that a displacement material deforms turn dynamic once the scene is up; they do so
  // before the first step is taken, or undoing back to it would find them static and record that
  // change as a new step at the next release, dropping every step that could be redone.
  if (scene) makeDisplacedMeshesDynamic(*scene);
  setPendingActionName("Initial State");
  recordScene();
  setPendingActionName("");
  if (cameraHistory) cameraHistory->reset();
  if (objectHistory) objectHistory->reset();
  changeCount = 0;
  historyStepCount = 0;
  // The autosave counts the new scene's changes from 0 too, as after a save: the count the
  // previous scene's last autosave left would otherwise pass for the new scene's as soon as it
  // reached that many changes, and they would never be autosaved.
  if (autosaveTimer) autosaveTimer->reschedule(true);
  if (scene) lastSeenSceneStamp = scene->generation;
  // The fresh histories hold the state the scene was loaded or created in.
  markSceneSaved();
}

}  // namespace orvo
