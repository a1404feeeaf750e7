// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CPUDenoiseJob: one run of the denoise library over an image, as a job of the job queue (the
// viewport's real-time path) or run on the calling thread (the synchronous operations).
//
//   run: colour, albedo, normal and depth (not for lightmaps) as RGBA floats (converted when
//        they are not), shared with the library in place
//        -> "RT" or "RTLightmap" filter over shared images ("hdr", "cleanAux", "inputScale"),
//           writing the RGB of a new RGBA output image
//        -> with clean features, copies of the albedo and normal are denoised first, in place
//        -> success: the output mixed with the colour in place (mixDenoisedInPlace: strength,
//           the colour's alpha), flipped with the input when asked; done flag set
//        -> error: "CPUDenoiseJob: <message>" (silent when cancelled); output untouched
//
// The job owns its images while it runs; the main thread reads them only after the job is done
// and waited for. The cancel and done flags are bytes changed by atomic exchange: the cancel
// flag is polled by the library's progress monitor between passes.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/job.h"
#include "denoise/oidn.h"
#include "image/image.h"

namespace orvo {

class CPUDenoiseJob : public Job {
 public:
  // Retains the device.
  explicit CPUDenoiseJob(OIDNDevice p_device);
  // Releases the device and images after waiting for a submitted run.
  ~CPUDenoiseJob() override;

  void run() override;

  void cancel() { m_cancel.exchange(1); }
  bool isCancelled() const { return m_cancel.load() != 0; }
  bool succeeded() const { return m_done.load() != 0; }

  ImageHandle inputImage;   // the noisy colour (RGBA_FLOAT32 or convertible)
  ImageHandle albedoImage;  // optional; dropped by run
  ImageHandle normalImage;  // optional; dropped by run
  ImageHandle depthImage;   // optional, the distance from the camera in red; dropped by run
  ImageHandle outputImage;  // set by a successful run
  bool flip = false;
  bool cleanFeatures = false;
  bool lightmap = false;
  float strength = -1.0f;  // -1: the denoised image without mixing

 private:
  static bool progressMonitor(void* p_job, double p_done);

  OIDNDevice m_device;
  std::atomic<uint8_t> m_cancel{0};
  std::atomic<uint8_t> m_done{0};
};

}  // namespace orvo
