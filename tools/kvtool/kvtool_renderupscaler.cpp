// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool render upscaler [--vendor ID] [--validate]
//   Starts the upscaling runtime as application start-up does (before the graphics device),
//   creates the device and logs the start-up result (log lines on standard error). Prints
//   "streamline=0|1 dlss=0|1 vendor=NAME" with the vendor of the adapter in use, or of the PCI
//   vendor id ID (decimal or 0x hexadecimal) in its place.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_renderverbs.h"
#include "render/upscalerruntime.h"

namespace kvtool {

namespace {

bool parseVendor(const std::string& p_text, uint32_t& r_vendor) {
  if (p_text.empty() || p_text[0] == '-') return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(p_text.c_str(), &end, 0);
  if (*end != '\0' || value > 0xFFFFFFFFul) return false;
  r_vendor = uint32_t(value);
  return true;
}

}  // namespace

int runRenderUpscaler(const Args& p_args) {
  bool vendorGiven = false;
  uint32_t vendor = 0;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--validate") continue;
    if (a == "--vendor" && i + 1 < p_args.size()) {
      if (!parseVendor(p_args[++i], vendor)) return fail("render upscaler: bad vendor id " + p_args[i]);
      vendorGiven = true;
    } else {
      return fail("usage: render upscaler [--vendor ID] [--validate]");
    }
  }
  kvtool::logToStandardError();
  orvo::initStreamline();
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  if (!vendorGiven) vendor = cpr::Render::getPlatformInfo().vendorId;
  orvo::logStreamlineStatusFor(vendor);
  std::printf("streamline=%d dlss=%d vendor=%s\n", orvo::isStreamlineInitialized() ? 1 : 0,
              orvo::isDLSSSupported() ? 1 : 0, orvo::gpuVendorName(vendor));
  std::fflush(stdout);
  return gpu.close() ? 0 : 1;
}

}  // namespace kvtool
