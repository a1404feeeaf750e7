// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The C interface over AtrousFilter: reference-counted devices and filters, the per-device
// error record, image and parameter checks.
#include "denoise/oidn.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "denoise/atrousfilter.h"

// Turns the C calls into runs of denoise::AtrousFilter. The image and parameter setters only
// record values on a filter and clear its committed flag; the commit checks the recorded images,
// and the execute call refuses to run until that check has passed. Failures of filter calls go to
// the single error record of the device, which oidnGetDeviceError reads and empties. Each filter
// holds a reference on its device, so the error record and the pooled planes stay alive as long as
// any filter needs them.
struct OIDNDeviceImpl {
  std::atomic<int32_t> references{1};
  std::mutex mutex;
  OIDNError error = OIDN_ERROR_NONE;
  std::string message;   // of the pending error
  // Kept apart from message so that an error set by another thread after the query leaves the
  // returned pointer valid; the next query overwrites it.
  std::string answered;  // the message handed out by the last query
  std::atomic<bool> committed{false};  // filters may be made on other threads
  denoise::PlanePool planes;            // the filters' working planes, kept between runs

  // Keeps the first error until it is queried.
  void setError(OIDNError p_error, const std::string& p_message) {
    std::lock_guard<std::mutex> lock(mutex);
    // Later errors are mostly consequences: after a failed commit, the execute call reports "the
    // filter is not committed", which is dropped here so that the query still answers the cause.
    if (error != OIDN_ERROR_NONE) return;
    error = p_error;
    message = p_message;
  }
};

namespace {

struct SharedImage {
  unsigned char* data = nullptr;
  OIDNFormat format = OIDN_FORMAT_UNDEFINED;
  size_t width = 0, height = 0, pixelStride = 0, rowStride = 0;
};

// The order must match kSlotNames, because the name lookup uses an index into that table as the
// slot.
enum ImageSlot { SLOT_COLOR = 0, SLOT_ALBEDO, SLOT_NORMAL, SLOT_DEPTH, SLOT_OUTPUT, SLOT_COUNT };
const char* const kSlotNames[SLOT_COUNT] = {"color", "albedo", "normal", "depth", "output"};

}  // namespace

struct OIDNFilterImpl {
  std::atomic<int32_t> references{1};
  OIDNDevice device = nullptr;
  bool lightmap = false;
  SharedImage images[SLOT_COUNT];
  bool hdr = false;
  bool cleanAux = false;
  float inputScale = NAN;
  OIDNProgressMonitorFunction monitor = nullptr;
  void* monitorUser = nullptr;
  bool committed = false;
};

namespace {

std::string sizeText(const SharedImage& p_image) {
  return std::to_string(p_image.width) + "x" + std::to_string(p_image.height);
}

// An unset image becomes a view with null data. The format is not carried over; checkImages has
// settled it by then.
denoise::ImageView viewOf(const SharedImage& p_image) {
  denoise::ImageView view;
  view.data = p_image.data;
  view.width = p_image.width;
  view.height = p_image.height;
  view.pixelStride = p_image.pixelStride;
  view.rowStride = p_image.rowStride;
  return view;
}

// The images the filter type reads, checked; false after the error went to the device.
bool checkImages(OIDNFilterImpl& r_filter) {
  const SharedImage& color = r_filter.images[SLOT_COLOR];
  if (!color.data) {
    r_filter.device->setError(OIDN_ERROR_INVALID_OPERATION, "the color image is not set");
    return false;
  }
  if (!r_filter.images[SLOT_OUTPUT].data) {
    r_filter.device->setError(OIDN_ERROR_INVALID_OPERATION, "the output image is not set");
    return false;
  }
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    const SharedImage& image = r_filter.images[slot];
    // Optional images may be unset, and a lightmap filter skips its auxiliary images, so a wrong
    // size or format there does not fail the commit.
    if (!image.data || (r_filter.lightmap && (slot == SLOT_ALBEDO || slot == SLOT_NORMAL || slot == SLOT_DEPTH)))
      continue;
    if (image.format != (slot == SLOT_DEPTH ? OIDN_FORMAT_FLOAT : OIDN_FORMAT_FLOAT3)) {
      r_filter.device->setError(OIDN_ERROR_INVALID_ARGUMENT,
                                std::string("unsupported format of the ") + kSlotNames[slot] + " image");
      return false;
    }
    // Color is the reference size: a 640x480 color with a 320x240 albedo fails with "image sizes
    // differ (640x480, 320x240)".
    if (image.width != color.width || image.height != color.height) {
      r_filter.device->setError(OIDN_ERROR_INVALID_OPERATION,
                                "image sizes differ (" + sizeText(color) + ", " + sizeText(image) + ")");
      return false;
    }
  }
  // Testing color alone is enough, since the loop has found every image it checked to be the same
  // size. A side of 65535 passes, 65536 does not.
  if (color.width == 0 || color.height == 0 || color.width > 65535 || color.height > 65535) {
    r_filter.device->setError(OIDN_ERROR_INVALID_ARGUMENT, "invalid image size " + sizeText(color));
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

OIDNDevice oidnNewDevice(OIDNDeviceType type) {
  if (type != OIDN_DEVICE_TYPE_DEFAULT && type != OIDN_DEVICE_TYPE_CPU) return nullptr;
  return new OIDNDeviceImpl;
}

void oidnRetainDevice(OIDNDevice device) {
  // Relaxed order suffices: the caller already holds a reference, so the count cannot reach zero
  // meanwhile.
  if (device) device->references.fetch_add(1, std::memory_order_relaxed);
}

void oidnReleaseDevice(OIDNDevice device) {
  // fetch_sub returns the count before the decrement, so 1 means the last reference. The
  // acquire-release order makes other threads' earlier writes visible before the delete.
  if (device && device->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete device;
}

void oidnCommitDevice(OIDNDevice device) {
  if (device) device->committed = true;
}

OIDNError oidnGetDeviceError(OIDNDevice device, const char** outMessage) {
  if (!device) {
    if (outMessage) *outMessage = "invalid device";
    return OIDN_ERROR_INVALID_ARGUMENT;
  }
  std::lock_guard<std::mutex> lock(device->mutex);
  const OIDNError error = device->error;
  // Without a pending error the answer is an empty text, so the caller gets a readable pointer
  // either way.
  device->answered = error == OIDN_ERROR_NONE ? std::string() : device->message;
  device->error = OIDN_ERROR_NONE;
  device->message.clear();
  if (outMessage) *outMessage = device->answered.c_str();
  return error;
}

OIDNFilter oidnNewFilter(OIDNDevice device, const char* type) {
  if (!device) return nullptr;
  const bool rt = type && std::strcmp(type, "RT") == 0;
  const bool lightmap = type && std::strcmp(type, "RTLightmap") == 0;
  if (!rt && !lightmap) {
    device->setError(OIDN_ERROR_INVALID_ARGUMENT, std::string("unknown filter type: ") + (type ? type : "(null)"));
    return nullptr;
  }
  if (!device->committed) {
    device->setError(OIDN_ERROR_INVALID_OPERATION, "the device is not committed");
    return nullptr;
  }
  OIDNFilter filter = new OIDNFilterImpl;
  filter->device = device;
  filter->lightmap = lightmap;
  // Lightmaps start as HDR, and oidnSetFilter1b keeps them so.
  filter->hdr = lightmap;
  oidnRetainDevice(device);
  return filter;
}

void oidnRetainFilter(OIDNFilter filter) {
  if (filter) filter->references.fetch_add(1, std::memory_order_relaxed);
}

void oidnReleaseFilter(OIDNFilter filter) {
  if (!filter || filter->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Gives back the reference taken in oidnNewFilter. It may delete the device if the caller
  // released it earlier, and it must come before the delete because it reads the filter.
  oidnReleaseDevice(filter->device);
  delete filter;
}

void oidnSetSharedFilterImage(OIDNFilter filter, const char* name, void* ptr, OIDNFormat format, size_t width,
                              size_t height, size_t byteOffset, size_t bytePixelStride, size_t byteRowStride) {
  if (!filter) return;
  int slot = 0;
  while (slot < SLOT_COUNT && !(name && std::strcmp(name, kSlotNames[slot]) == 0)) ++slot;
  if (slot == SLOT_COUNT) {
    filter->device->setError(OIDN_ERROR_INVALID_ARGUMENT, std::string("unknown image: ") + (name ? name : "(null)"));
    return;
  }
  SharedImage& image = filter->images[slot];
  // The slot is emptied first, so a null pointer leaves it unset with no stale size or strides.
  image = SharedImage{};
  filter->committed = false;
  if (!ptr) return;
  // The format's value equals its number of floats: FLOAT3 gives 3 * 4 = 12 bytes per pixel, and a
  // width of 640 then gives a packed row of 7680 bytes.
  const size_t pixelStride = bytePixelStride ? bytePixelStride : (format == OIDN_FORMAT_UNDEFINED ? 0 : size_t(format) * 4);
  image.data = static_cast<unsigned char*>(ptr) + byteOffset;
  image.format = format;
  image.width = width;
  image.height = height;
  image.pixelStride = pixelStride;
  image.rowStride = byteRowStride ? byteRowStride : pixelStride * width;
}

void oidnSetFilter1b(OIDNFilter filter, const char* name, bool value) {
  if (!filter || !name) return;
  // A false value has no effect on a lightmap filter.
  if (std::strcmp(name, "hdr") == 0) filter->hdr = value || filter->lightmap;
  else if (std::strcmp(name, "cleanAux") == 0) filter->cleanAux = value;
  else filter->device->setError(OIDN_ERROR_INVALID_ARGUMENT, std::string("unknown filter parameter: ") + name);
  filter->committed = false;
}

void oidnSetFilter1f(OIDNFilter filter, const char* name, float value) {
  if (!filter || !name) return;
  if (std::strcmp(name, "inputScale") == 0) filter->inputScale = value;
  else filter->device->setError(OIDN_ERROR_INVALID_ARGUMENT, std::string("unknown filter parameter: ") + name);
  filter->committed = false;
}

void oidnSetFilterProgressMonitorFunction(OIDNFilter filter, OIDNProgressMonitorFunction func, void* userPtr) {
  if (!filter) return;
  // The monitor is not part of what the commit checks, so it can be changed between runs without a
  // new commit.
  filter->monitor = func;
  filter->monitorUser = userPtr;
}

void oidnCommitFilter(OIDNFilter filter) {
  if (!filter) return;
  // A failed check also withdraws an earlier successful commit.
  filter->committed = checkImages(*filter);
}

void oidnExecuteFilter(OIDNFilter filter) {
  if (!filter) return;
  if (!filter->committed) {
    filter->device->setError(OIDN_ERROR_INVALID_OPERATION, "the filter is not committed");
    return;
  }
  denoise::AtrousSettings settings;
  settings.hdr = filter->hdr;
  settings.cleanAux = filter->cleanAux;
  settings.lightmap = filter->lightmap;
  settings.inputScale = filter->inputScale;
  try {
    denoise::AtrousFilter atrous(viewOf(filter->images[SLOT_COLOR]), viewOf(filter->images[SLOT_ALBEDO]),
                                 viewOf(filter->images[SLOT_NORMAL]), viewOf(filter->images[SLOT_DEPTH]),
                                 viewOf(filter->images[SLOT_OUTPUT]), settings, &filter->device->planes);
    // A false result means the run was cancelled, and it is reported like any other error.
    if (!atrous.run(filter->monitor, filter->monitorUser))
      filter->device->setError(OIDN_ERROR_CANCELLED, "execution was cancelled");
  } catch (const std::bad_alloc&) {
    filter->device->setError(OIDN_ERROR_OUT_OF_MEMORY, "out of memory");
  }
}

}  // extern "C"
