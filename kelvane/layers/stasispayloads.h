// Typed payloads over the stasis locker: a value of T stored under a 64-bit key and taken back
// into a T. Taking a record back removes it, whatever its type; a record of another type logs
// "Stasis::retrieve payload is of type %s, cannot cast to %s" and leaves the destination as
// it was. Main thread only, like the locker.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "core/log.h"
#include "core/stasislocker.h"

namespace orvo {

// The readable run-time name of a type.
std::string stasisTypeName(const std::type_info& p_type);

// Stores a copy of the value (a reference gains one count). False without an active locker
// or on a key collision (the locker then drops every record of the key).
template <class T>
bool stasisStore(const T& p_value, uint64_t p_key) {
  return StasisLocker::store(new StasisLocker::StoragePayload<T>(p_value), p_key);
}

// True and the value when a payload of exactly this type was stored under the key.
template <class T>
bool stasisRetrieve(T& r_destination, uint64_t p_key) {
  SmartReference<StasisLocker::Storage> payload = StasisLocker::retrieve(p_key, true);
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

}  // namespace orvo
