// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// libFuzzer entry point for one image file reader, chosen when the target is built
// (KV_FUZZ_READER names the reader function). The input is handed to the reader as a stream
// held in memory; a result, empty or not, is simply dropped. Crashes, sanitizer reports, leaks
// and allocations past libFuzzer's limit are the findings.
#include <cstddef>
#include <cstdint>

#include "core/log.h"
#include "core/memorystream.h"
#include "imagefile/bmpfile.h"
#include "imagefile/ddsfile.h"
#include "imagefile/exrfile.h"
#include "imagefile/hdrfile.h"
#include "imagefile/jpegfile.h"
#include "imagefile/pfmfile.h"
#include "imagefile/pngfile.h"
#include "imagefile/psd.h"
#include "imagefile/sif.h"
#include "imagefile/tgafile.h"
#include "imagefile/tifffile.h"
#include "imagefile/zpic.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::setLogConsole(nullptr, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  orvo::MemoryReadStream stream(p_data, int64_t(p_size));
  orvo::ImageHandle image = KV_FUZZ_READER(stream);
  return 0;
}
