// kvtool sif write IN OUT.sif | read IN.sif OUT
//
// write: loads IN through the image dispatch and stores level 0 as a SIF file.
// read: reads a SIF file and saves the picture through the dispatch by OUT's extension.
// The result line describes the image; log lines go to standard error.
#include <cstdio>
#include <string>

#include "core/filestream.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "imagefile/sif.h"
#include "kvtool.h"
#include "cpr/pixelformat.h"

namespace {

using orvo::ImageHandle;

std::string describe(const ImageHandle& p_image) {
  char text[128];
  std::snprintf(text, sizeof(text), "width %u height %u format %s", p_image->width(), p_image->height(),
                cpr::pixelFormatName(p_image->format()));
  return text;
}

int runWrite(const kvtool::Args& p_args) {
  if (p_args.size() != 3) return kvtool::fail("sif write: use 'sif write IN OUT.sif'");
  std::string loadError;
  ImageHandle image = orvo::loadImageFile(p_args[1].c_str(), true, &loadError);
  if (!orvo::hasLevels(image)) return kvtool::fail("sif write: cannot load '" + p_args[1] + "': " + loadError);
  const std::string description = describe(image);
  // Encoded in memory first, so a refused image leaves no file behind.
  orvo::MemoryWriteStream encoded(65536, 1 << 20);
  if (!orvo::writeSIF(image, encoded)) return kvtool::fail("sif write: cannot store '" + p_args[1] + "' as SIF");
  if (!kvtool::writeOutput(p_args[2], encoded.data(), size_t(encoded.size()))) return kvtool::fail("sif write: cannot write '" + p_args[2] + "'");
  std::printf("%s\n", description.c_str());
  return 0;
}

int runRead(const kvtool::Args& p_args) {
  if (p_args.size() != 3) return kvtool::fail("sif read: use 'sif read IN.sif OUT'");
  orvo::FileStream file(p_args[1].c_str(), orvo::FILE_MODE_READ);
  if (!file.isOpen()) return kvtool::fail("sif read: cannot open '" + p_args[1] + "'");
  ImageHandle image = orvo::readSIF(file);
  if (!orvo::hasLevels(image)) return kvtool::fail("sif read: cannot read '" + p_args[1] + "'");
  const std::string description = describe(image);
  if (!orvo::saveImageFile(image, p_args[2].c_str())) return kvtool::fail("sif read: cannot save '" + p_args[2] + "'");
  std::printf("%s\n", description.c_str());
  return 0;
}

int runSif(const kvtool::Args& p_args) {
  kvtool::logToStandardError();
  if (!p_args.empty() && p_args[0] == "write") return runWrite(p_args);
  if (!p_args.empty() && p_args[0] == "read") return runRead(p_args);
  return kvtool::fail("sif: use 'sif write IN OUT.sif' or 'sif read IN.sif OUT'");
}

KVTOOL_AREA("sif",
            "kvtool sif write IN OUT.sif        (level 0 of IN as a SIF file)\n"
            "kvtool sif read IN.sif OUT         (a SIF file saved as OUT)",
            runSif);

}  // namespace
