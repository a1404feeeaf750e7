// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The denoise backend factory: one backend per kind shared by every user while any holds it,
// and the process-wide answer whether GPU denoising can run.
//
//   createDenoiseBackend(kind)
//     kind 1 and no GPU denoise -> kind 0 (the only fallback)
//     the kind's weak reference (the editor's, else the factory's own) still held -> that
//     backend
//     else make one (kind 0: a committed CPU device of the denoise library) and remember it
//     weakly; failure logs "cannot create denoise backend (accumulation/denoising will be
//     disabled)" and answers empty (the next call tries again)
//
// Main thread only; neither the weak references nor the answer are locked.
#pragma once

#include <cstdint>
#include <memory>

#include "denoise/denoisebackend.h"

namespace orvo {

// The weak references of the shared backends, one per kind (0 CPU, 1 GPU). They never keep a
// backend alive.
struct DenoiseBackendSlots {
  std::weak_ptr<DenoiseBackend> kinds[2];
};

// The application object keeps the slots for its run and installs them here; null takes them
// away again. Without installed slots (tools and tests that run without the editor) the factory
// keeps slots of its own.
void installDenoiseBackendSlots(DenoiseBackendSlots* p_slots);

// The shared backend of the kind (0 CPU, 1 GPU), or empty. Kinds other than 0 and 1 are refused
// with an error, unless they fall back to 0.
std::shared_ptr<DenoiseBackend> createDenoiseBackend(int32_t p_kind);

// True when the GPU denoiser can run on the graphics adapter; asked once per process (the
// probe's messages appear at the first question only).
bool isGPUDenoiseSupported();

}  // namespace orvo
