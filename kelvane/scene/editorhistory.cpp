/*
 * Keeps three undo histories in step with one scene: snapshots of the whole scene, and per-object
 * lists for cameras and for the outline view. An edit goes in through commitEdit, which pushes the
 * scene and then records both lists. Undo and redo come back through stepHistory and readBack,
 * which read the scene from a snapshot first and only then apply the per-object states to the
 * objects it holds.
 */
#include "scene/editorhistory.h"

#include <memory>

#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "core/preferences.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"

namespace orvo {

namespace {

// Depth first, parents before children; code 0 takes each object, and a null root adds nothing.
void collect(SceneObject* p_object, uint32_t p_code, std::vector<SceneObject*>& r_objects) {
  if (!p_object) return;
  if (p_code == 0 || p_object->getTypeCode() == p_code) r_objects.push_back(p_object);
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) collect(child.get(), p_code, r_objects);
}

}  // namespace

EditorHistory::EditorHistory(Scene& r_scene)
    : main(new History(STREAM_UNDO_SNAPSHOT, 200)),
      camera(new HistoryExtra(STREAM_CAMERA_STATE, 200)),
      view(new HistoryExtra(STREAM_OUTLINE_STATE, 0)),
      m_scene(r_scene) {
  // The viewports' own cameras join both lists once the viewport exists.
  camera->itemSource = [this]() {
    std::vector<SceneObject*> objects;
    collect(m_scene.getRoot(), fourCC("CAMO"), objects);
    return objects;
  };
  view->itemSource = [this]() {
    std::vector<SceneObject*> objects;
    collect(m_scene.getRoot(), 0, objects);
    return objects;
  };
}

void EditorHistory::sceneOpened() {
  setHistoryVerification(preferences().undoVerificationCheck);
  main->clear();
  // The name has to be pending when the push runs, and is cleared after it so that it does not
  // label the first edit.
  setPendingActionName("Initial State");
  main->push([this](Serializer& p_serializer) { m_scene.write(p_serializer); });
  setPendingActionName("");
  camera->reset();
  view->reset();
}

EditorHistory::Commit EditorHistory::commitEdit() {
  Commit commit;
  commit.main = main->push([this](Serializer& p_serializer) { m_scene.write(p_serializer); });
  commit.camera = camera->record();
  commit.view = view->record();
  // Every commit attempt ends the pending action name; an unchanged push keeps it (the push
  // leaves it untouched when nothing was recorded).
  if (commit.main) setPendingActionName("");
  return commit;
}

bool EditorHistory::readBack(int32_t p_delta) {
  discardEvents();
  // Opens the locker only when no caller has done so; one opened further out stays open for that
  // caller.
  const bool gather = !StasisLocker::isActive();
  if (gather) StasisLocker::open();
  // Lets objects such as external models store their imported animations before the read replaces
  // them. The queue was emptied first, so older events are not handled here.
  postEvent(SmartReference<Event>(new EventStasisGather()));
  while (SmartReference<Event> event = takeEvent()) m_scene.handleEvent(*event);
  std::unique_ptr<HistoryReadStream> stream(main->openReadStream(p_delta));
  bool read = false;
  if (stream) {
    const std::string path = m_scene.filePath;
    Serializer serializer(stream.get(), STREAM_UNDO_SNAPSHOT);
    read = m_scene.read(serializer, nullptr) == 1;
    m_scene.filePath = path;
  }
  if (gather) StasisLocker::close();
  camera->step(0);
  view->step(0);
  return read;
}

bool EditorHistory::stepHistory(int32_t p_delta) {
  if (p_delta == 1 && !main->canRedo()) return false;
  if (p_delta == -1 && main->currentIndex() < 1) return false;
  const bool read = readBack(p_delta);
  if (isHistoryVerificationOn()) {
    // A correct undo or redo reads back exactly the step: pushing again records nothing.
    setHistoryVerificationPass(true);
    main->push([this](Serializer& p_serializer) { m_scene.write(p_serializer); });
    setHistoryVerificationPass(false);
  }
  return read;
}

}  // namespace orvo
