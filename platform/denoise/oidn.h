// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The denoise library's C interface: devices, filters over shared images, parameters, a
// progress monitor and the device error query (see README.md for the filter behind it).
//
//   device = oidnNewDevice(OIDN_DEVICE_TYPE_CPU); oidnCommitDevice(device);
//   filter = oidnNewFilter(device, "RT");          // or "RTLightmap"
//   oidnSetSharedFilterImage(filter, "color", pixels, OIDN_FORMAT_FLOAT3, w, h, 0, 0, 0);
//   ... "albedo", "normal", "depth" (RT only), "output"; oidnSetFilter1b(filter, "hdr", true);
//   oidnCommitFilter(filter); oidnExecuteFilter(filter);
//   if (oidnGetDeviceError(device, &message) != OIDN_ERROR_NONE) ...
//
// Errors are kept per device: the first error since the last query is answered (with its
// message, valid until the next call on the device) and cleared by oidnGetDeviceError. Calls
// with a null handle do nothing. Shared images are read and written in place; the caller keeps
// them alive and unchanged while the filter executes. Devices and filters are reference
// counted; a filter holds its device. One thread per filter at a time; a device may serve
// filters on several threads.
#pragma once

#include <cstddef>

extern "C" {

typedef struct OIDNDeviceImpl* OIDNDevice;
typedef struct OIDNFilterImpl* OIDNFilter;

typedef enum {
  OIDN_DEVICE_TYPE_DEFAULT = 0,
  OIDN_DEVICE_TYPE_CPU = 1,
} OIDNDeviceType;

typedef enum {
  OIDN_ERROR_NONE = 0,
  OIDN_ERROR_UNKNOWN = 1,
  OIDN_ERROR_INVALID_ARGUMENT = 2,
  OIDN_ERROR_INVALID_OPERATION = 3,
  OIDN_ERROR_OUT_OF_MEMORY = 4,
  OIDN_ERROR_UNSUPPORTED_HARDWARE = 5,
  OIDN_ERROR_CANCELLED = 6,
} OIDNError;

typedef enum {
  OIDN_FORMAT_UNDEFINED = 0,
  OIDN_FORMAT_FLOAT = 1,
  OIDN_FORMAT_FLOAT2 = 2,
  OIDN_FORMAT_FLOAT3 = 3,
  OIDN_FORMAT_FLOAT4 = 4,
} OIDNFormat;

// Asked with the share of the work done (0..1); false cancels the run.
typedef bool (*OIDNProgressMonitorFunction)(void* userPtr, double n);

// A new device (count 1); null for a type other than default or CPU.
OIDNDevice oidnNewDevice(OIDNDeviceType type);
void oidnRetainDevice(OIDNDevice device);
void oidnReleaseDevice(OIDNDevice device);
void oidnCommitDevice(OIDNDevice device);
OIDNError oidnGetDeviceError(OIDNDevice device, const char** outMessage);

// A new filter of type "RT" or "RTLightmap" (count 1); null with an error for any other type.
OIDNFilter oidnNewFilter(OIDNDevice device, const char* type);
void oidnRetainFilter(OIDNFilter filter);
void oidnReleaseFilter(OIDNFilter filter);
// Images "color", "albedo", "normal", "depth" and "output": three floats per pixel, but one
// for "depth" (any monotonic measure of the distance from the camera; the filter uses its
// local differences only). Strides of 0 mean tightly packed; a null pointer unsets the image.
void oidnSetSharedFilterImage(OIDNFilter filter, const char* name, void* ptr, OIDNFormat format, size_t width,
                              size_t height, size_t byteOffset, size_t bytePixelStride, size_t byteRowStride);
// "hdr", "cleanAux" (booleans) and "inputScale" (float; NaN: chosen from the image).
void oidnSetFilter1b(OIDNFilter filter, const char* name, bool value);
void oidnSetFilter1f(OIDNFilter filter, const char* name, float value);
void oidnSetFilterProgressMonitorFunction(OIDNFilter filter, OIDNProgressMonitorFunction func, void* userPtr);
// Checks the images (set, same size, three floats) and parameters; errors go to the device.
void oidnCommitFilter(OIDNFilter filter);
// Runs the committed filter on the calling thread and the range workers.
void oidnExecuteFilter(OIDNFilter filter);

}  // extern "C"
