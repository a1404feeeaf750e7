/*
 * Checks that the handles supplied by the application are present, for the device and for a
 * display. Only null is detected; a stale or mismatched handle passes.
 */
#include "cpr/devicedesc.h"

#include "cpr/error.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/devicedesc";

bool DeviceDesc::valid(bool p_report) const {
  const char* kFunction = "cpr::DeviceDesc::valid";
  // Testing stops at the first missing handle: with adapter and queue both null, only the adapter
  // is reported.
  if (!instance) {
    if (p_report) CPR_ERROR(ERROR_DEVICE_NO_INSTANCE, kFunction, "no vulkan instance specified");
    return false;
  }
  if (!adapter) {
    if (p_report) CPR_ERROR(ERROR_DEVICE_NO_ADAPTER, kFunction, "no vulkan adapter specified");
    return false;
  }
  if (!device) {
    if (p_report) CPR_ERROR(ERROR_DEVICE_NO_DEVICE, kFunction, "no vulkan device specified");
    return false;
  }
  if (!queue) {
    if (p_report) CPR_ERROR(ERROR_DEVICE_NO_QUEUE, kFunction, "no vulkan command queue specified");
    return false;
  }
  return true;
}

// The color buffer is the one mandatory member tested here.
bool DisplayDesc::valid(bool p_report) const {
  if (!colorBuffer) {
    if (p_report)
      CPR_ERROR(ERROR_DISPLAY_NO_COLOR_BUFFER, "cpr::DisplayDesc::valid", "no vulkan color buffer specified");
    return false;
  }
  return true;
}

}  // namespace cpr
