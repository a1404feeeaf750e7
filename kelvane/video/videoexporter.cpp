// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "video/videoexporter.h"

#include "video/videoexporterffmpeg.h"

namespace orvo {

VideoExporter::~VideoExporter() = default;

std::unique_ptr<VideoExporter> createVideoExporter(const char* p_path, const VideoExportSettings& p_settings) {
  auto exporter = std::make_unique<VideoExporterFFmpeg>();
  if (!exporter->open(p_path, p_settings)) return nullptr;
  return exporter;
}

}  // namespace orvo
