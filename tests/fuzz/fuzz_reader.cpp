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
#include "imagefile/psdlayered.h"
#include "imagefile/sif.h"
#include "imagefile/tgafile.h"
#include "imagefile/tifffile.h"
#include "imagefile/zpic.h"

namespace kvfuzz {

// The layer reader as texture slots use it: a pixel layer by its name, then a group by its
// name (which leads to the group's "Composite" layer), from the same document.
inline orvo::ImageHandle readPSDLayers(orvo::Stream& p_stream) {
  orvo::ImageHandle layer = orvo::readPSDLayer(p_stream, "Layer");
  if (!p_stream.seek(0)) return layer;
  return orvo::readPSDLayer(p_stream, "Group");
}

}  // namespace kvfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvo::setLogConsole(nullptr, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_data, size_t p_size) {
  orvo::MemoryReadStream stream(p_data, int64_t(p_size));
  orvo::ImageHandle image = KV_FUZZ_READER(stream);
  return 0;
}
