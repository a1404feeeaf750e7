// The live compositor's key sets across an undo step: copies of the 24 key sets, the
// calibration sets and three small values go into the open stasis locker under FNV-1 keys of
// their names, and the next compositor of the project takes them back.
#include <string>
#include <typeinfo>

#include "core/log.h"
#include "core/stasislocker.h"
#include "layers/projectchannels.h"
#include "layers/quantumcompositor.h"
#include "layers/stasispayloads.h"

namespace orvo {

namespace {

template <class T>
bool storeNamed(const T& p_value, const std::string& p_name) {
  if (!StasisLocker::isActive()) return false;
  return StasisLocker::store(new StasisLocker::StoragePayload<T>(p_value), quantumStasisKey(p_name));
}

template <class T>
bool retrieveNamed(T& r_destination, const std::string& p_name, bool p_remove) {
  SmartReference<StasisLocker::Storage> payload = StasisLocker::retrieve(quantumStasisKey(p_name), p_remove);
  if (!payload) return false;
  auto* typed = dynamic_cast<StasisLocker::StoragePayload<T>*>(payload.get());
  if (!typed) {
    logError("Stasis::retrieve payload is of type %s, cannot cast to %s", stasisTypeName(typeid(*payload)).c_str(),
             stasisTypeName(typeid(StasisLocker::StoragePayload<T>)).c_str());
    return false;
  }
  r_destination = typed->value;
  return true;
}

const std::string kSetPrefix = "QuantumCompositor_";
const std::string kCalibrationPrefix = "QuantumCompositor_EC_";

}  // namespace

void QuantumCompositor::storeStasis() {
  unsigned long long storedId = 0;
  // The project's other compositor stored the state already.
  if (retrieveNamed(storedId, "QC_LAYER_ID", false)) return;
  for (int i = 0; i < 24; ++i) {
    const std::string name = projectChannelName(i);
    storeNamed(keySets[i], kSetPrefix + name);
    auto found = calibrationKeySets.find(uint32_t(i));
    if (found != calibrationKeySets.end()) storeNamed(found->second, kCalibrationPrefix + name);
  }
  storeNamed((unsigned long long)quantumLayerId, "QC_LAYER_ID");
  storeNamed((unsigned int)ignoredChannels, "QC_IGNORE_BITS");
  storeNamed((unsigned int)(maskMode ? 1u : 0u), "QC_MASK_MODE");
}

void QuantumCompositor::restoreStasis() {
  if (!StasisLocker::isActive()) return;
  calibrationKeySets.clear();
  for (int i = 0; i < 24; ++i) {
    const std::string name = projectChannelName(i);
    keySets[i] = KeySet();
    KeySet stored;
    if (retrieveNamed(stored, kSetPrefix + name, true)) keySets[i] = stored;
    if (retrieveNamed(stored, kCalibrationPrefix + name, true)) calibrationKeySets[uint32_t(i)] = stored;
  }
  unsigned long long id = 0;
  if (retrieveNamed(id, "QC_LAYER_ID", false)) quantumLayerId = id;
  unsigned int bits = 0;
  if (retrieveNamed(bits, "QC_IGNORE_BITS", false)) ignoredChannels = bits;
  unsigned int mode = 0;
  if (retrieveNamed(mode, "QC_MASK_MODE", false)) maskMode = mode != 0;
}

}  // namespace orvo
