// Choosing the one trace backend of the run: the start-up choice ("-trace-backend") and the
// preference ("rayTraceBackend"), their names, and the backend made from them.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "renderer/tracebackend.h"

namespace orvo {

// Null gives 2; exactly "Generic" gives 0 and exactly "DXR" 1 (case-sensitive); else 2.
int32_t parseTraceBackendChoice(const char* p_text);
// "Generic" for 0, "DXR" for 1, "" for anything else.
const char* traceBackendChoiceName(int32_t p_choice);

// The backend for a choice (2: the preference decides). The hardware backend is made only
// when the device reports global binding and ray tracing; otherwise, and when that fails, the
// compute backend. Logs "created %s trace backend", or the error "cannot create any trace
// backend (ray tracing will be disabled)" and answers null.
SmartReference<TraceBackend> createTraceBackend(int32_t p_choice);

}  // namespace orvo
