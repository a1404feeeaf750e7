// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/denoisefactory.h"

#include "core/log.h"
#include "denoise/cpudenoisebackend.h"
#include "denoise/oidn.h"
#include "denoise/optixdenoisebackend.h"

namespace orvo {

namespace {

// The application object's slots when installed, else the factory's own.
DenoiseBackendSlots g_ownSlots;
// Never null: installDenoiseBackendSlots puts the factory's own slots back for a null argument, so
// createDenoiseBackend uses it unchecked.
DenoiseBackendSlots* g_slots = &g_ownSlots;

// 0 not asked yet, 1 supported, 2 not supported.
int32_t g_gpuSupport = 0;

DenoiseBackend* makeBackend(int32_t p_kind) {
  if (p_kind == 1) return createOptiXDenoiseBackend(nullptr);
  OIDNDevice device = oidnNewDevice(OIDN_DEVICE_TYPE_CPU);
  if (!device) return nullptr;
  oidnCommitDevice(device);
  DenoiseBackend* backend = new CPUDenoiseBackend(device);
  oidnReleaseDevice(device);  // the backend holds its own reference
  return backend;
}

}  // namespace

// Held backends are not carried over: one remembered in the previous slots is not found through
// the new ones, so the next request makes another.
void installDenoiseBackendSlots(DenoiseBackendSlots* p_slots) { g_slots = p_slots ? p_slots : &g_ownSlots; }

std::shared_ptr<DenoiseBackend> createDenoiseBackend(int32_t p_kind) {
  // The fallback comes before the range check, so without GPU support a kind of 7 becomes 0 and is
  // served; with it, 7 reaches the error below.
  if (p_kind != 0 && !isGPUDenoiseSupported()) p_kind = 0;
  if (p_kind != 0 && p_kind != 1) {
    logError("invalid denoise backend kind %d", p_kind);
    return nullptr;
  }
  // lock() yields an owning pointer, so the backend cannot expire between the test and the return.
  if (std::shared_ptr<DenoiseBackend> held = g_slots->kinds[p_kind].lock()) return held;
  std::shared_ptr<DenoiseBackend> backend(makeBackend(p_kind));
  if (!backend) logError("cannot create denoise backend (accumulation/denoising will be disabled)");
  g_slots->kinds[p_kind] = backend;
  return backend;
}

bool isGPUDenoiseSupported() {
  if (g_gpuSupport == 0) {
    // Settled as unsupported before the probe, so a probe that leaves the flag false is not
    // repeated.
    g_gpuSupport = 2;
    bool probe = false;
    delete createOptiXDenoiseBackend(&probe);
    if (probe) g_gpuSupport = 1;
  }
  return g_gpuSupport == 1;
}

}  // namespace orvo
