/*
 * Records and replays one sub-state per scene object, with the histories held in a map by hashed
 * key. record() takes the objects from itemSource, pushes their states and pads the histories that
 * saw no change, so that a distance from the current step means the same moment in each. step()
 * and getEntries() rely on that alignment. m_owners sits beside m_histories under the same keys
 * and keeps uid and scene, which the hash cannot give back and followScenePath() needs for new
 * keys.
 */
#include "scene/historyextra.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <set>

#include "core/serializer.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

// The uid always supplies eight bytes, so the path starts at a fixed place in the hash. An empty
// path adds nothing and leaves a key made from the uid alone.
uint64_t HistoryExtra::makeKey(uint64_t p_uid, const std::string& p_path) {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](uint8_t p_byte) {
    hash *= 0x100000001b3ull;
    hash ^= p_byte;
  };
  for (int i = 0; i < 8; ++i) mix(uint8_t(p_uid >> (8 * i)));
  for (char c : p_path) mix(uint8_t(c));
  return hash;
}

uint64_t HistoryExtra::makeKey(const SceneObject* p_object) {
  const Scene* scene = p_object->getScene();
  return makeKey(p_object->uid, scene ? scene->filePath : std::string());
}

// On first sight of a key this leaves a null history in the map, which record() fills and the
// other callers skip. References into a std::map survive later insertions, so the result stays
// usable until its entry is erased.
SmartReference<History>& HistoryExtra::entryOf(const SceneObject* p_object) {
  const uint64_t key = makeKey(p_object);
  m_owners.emplace(key, Owner{p_object->uid, p_object->getScene()});
  return m_histories[key];
}

std::vector<SceneObject*> HistoryExtra::items() const {
  return itemSource ? itemSource() : std::vector<SceneObject*>();
}

bool HistoryExtra::record() {
  const std::vector<SceneObject*> objects = items();
  bool changed = false;
  std::vector<History*> unchanged;
  for (SceneObject* object : objects) {
    if (!object) continue;
    SmartReference<History>& entry = entryOf(object);
    auto writer = [object](Serializer& p_serializer) { object->writeSubState(p_serializer); };
    if (entry) {
      if (entry->push(writer)) changed = true;
      else unchanged.push_back(entry.get());
    } else {
      // A new history starts with one step while older ones may hold many, which is why
      // getEntries() lines them up by current index and not by position.
      entry = new History(m_mode, m_maxSteps);
      entry->smallBuffer = true;
      entry->push(writer);
    }
  }
  // Padding waits until the loop has shown whether anything changed. If only the second of three
  // objects changed, the first and third get a duplicate step here and all three stay level.
  if (changed) {
    for (History* history : unchanged) history->appendStep(nullptr);
    for (auto& [key, history] : missingHistories())
      if (history) history->appendStep(nullptr);
  }
  return changed;
}

bool HistoryExtra::step(int32_t p_delta) {
  const int32_t sign = p_delta < 0 ? -1 : (p_delta > 0 ? 1 : 0);
  const int32_t wanted = p_delta == 0 ? 1 : std::abs(p_delta);
  const int32_t count = maxStepCount();
  // Only a counter for the loop's limits: the histories move themselves, by one sign per pass, in
  // openReadStream().
  int32_t index = maxCurrentIndex();
  const std::vector<SceneObject*> objects = items();
  const HistoryMap missing = missingHistories();
  bool ran = false;
  int32_t passes = 0;
  for (;;) {
    index += sign;
    if (sign != 0 && (index >= count || index < 0)) break;
    ran = true;
    bool changed = false;
    for (SceneObject* object : objects) {
      if (!object) continue;
      SmartReference<History>& history = entryOf(object);
      if (!history) continue;
      std::unique_ptr<HistoryReadStream> stream(history->openReadStream(sign));
      if (stream) {
        Serializer serializer(stream.get(), uint16_t(m_mode));
        object->readSubState(serializer);
      }
      if (history->getEntry(history->currentIndex()).bytes != 0) changed = true;
    }
    // Histories without a live object must move too or they would fall out of line; the stream is
    // opened for that effect and deleted unread.
    if (sign != 0)
      for (const auto& [key, history] : missing)
        if (history) delete history->openReadStream(sign);
    // A pass that lands only on empty steps does not count. With a delta of -2 from index 5 and
    // nothing stored at 3, the passes land on 4, 3 and 2. A delta of 0 counts at once, which ends
    // the loop.
    if (!(p_delta != 0 && !changed)) ++passes;
    if (passes >= wanted) break;
  }
  return ran;
}

bool HistoryExtra::amendCurrent(SceneObject* p_object) {
  if (!p_object) return false;
  SmartReference<History>& history = entryOf(p_object);
  if (!history) return false;
  return history->amendCurrentStep([p_object](Serializer& p_serializer) { p_object->writeSubState(p_serializer); });
}

void HistoryExtra::reset() {
  m_histories.clear();
  m_owners.clear();
  record();
}

void HistoryExtra::followScenePath(const Scene& p_scene, const std::string& p_oldPath) {
  if (p_scene.filePath == p_oldPath) return;
  // Taken out first, then put back: a new key may equal an old key of another entry.
  std::vector<std::pair<Owner, SmartReference<History>>> moved;
  for (auto it = m_owners.begin(); it != m_owners.end();) {
    const Owner owner = it->second;
    // An entry of this scene whose key came from some other path stays where it is.
    if (owner.scene != &p_scene || it->first != makeKey(owner.uid, p_oldPath)) {
      ++it;
      continue;
    }
    auto found = m_histories.find(it->first);
    if (found != m_histories.end()) {
      moved.emplace_back(owner, found->second);
      m_histories.erase(found);
    }
    it = m_owners.erase(it);
  }
  // What the new keys held before (histories from an earlier time under that path) is no
  // longer any object's: the moved histories are the ones in step with the scene.
  for (auto& [owner, history] : moved) {
    const uint64_t key = makeKey(owner.uid, p_scene.filePath);
    m_histories[key] = history;
    m_owners[key] = owner;
  }
}

void HistoryExtra::markSaved() {
  for (SceneObject* object : items()) {
    if (!object) continue;
    // Looks up with find() because entryOf() would add an empty entry for an object never
    // recorded.
    auto found = m_histories.find(makeKey(object));
    if (found != m_histories.end() && found->second) found->second->markCurrentStepSaved();
  }
}

bool HistoryExtra::atSavedSteps(const std::vector<SceneObject*>& p_objects) const {
  for (SceneObject* object : p_objects) {
    if (!object) continue;
    auto found = m_histories.find(makeKey(object));
    if (found != m_histories.end() && found->second && !found->second->isCurrentStepSaved()) return false;
  }
  return true;
}

int32_t HistoryExtra::maxStepCount() const {
  int32_t most = 0;
  for (const auto& [key, history] : m_histories)
    if (history) most = std::max(most, history->stepCount());
  return most;
}

int32_t HistoryExtra::maxCurrentIndex() const {
  int32_t most = INT_MIN;
  for (const auto& [key, history] : m_histories)
    if (history) most = std::max(most, history->currentIndex());
  return most == INT_MIN ? 0 : most;
}

HistoryExtra::HistoryMap HistoryExtra::presentHistories() const {
  std::set<uint64_t> keys;
  for (SceneObject* object : items())
    if (object) keys.insert(makeKey(object));
  HistoryMap present;
  for (const auto& [key, history] : m_histories)
    if (keys.count(key)) present.emplace(key, history);
  return present;
}

// Matching goes by key, not by pointer, so an object recreated at another address with the same
// uid and path counts as present.
HistoryExtra::HistoryMap HistoryExtra::missingHistories() const {
  std::set<uint64_t> keys;
  for (SceneObject* object : items())
    if (object) keys.insert(makeKey(object));
  HistoryMap missing;
  for (const auto& [key, history] : m_histories)
    if (!keys.count(key)) missing.emplace(key, history);
  return missing;
}

std::vector<HistoryEntry> HistoryExtra::getEntries() const {
  const int32_t rows = maxStepCount();
  const int32_t index = maxCurrentIndex();
  const HistoryMap present = presentHistories();
  std::vector<HistoryEntry> entries(size_t(std::max(rows, 0)));
  for (HistoryEntry& entry : entries) entry.duplicate = true;
  if (entries.empty()) return entries;
  entries[0].name = "Initial State";
  for (int32_t i = 0; i < rows; ++i) {
    HistoryEntry& row = entries[size_t(i)];
    for (const auto& [key, history] : m_histories) {
      if (!history) continue;
      // Row i lies i - index steps from the current one. With index 5, a history standing at 2
      // gives its entry 1 to row 4, and is asked for entry -1 by row 2.
      const HistoryEntry e = history->getEntry(history->currentIndex() + i - index);
      if (e.duplicate || e.bytes == 0) continue;
      // The first history in key order that has a change in this row names it; bytes and seconds
      // are summed over all that do.
      if (row.name.empty()) row.name = e.name.empty() ? "Unnamed Action" : e.name;
      row.bytes += e.bytes;
      row.seconds += e.seconds;
      if (present.count(key)) row.duplicate = false;
    }
  }
  entries[0].duplicate = false;
  return entries;
}

}  // namespace orvo
