// The measuring tools of the live (Quantum) compositor: the error of a channel's calibration
// set, its statistogram picture, the test run against the standard evaluation, the whole
// project previews of both compositors, and the sweep of 128 constant layer values through
// both paths with its transfer-curve plots.
//
// With an output folder set, the pictures are also written there: "statistogram.png",
// "errormap.pfm" (256 x 256), "plot_reference.png" and "plot_quantum.png" (512 x 512).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/function.h"
#include "image/image.h"
#include "layers/errorhistogram.h"
#include "resource/textureresource.h"

namespace cpr {
class Output;
}

namespace orvo {

class MaterialResource;
class QuantumCompositor;

struct QuantumTestState {
  struct Record {
    int32_t x = 0;
    int32_t y = 0;
    float error = 0.0f;
  };
  std::vector<ImageHandle> quantumImages;    // 128 sweep results of the quantum path
  std::vector<ImageHandle> referenceImages;  // 128 of the standard path
  std::vector<float> errorMap;               // 256 x 256
  std::vector<float> sampleErrors;           // 128
  std::vector<Record> errorRecords;          // one per texel, shuffled
  float overallError = 0.0f;
  float maxSampleError = 0.0f;
};

QuantumTestState& quantumTestState();
void setQuantumTestOutputFolder(const std::string& p_folder);

// The reset histogram when the calibration set of the channel is not ready.
ErrorHistogram measureChannelError(int p_channel, QuantumCompositor& r_compositor);
// The 512 x 512 picture of the histogram with the calibration set's base values and the text
// "Statistogram:  rms: ...". Returned for callers that keep it.
ImageHandle drawStatistogram(const ErrorHistogram& p_histogram, int p_channel, QuantumCompositor& r_compositor);
// The comparison of the two project previews; the reset histogram when the run cannot start.
ErrorHistogram runQuantumCompositorTests(uint32_t p_channelMask, QuantumCompositor& r_compositor);
SmartReference<TextureResource> renderProjectPreview(QuantumCompositor& r_compositor, bool p_useQuantum);
// False, with the reason logged, when the sweep cannot run.
bool runInterpolatorSweep(int p_channel, QuantumCompositor& r_compositor);
void plotInterpolatorCurves(int p_channel, QuantumCompositor& r_compositor);

// How a material is rendered into a preview output; installed by the editor (the previewer
// lies above the layer model).
using MaterialPreviewRenderer = Function<bool(MaterialResource*, cpr::Output*)>;
void setMaterialPreviewRenderer(MaterialPreviewRenderer p_renderer);

// Lets go of the GPU objects the tools keep (before the device goes away).
void releaseQuantumTestResources();

}  // namespace orvo
