// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "video/videoexporter.h"

#include "video/videoexporterffmpeg.h"

namespace orvo {

// Keeps the FFmpeg implementation behind the abstract interface: callers get either an exporter
// whose open has already succeeded, or null.
VideoExporter::~VideoExporter() = default;

std::unique_ptr<VideoExporter> createVideoExporter(const char* p_path, const VideoExportSettings& p_settings,
                                                   std::string* r_reason) {
  auto exporter = std::make_unique<VideoExporterFFmpeg>();
  // Has to precede open(), which consults the flag the moment it fails.
  exporter->setReportsOpenErrors(r_reason == nullptr);
  if (!exporter->open(p_path, p_settings)) {
    if (r_reason) *r_reason = exporter->lastError();
    return nullptr;
  }
  if (r_reason) r_reason->clear();
  return exporter;
}

}  // namespace orvo
