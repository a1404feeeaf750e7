// cpr::Render: the library's static front door. This file holds the part that takes over
// the device and drives submission: init and shutdown, the device description, flush,
// finish and fence waits, and the query stack; the immediate render state (outputs,
// shaders, states, parameters) and drawing join it as they are built.
#pragma once

#include <cstdint>

#include "devicedesc.h"
#include "platforminfo.h"

namespace cpr {

class Query;

class Render {
 public:
  static constexpr int32_t kQueryStackSize = 32;

  // Takes over the device of p_desc and describes it in the platform record. True at once
  // when already initialised; an invalid or unusable device reports "invalid render
  // descriptor, check platform parameters" and leaves the library uninitialised.
  static bool init(const RenderDesc& p_desc);
  // Submits what was recorded, waits for the device and releases everything cpr made on it,
  // so that the application can destroy the device. Objects still alive keep empty parts.
  static bool shutdown();
  static bool isInitialized();
  static PlatformInfo& getPlatformInfo();

  // Submits the current command list without waiting; returns the fence value it signals.
  static uint64_t flush();
  // Submits and waits until the GPU has reached p_fenceValue; 0 means everything submitted so
  // far including this submission. Returns the value the submission signals.
  static uint64_t finish(uint64_t p_fenceValue = 0);
  // Blocks until the frame fence has reached p_fenceValue (0 returns at once).
  static void waitForFenceValue(uint64_t p_fenceValue);
  // The value the next submission will signal, and the value the GPU has completed.
  static uint64_t nextFenceValue();
  static uint64_t completedFenceValue();

  // The query stack: push stores and begins, pop ends (when not null) and removes.
  static void pushQuery(Query* p_query);
  static void popQuery();
  static Query* getQuery();

  // Removes p_object from every place of the render state that refers to it; true when found.
  // Called by every object's destroy.
  static bool unbind(const void* p_object);
};

}  // namespace cpr
