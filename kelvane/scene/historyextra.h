// HistoryExtra: one History per scene object for a sub-state the main scene history leaves out
// (camera transforms in stream mode 2, outline collapse flags in mode 3), written through
// SceneObject::writeSubState and read back through SceneObject::readSubState.
//
// The per-object histories advance together: when one records a change, every other one (also
// those of objects that no longer exist) gets a duplicate step, so a step index means the same
// moment in all of them. An object's history is keyed by its uid and the scene's file path, so
// an object brought back by an undo finds its history again; when the scene is saved under
// another path its objects' histories (also those of objects deleted meanwhile) take the new
// path's keys.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/smartreference.h"
#include "scene/history.h"

namespace orvo {

class Scene;
class SceneObject;

class HistoryExtra : public SmartReferenceObject {
 public:
  using ItemSource = Function<std::vector<SceneObject*>()>;
  using HistoryMap = std::map<uint64_t, SmartReference<History>>;

  HistoryExtra(int32_t p_mode, int32_t p_maxSteps) : m_mode(p_mode), m_maxSteps(p_maxSteps) {}

  // FNV-1 over the uid (little-endian) and the bytes of the scene's file path.
  static uint64_t makeKey(const SceneObject* p_object);
  static uint64_t makeKey(uint64_t p_uid, const std::string& p_path);

  // Records every tracked object's sub-state; true when any object changed (an object's first
  // record, which makes its history, does not count).
  bool record();
  // Moves every history by p_delta steps that hold a change (0 re-applies the current states);
  // true when at least one pass ran.
  bool step(int32_t p_delta);
  // Drops every history, then records.
  void reset();
  // The object's current sub-state replaces what its history's current step holds (the step
  // keeps its name, place and redo steps); false when it has no history or nothing differed.
  bool amendCurrent(SceneObject* p_object);
  // The scene's file path was p_oldPath and is now the scene's filePath: the histories made for
  // the scene's objects under the old path go over to the keys of the new one.
  void followScenePath(const Scene& p_scene, const std::string& p_oldPath);
  // The tracked objects' current steps become the ones the scene's file holds.
  void markSaved();
  // Each of the objects that has a history is at the step last marked saved (an object
  // without one counts as unchanged).
  bool atSavedSteps(const std::vector<SceneObject*>& p_objects) const;

  int32_t maxStepCount() const;
  int32_t maxCurrentIndex() const;
  // Rows for the history window; `duplicate` marks an inactive row (only histories of objects
  // that no longer exist changed in it).
  std::vector<HistoryEntry> getEntries() const;
  HistoryMap presentHistories() const;
  HistoryMap missingHistories() const;

  const HistoryMap& histories() const { return m_histories; }
  int32_t mode() const { return m_mode; }

  ItemSource itemSource;  // the objects to track, in order

 private:
  // Whose history an entry is: what its key was made from, apart from the path.
  struct Owner {
    uint64_t uid = 0;
    const Scene* scene = nullptr;
  };

  std::vector<SceneObject*> items() const;
  // The map entry of an object's key, remembering whose it is.
  SmartReference<History>& entryOf(const SceneObject* p_object);

  HistoryMap m_histories;
  std::map<uint64_t, Owner> m_owners;  // by key, beside m_histories
  int32_t m_mode;
  int32_t m_maxSteps;
};

}  // namespace orvo
