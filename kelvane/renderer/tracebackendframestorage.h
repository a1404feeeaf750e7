// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// TraceBackendFrameStorage: what a trace backend works with for one camera trace. It owns only
// its four outputs; the buffers and the ray-trace frame output belong to the frame backing of a
// scene renderer, which keeps them alive while the storage is used.
//
// Main thread only.
#pragma once

#include "core/smartreference.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "render/traceframeoutput.h"

namespace orvo {

class FrameBacking;

class TraceBackendFrameStorage : public SmartReferenceObject {
 public:
  // Points at the frame backing's buffers and builds the outputs from them (an output whose
  // attachments do not all exist stays empty).
  explicit TraceBackendFrameStorage(FrameBacking& r_backing);

  TraceFrameOutput* radiance = nullptr;
  cpr::Buffer* counters = nullptr;             // 64 bytes, raw
  cpr::Buffer* dispatchArguments = nullptr;    // 64 bytes, raw, indirect dispatch
  cpr::Buffer* lightRays = nullptr;            // width x height x 32 bytes each
  cpr::Buffer* scatteringRays = nullptr;
  cpr::Buffer* indirectRays = nullptr;
  cpr::Buffer* indirectHits = nullptr;
  cpr::Buffer* objectIndices = nullptr;        // one 8-, 16- or 32-bit index per pixel
  cpr::Buffer* pathState[2] = {nullptr, nullptr};
  cpr::Output radianceOutput;           // load/store 0 radiance
  cpr::Output hitOutput;                // load/store counters, object indices, indirect hits, radiance
  cpr::Output cameraOutput;             // the hit output's, then the feature texture
  cpr::Output dispatchArgumentsOutput;  // load/store counters, dispatch arguments
};

}  // namespace orvo
