/*
 * Turns a start-up text or the stored preference into a numbered choice and makes the backend from
 * it. createTraceBackend resolves the preference first, then builds a GenericTraceBackend for
 * whatever choice results; null tells the caller that this failed.
 */
#include "trace/tracebackendchoice.h"

#include <cstring>
#include <new>

#include "core/log.h"
#include "core/preferences.h"
#include "cpr/render.h"
#include "trace/generictracebackend.h"

namespace orvo {

int32_t parseTraceBackendChoice(const char* p_text) {
  if (!p_text) return TRACE_BACKEND_PREFERENCE;
  if (std::strcmp(p_text, "Generic") == 0) return TRACE_BACKEND_GENERIC;
  if (std::strcmp(p_text, "DXR") == 0) return TRACE_BACKEND_DXR;
  return TRACE_BACKEND_PREFERENCE;
}

const char* traceBackendChoiceName(int32_t p_choice) {
  return p_choice == TRACE_BACKEND_GENERIC ? "Generic" : p_choice == TRACE_BACKEND_DXR ? "DXR" : "";
}

SmartReference<TraceBackend> createTraceBackend(int32_t p_choice) {
  if (p_choice == TRACE_BACKEND_PREFERENCE) p_choice = preferences().rayTraceBackend;
  SmartReference<TraceBackend> backend;
  const cpr::PlatformInfo& info = cpr::Render::getPlatformInfo();
  if (p_choice == TRACE_BACKEND_DXR && info.globalBindingSupport && info.rayTracingSupport) {
    // The hardware backend is not part of this build: a device reporting ray tracing still
    // gets the compute backend below.
  }
  if (!backend) {
    auto* generic = new (std::nothrow) GenericTraceBackend();
    // The smart reference takes the object over only after isValid has answered true. Otherwise it
    // is deleted here, and delete accepts the null that a failed nothrow new returns.
    if (generic && generic->isValid()) backend = generic;
    else delete generic;
  }
  if (!backend) {
    logError("cannot create any trace backend (ray tracing will be disabled)");
    return nullptr;
  }
  logInfo("created %s trace backend", backend->name());
  return backend;
}

}  // namespace orvo
