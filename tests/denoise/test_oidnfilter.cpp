// The denoise library through its C interface: errors per device (unknown filter, unset and
// mismatched images), cancellation by the progress monitor leaving the output untouched, the
// same result in place and out of place, and on one thread as on many.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/threadbudget.h"
#include "denoise/oidn.h"

namespace {

struct Device {
  Device() {
    device = oidnNewDevice(OIDN_DEVICE_TYPE_CPU);
    oidnCommitDevice(device);
  }
  ~Device() { oidnReleaseDevice(device); }
  // The pending error's code and message, cleared.
  OIDNError error(std::string* r_message = nullptr) const {
    const char* message = nullptr;
    const OIDNError code = oidnGetDeviceError(device, &message);
    if (r_message) *r_message = message ? message : "";
    return code;
  }
  OIDNDevice device;
};

std::vector<float> noisyPicture(size_t p_width, size_t p_height) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  std::vector<float> pixels(p_width * p_height * 3);
  for (size_t y = 0; y < p_height; ++y)
    for (size_t x = 0; x < p_width; ++x)
      for (int k = 0; k < 3; ++k)
        pixels[(y * p_width + x) * 3 + k] = std::max(0.0f, (x < p_width / 2 ? 0.2f : 0.9f) * (1.0f + noise(random)));
  return pixels;
}

void share(OIDNFilter p_filter, const char* p_name, std::vector<float>& r_pixels, size_t p_width, size_t p_height) {
  oidnSetSharedFilterImage(p_filter, p_name, r_pixels.data(), OIDN_FORMAT_FLOAT3, p_width, p_height, 0, 0, 0);
}

std::vector<float> filtered(Device& r_device, std::vector<float> p_color, size_t p_width, size_t p_height, bool p_inPlace) {
  std::vector<float> output(p_color.size(), -1.0f);
  OIDNFilter filter = oidnNewFilter(r_device.device, "RT");
  share(filter, "color", p_color, p_width, p_height);
  share(filter, "output", p_inPlace ? p_color : output, p_width, p_height);
  oidnSetFilter1b(filter, "hdr", true);
  oidnCommitFilter(filter);
  oidnExecuteFilter(filter);
  oidnReleaseFilter(filter);
  EXPECT_EQ(r_device.error(), OIDN_ERROR_NONE);
  return p_inPlace ? p_color : output;
}

TEST(DenoiseLibrary, ReportsBadFiltersAndImagesOnTheDevice) {
  Device d;
  std::string message;
  EXPECT_EQ(oidnNewFilter(d.device, "RTX"), nullptr);
  EXPECT_EQ(d.error(&message), OIDN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(message, "unknown filter type: RTX");
  EXPECT_EQ(d.error(), OIDN_ERROR_NONE) << "a query clears the error";

  std::vector<float> color = noisyPicture(16, 8), albedo = noisyPicture(8, 8);
  OIDNFilter filter = oidnNewFilter(d.device, "RT");
  share(filter, "color", color, 16, 8);
  oidnCommitFilter(filter);
  EXPECT_EQ(d.error(&message), OIDN_ERROR_INVALID_OPERATION);
  EXPECT_EQ(message, "the output image is not set");
  oidnExecuteFilter(filter);
  EXPECT_EQ(d.error(&message), OIDN_ERROR_INVALID_OPERATION);
  EXPECT_EQ(message, "the filter is not committed");
  share(filter, "output", color, 16, 8);
  share(filter, "albedo", albedo, 8, 8);
  oidnCommitFilter(filter);
  EXPECT_EQ(d.error(&message), OIDN_ERROR_INVALID_OPERATION);
  EXPECT_EQ(message, "image sizes differ (16x8, 8x8)");
  oidnSetSharedFilterImage(filter, "albedo", albedo.data(), OIDN_FORMAT_FLOAT4, 16, 8, 0, 0, 0);
  oidnCommitFilter(filter);
  EXPECT_EQ(d.error(), OIDN_ERROR_INVALID_ARGUMENT);
  oidnReleaseFilter(filter);
}

TEST(DenoiseLibrary, CancellingLeavesTheOutputAndReportsCode6) {
  Device d;
  std::vector<float> color = noisyPicture(32, 32), output(color.size(), -1.0f);
  struct Monitor {
    int calls = 0;
    int stopAt = 0;
  };
  for (int stopAt : {0, 3}) {
    Monitor monitor{0, stopAt};
    OIDNFilter filter = oidnNewFilter(d.device, "RTLightmap");
    share(filter, "color", color, 32, 32);
    share(filter, "output", output, 32, 32);
    oidnSetFilterProgressMonitorFunction(
        filter, [](void* p_user, double) { auto* m = static_cast<Monitor*>(p_user); return m->calls++ < m->stopAt; },
        &monitor);
    oidnCommitFilter(filter);
    oidnExecuteFilter(filter);
    std::string message;
    EXPECT_EQ(d.error(&message), OIDN_ERROR_CANCELLED) << "stopped at call " << stopAt;
    EXPECT_EQ(message, "execution was cancelled");
    EXPECT_EQ(monitor.calls, stopAt + 1);
    for (float v : output) ASSERT_EQ(v, -1.0f);
    oidnReleaseFilter(filter);
  }
}

TEST(DenoiseLibrary, InPlaceAndOneThreadGiveTheSameBits) {
  Device d;
  const size_t w = 97, h = 61;  // not a multiple of the row ranges
  const std::vector<float> color = noisyPicture(w, h);
  const std::vector<float> many = filtered(d, color, w, h, false);
  EXPECT_EQ(filtered(d, color, w, h, true), many);
  // Every thread of the budget taken: the caller runs all the ranges alone.
  const uint32_t budget = orvo::threadBudgetSize();
  for (uint32_t i = 0; i < budget; ++i) orvo::takeBudgetThread();
  const std::vector<float> one = filtered(d, color, w, h, false);
  for (uint32_t i = 0; i < budget; ++i) orvo::giveBudgetThread();
  EXPECT_EQ(one, many);
  // It denoised: the flat halves are much flatter than the input.
  auto spread = [&](const std::vector<float>& p_pixels) {
    double sum = 0, sq = 0;
    int n = 0;
    for (size_t y = 4; y < h - 4; ++y)
      for (size_t x = 4; x < w / 2 - 4; ++x, ++n) {
        sum += p_pixels[(y * w + x) * 3];
        sq += p_pixels[(y * w + x) * 3] * p_pixels[(y * w + x) * 3];
      }
    return std::sqrt(sq / n - (sum / n) * (sum / n));
  };
  EXPECT_LT(spread(many), spread(color) * 0.3);
}

// The filter's exact bits, pinned by a hash of its output for fixed inputs: a speed-up of the
// filter must leave every byte as it was. Three runs cover the guided filter with albedo, normal
// and depth (path noise, so the passes run), the same picture without guides but low dynamic
// range, and a noiseless gradient whose pixels are left as they are, as a lightmap. All on one
// device, so the later runs take the working planes the earlier ones left, contents and all.
uint64_t bytesHash(const std::vector<float>& p_pixels) {
  uint64_t hash = 1469598103934665603ull;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p_pixels.data());
  for (size_t i = 0; i < p_pixels.size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

TEST(DenoiseLibrary, OutputBitsStayThoseOfTheReferenceRuns) {
  Device d;
  const size_t w = 131, h = 77;  // wider than the widest pass's taps, not a multiple of the row ranges
  std::vector<float> color = noisyPicture(w, h), albedo(w * h * 3), normal(w * h * 3), depth(w * h);
  std::vector<float> gradient(w * h * 3);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const size_t i = y * w + x;
      const bool left = x < w / 2, top = y < h / 3;
      for (int k = 0; k < 3; ++k) {
        albedo[i * 3 + k] = left ? 0.2f : 0.9f;
        gradient[i * 3 + k] = 0.05f + 0.9f * float(x + y) / float(w + h) * (k == 1 ? 0.5f : 1.0f);
      }
      normal[i * 3 + 0] = 0.0f;
      normal[i * 3 + 1] = top ? 0.7071f : 0.0f;
      normal[i * 3 + 2] = top ? 0.7071f : 1.0f;
      depth[i] = 2.0f + 0.01f * float(y) + (top ? 0.5f : 0.0f);
      color[i * 3 + 1] *= top ? 0.6f : 1.0f;
    }
  struct Run {
    const char* type;
    bool hdr, guides;
    std::vector<float>* color;
    uint64_t hash;
  };
  const Run runs[] = {
      {"RT", true, true, &color, 0xb5470f286ac0fe60ull},
      {"RT", false, false, &color, 0x2a6d420ce43d794eull},
      {"RTLightmap", true, false, &gradient, 0x3d0c40362a787a42ull},
  };
  for (const Run& run : runs) {
    std::vector<float> output(color.size(), -1.0f);
    OIDNFilter filter = oidnNewFilter(d.device, run.type);
    share(filter, "color", *run.color, w, h);
    share(filter, "output", output, w, h);
    if (run.guides) {
      share(filter, "albedo", albedo, w, h);
      share(filter, "normal", normal, w, h);
      oidnSetSharedFilterImage(filter, "depth", depth.data(), OIDN_FORMAT_FLOAT, w, h, 0, 0, 0);
      oidnSetFilter1b(filter, "cleanAux", true);
    }
    oidnSetFilter1b(filter, "hdr", run.hdr);
    oidnCommitFilter(filter);
    oidnExecuteFilter(filter);
    oidnReleaseFilter(filter);
    ASSERT_EQ(d.error(), OIDN_ERROR_NONE);
    EXPECT_NE(output, *run.color) << run.type << " hdr " << run.hdr;
    EXPECT_EQ(bytesHash(output), run.hash) << run.type << " hdr " << run.hdr << " guides " << run.guides;
  }
}

// A pixel near the float maximum in a dim picture: the automatic exposure scales it past the
// largest float, its tone-mapped luminance is not a number, and the noise estimate still files
// it in a band of its own range (it indexed far outside them). The other pixels stay finite.
TEST(DenoiseLibrary, APixelBeyondTheExposuresRangeStaysInsideTheNoiseBands) {
  Device d;
  const size_t w = 64, h = 48;
  std::vector<float> color = noisyPicture(w, h);
  for (float& v : color) v *= 0.01f;
  for (int k = 0; k < 3; ++k) color[(20 * w + 30) * 3 + k] = 3.0e38f;
  std::vector<float> output(color.size(), -1.0f);
  OIDNFilter filter = oidnNewFilter(d.device, "RT");
  share(filter, "color", color, w, h);
  share(filter, "output", output, w, h);
  oidnSetFilter1b(filter, "hdr", true);
  oidnCommitFilter(filter);
  oidnExecuteFilter(filter);
  oidnReleaseFilter(filter);
  ASSERT_EQ(d.error(), OIDN_ERROR_NONE);
  size_t finite = 0;
  for (float v : output) finite += std::isfinite(v) ? 1 : 0;
  EXPECT_GT(finite, output.size() * 9 / 10);
}

// Pictures one pixel high or wide, guided as a render is (the sky has no albedo and no normal):
// the ends have one neighbour each, which tells no firefly from an edge. Three pixels of sky
// with a dark object between them (a 3 x 1 render) keep their sky; they used to be taken down to
// the object's brightness, a quarter of theirs. Between two dark neighbours a lone bright pixel
// still counts as a firefly.
TEST(DenoiseLibrary, PicturesOnePixelAcrossKeepTheirEnds) {
  Device d;
  const float sky[3] = {0.25f, 0.3f, 0.5f}, dark[3] = {0.05f, 0.04f, 0.03f};
  const float none[3] = {0.0f, 0.0f, 0.0f}, grey[3] = {0.8f, 0.8f, 0.8f}, facing[3] = {0.0f, 0.0f, 1.0f};
  auto run = [&](const std::vector<const float*>& p_pixels, size_t p_width, size_t p_height) {
    std::vector<float> color, albedo, normal, output(p_pixels.size() * 3, -1.0f);
    for (const float* pixel : p_pixels) {
      const bool object = pixel == dark;
      color.insert(color.end(), pixel, pixel + 3);
      albedo.insert(albedo.end(), object ? grey : none, (object ? grey : none) + 3);
      normal.insert(normal.end(), object ? facing : none, (object ? facing : none) + 3);
    }
    OIDNFilter filter = oidnNewFilter(d.device, "RT");
    share(filter, "color", color, p_width, p_height);
    share(filter, "albedo", albedo, p_width, p_height);
    share(filter, "normal", normal, p_width, p_height);
    share(filter, "output", output, p_width, p_height);
    oidnSetFilter1b(filter, "hdr", true);
    oidnCommitFilter(filter);
    oidnExecuteFilter(filter);
    oidnReleaseFilter(filter);
    EXPECT_EQ(d.error(), OIDN_ERROR_NONE);
    return output;
  };
  for (const auto& [w, h] : {std::pair<size_t, size_t>{3, 1}, {1, 3}}) {
    const std::vector<float> output = run({sky, dark, sky}, w, h);
    for (size_t end : {size_t(0), size_t(2)})
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(output[end * 3 + k], sky[k], 0.05f * sky[k]) << w << " x " << h << " pixel " << end << " channel " << k;
  }
  const std::vector<float> output = run({dark, sky, dark, dark}, 4, 1);
  EXPECT_LT(output[3] + output[4] + output[5], 0.5f * (sky[0] + sky[1] + sky[2])) << "the lone bright pixel";
}

}  // namespace
