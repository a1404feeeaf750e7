// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// TraceBackendBakeStorage: the GPU objects of one bake trace: counters and dispatch arguments,
// the shared table of bake directions, the bake target with its depth, the ray and result
// buffers (16 bytes per texel each) and the outputs the bake passes draw and dispatch into.
// The hemisphere bakes add a second ray buffer on demand: their intersection step writes each
// texel's hemisphere ray there and reads the texel's bake ray from the first one, so that
// overlapping destination triangles all read the unchanged bake ray.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "cpr/uploadbuffer.h"

namespace orvo {

class TraceBackendBakeStorage : public SmartReferenceObject {
 public:
  // The storage for a width x height bake, or null when any of its GPU objects could not be
  // made (a zero size among them); nothing is logged here.
  static SmartReference<TraceBackendBakeStorage> create(int32_t p_width, int32_t p_height);
  // Makes hemisphereRays (16 bytes per texel) unless it exists; false when it cannot be had.
  bool allocateHemisphereRays();

  int32_t width = 0;
  int32_t height = 0;
  cpr::Buffer counters;           // 16 bytes, raw
  cpr::Buffer dispatchArguments;  // 16 bytes, raw, indirect dispatch
  cpr::Buffer directions;         // the 4096 bake directions, x, y, z, 0 each
  cpr::Texture bakeTarget;        // one 32-bit float channel, render target and load/store
  cpr::RenderBuffer depth;
  cpr::Buffer rays;               // width x height x 16 bytes
  cpr::Buffer results;            // width x height x 16 bytes
  cpr::Buffer hemisphereRays;     // width x height x 16 bytes, made by allocateHemisphereRays
  // Where a backend that traces on the CPU writes the results before they are uploaded, where
  // the results' own memory is not host-visible: made by its first trace, kept for the bake's
  // later traces and freed with the storage.
  cpr::UploadBuffer cpuResults;
  // Whether rays, results and hemisphereRays also have typed views of one texel's four 32-bit
  // words per element ("Buffer<uint4>"), which the bake passes read them through; false when the
  // texel count is past the typed-view limit. The trace programs bind them structured as ever.
  bool texelViews = false;
  uint8_t texelFormat() const { return texelViews ? cpr::BUFFER_FORMAT_UINT32X4 : cpr::BUFFER_FORMAT_AUTO; }
  cpr::Output depthOutput;                // depth
  cpr::Output rayGenerationOutput;        // bake target, depth; load/store counters, rays
  cpr::Output resolveOutput;              // bake target; load/store results
  cpr::Output resultOutput;               // load/store results
  cpr::Output hemisphereOutput;           // load/store results, counters
  cpr::Output dispatchArgumentsOutput;    // load/store counters, dispatch arguments
};

}  // namespace orvo
