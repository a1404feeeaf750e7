// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Start-up of the upscaling runtime (the Streamline layer, platform/streamline) and what the
// rest of the program asks of it: whether it initialised, whether it offers DLSS on this GPU,
// the start-up log lines, and the memory callbacks handed to it at initialisation.
//
// The runtime is initialised once at application start, before the graphics device exists;
// whether that succeeded is one process-wide flag. Main thread only.
#pragma once

#include <cstdint>

#include "streamline/streamline.h"

namespace orvo {

// Initialises the runtime for DLSS alone and keeps its answer as the process-wide flag.
bool initStreamline();
bool isStreamlineInitialized();
// The runtime is initialised and reports DLSS as usable on this GPU.
bool isDLSSSupported();
// Logs the start-up result for the adapter in use ("Streamline SDK initialized" and whether
// DLSS is supported on this vendor's GPU, or the warning that the runtime failed to initialise).
void logStreamlineStatus();
// The same for an adapter of the given PCI vendor id.
void logStreamlineStatusFor(uint32_t p_pciVendorId);
// "AMD", "NVIDIA", "Intel" or "Unknown".
const char* gpuVendorName(uint32_t p_pciVendorId);

// The memory callbacks handed to the runtime: the allocation makes a buffer or image with its
// own memory on the device the runtime passes (a streamline::Device), the release destroys it.
streamline::Resource streamlineAllocate(const streamline::ResourceAllocationDesc* p_desc, void* p_device);
void streamlineRelease(streamline::Resource* p_resource, void* p_device);

}  // namespace orvo
