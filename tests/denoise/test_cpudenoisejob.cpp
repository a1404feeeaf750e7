// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// CPUDenoiseJob's result against the library run by hand over packed RGB copies of its images
// and mixed by mixDenoised: the job hands the library its RGBA images in place, and must give
// the same bytes, with clean features (denoised first, on copies) and without, unmixed and mixed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "denoise/cpudenoisejob.h"
#include "denoise/denoiseimage.h"
#include "denoise/denoisepixels.h"

using namespace orvo;

namespace {

constexpr uint32_t kJobWidth = 40, kJobHeight = 32;

// Fills an image with repeatable noise: the generator's state runs on through pixels and channels,
// so a seed and base fix every byte. Alpha is noise as well, not 1. With p_base 0.3 the left 20
// columns lie between 0.15 and 0.45, the right 20 between 0.3 and 0.9.
ImageHandle jobPicture(uint32_t p_seed, float p_base) {
  ImageDesc desc;
  desc.width = kJobWidth;
  desc.height = kJobHeight;
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  float* p = reinterpret_cast<float*>(image->level(0, 0).data);
  uint32_t state = p_seed;
  for (uint32_t i = 0; i < kJobWidth * kJobHeight; ++i) {
    for (int k = 0; k < 4; ++k) {
      state = state * 1664525u + 1013904223u;
      const float base = i % kJobWidth < kJobWidth / 2 ? p_base : 2.0f * p_base;
      // state >> 8 leaves 24 bits, which a float holds exactly, so the factor stays between 0.5
      // and 1.5.
      p[i * 4 + k] = base * (0.5f + float(state >> 8) / float(1 << 24));
    }
  }
  return image;
}

// The zeros mean no offset and tightly packed pixels and rows. The library keeps only the pointer,
// so r_image must outlive the filter's execution.
void jobShare(OIDNFilter p_filter, const char* p_name, DenoiseImage& r_image) {
  oidnSetSharedFilterImage(p_filter, p_name, r_image.rgb.data(), OIDN_FORMAT_FLOAT3, r_image.width(),
                           r_image.height(), 0, 0, 0);
}

// The run as the library sees it over packed copies: features first when clean, then the colour.
ImageHandle byHand(OIDNDevice p_device, const ImageHandle p_images[4], bool p_clean, float p_strength) {
  SmartReference<DenoiseImage> color = DenoiseImage::fromImage(p_images[0], true);
  SmartReference<DenoiseImage> albedo = DenoiseImage::fromImage(p_images[1], false);
  SmartReference<DenoiseImage> normal = DenoiseImage::fromImage(p_images[2], false);
  SmartReference<DenoiseImage> depth = DenoiseImage::fromImage(p_images[3], false);
  SmartReference<DenoiseImage> output = new DenoiseImage(color->desc, false);
  DenoiseImage* features[2] = {albedo.get(), normal.get()};
  // Without p_clean the loop body never runs. With it, each feature is its own input and output,
  // so the colour filter below reads the denoised values from the same buffers.
  for (int i = 0; p_clean && i < 2; ++i) {
    OIDNFilter filter = oidnNewFilter(p_device, "RT");
    jobShare(filter, i == 0 ? "albedo" : "normal", *features[i]);
    jobShare(filter, "color", *features[i]);
    jobShare(filter, "output", *features[i]);
    oidnCommitFilter(filter);
    oidnExecuteFilter(filter);
    oidnReleaseFilter(filter);
  }
  OIDNFilter filter = oidnNewFilter(p_device, "RT");
  jobShare(filter, "color", *color);
  jobShare(filter, "albedo", *albedo);
  jobShare(filter, "normal", *normal);
  // The depth copy has three floats per pixel and the filter wants one: a pixel stride of 12 bytes
  // picks the first of each, and a row stride of 0 follows from it as 40 x 12 = 480 bytes.
  oidnSetSharedFilterImage(filter, "depth", depth->rgb.data(), OIDN_FORMAT_FLOAT, kJobWidth, kJobHeight, 0,
                           3 * sizeof(float), 0);
  jobShare(filter, "output", *output);
  oidnSetFilter1b(filter, "hdr", true);
  oidnSetFilter1b(filter, "cleanAux", p_clean);
  oidnCommitFilter(filter);
  oidnExecuteFilter(filter);
  oidnReleaseFilter(filter);
  // The device holds its first error until it is queried, so this one check covers the feature
  // passes too.
  const char* message = nullptr;
  EXPECT_EQ(oidnGetDeviceError(p_device, &message), OIDN_ERROR_NONE) << (message ? message : "");
  // The output has its own buffer, so color still holds the noisy pixels to mix in.
  return mixDenoised(*output, *color, p_strength);
}

TEST(CPUDenoiseJob, GivesTheBytesOfTheLibraryOverCopies) {
  OIDNDevice device = oidnNewDevice(OIDN_DEVICE_TYPE_CPU);
  oidnCommitDevice(device);
  const ImageHandle images[4] = {jobPicture(3, 0.3f), jobPicture(4, 0.2f), jobPicture(5, 0.4f), jobPicture(6, 2.0f)};
  // Taken before the first run, since all four runs share these images and a write into them would
  // carry over.
  const std::vector<uint8_t> before(images[1]->level(0, 0).data,
                                    images[1]->level(0, 0).data + images[1]->level(0, 0).byteSize);
  for (bool clean : {false, true})
    for (float strength : {-1.0f, 0.6f}) {
      CPUDenoiseJob job(device);
      job.inputImage = images[0];
      job.albedoImage = images[1];
      job.normalImage = images[2];
      job.depthImage = images[3];
      job.cleanFeatures = clean;
      job.strength = strength;
      // Called directly on this thread, so the result is complete on return.
      job.run();
      ASSERT_TRUE(job.succeeded());
      const ImageHandle expected = byHand(device, images, clean, strength);
      const ImageLevel& got = job.outputImage->level(0, 0);
      // The sizes must match first, because memcmp reads got.byteSize bytes from both images.
      ASSERT_EQ(got.byteSize, expected->level(0, 0).byteSize);
      EXPECT_EQ(std::memcmp(got.data, expected->level(0, 0).data, got.byteSize), 0)
          << "clean " << clean << " strength " << strength;
    }
  // The features the run denoised in place were its own copies.
  EXPECT_EQ(std::memcmp(before.data(), images[1]->level(0, 0).data, before.size()), 0);
  oidnReleaseDevice(device);
}

}  // namespace
