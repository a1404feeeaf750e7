// The state stasis locker: keeps expensive derived state alive while the scene is reverted to
// an undo state.
//
// Before the revert every object deposits its reusable state under a 64-bit key computed from
// its settings; after the rebuild each new object asks for the state under its own key and
// adopts it when present; closing the locker releases whatever nobody took. At most one locker
// exists, and only while a revert is in progress. Main thread only; not locked.
#pragma once

#include <cstdint>
#include <utility>

#include "core/smartreference.h"

namespace orvo {

class StasisLocker {
 public:
  // The base of all payloads.
  class Storage : public SmartReferenceObject {
   public:
    ~Storage() override = default;
  };

  // A payload holding one value of T.
  template <class T>
  class StoragePayload : public Storage {
   public:
    StoragePayload() = default;
    explicit StoragePayload(T p_value) : value(std::move(p_value)) {}
    T value{};
  };

  // Creates the active locker when none is active.
  static void open();
  // Drops every stored payload (destroying those nobody else holds) and ends the locker.
  static void close();
  static bool isActive();
  // Stores the payload under the key, taking one reference. False when no locker is active or
  // the payload is null. A key already in use is a collision: it is logged, the existing record
  // is removed too and false is returned, so both objects rebuild their state. A payload that
  // is not stored is released (destroyed when nobody else holds it).
  static bool store(Storage* p_payload, uint64_t p_key);
  // The payload under the key with a reference for the caller, erased from the locker when
  // p_remove is set; null when no locker is active or the key is absent.
  static SmartReference<Storage> retrieve(uint64_t p_key, bool p_remove);
};

}  // namespace orvo
