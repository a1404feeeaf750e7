// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/imagefile.h"

#include "core/filestream.h"
#include "core/filetype.h"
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
#include "imagefile/tgafile.h"
#include "imagefile/tifffile.h"
#include "imagefile/zpic.h"

namespace orvo {

namespace {

using Reader = ImageHandle (*)(Stream&);
using Writer = bool (*)(ImageHandle, Stream&);

ImageHandle readPNGFile(Stream& p_stream) { return readPNG(p_stream); }
bool writePNGFile(ImageHandle p_image, Stream& p_stream) { return writePNG(static_cast<ImageHandle&&>(p_image), p_stream, false); }
bool writeJPEGFile(ImageHandle p_image, Stream& p_stream) {
  return writeJPEG(static_cast<ImageHandle&&>(p_image), p_stream, 0.95f);
}
bool writeEXRFile(ImageHandle p_image, Stream& p_stream) { return writeEXR(static_cast<ImageHandle&&>(p_image), p_stream, false); }

// Rows of the file-type table, tried in this order; the first whose extensions match wins.
struct ImageFormatRow {
  uint8_t fileType;
  Reader reader;
  Writer writer;  // null: the format is read only
};

constexpr ImageFormatRow kRows[] = {
    {1, readTGA, writeTGA},        // tga
    {2, readBMP, nullptr},         // bmp
    {3, readDDS, writeDDS},        // dds
    {4, readPSD, writePSD},        // psd
    {5, readPSD, writePSD},        // psb
    {6, readTIFF, nullptr},        // tif, tiff
    {7, readPNGFile, writePNGFile},  // png
    {8, readJPEG, writeJPEGFile},  // jpg, jpeg
    {9, readPFM, writePFM},        // pfm, pbm
    {10, readHDR, nullptr},        // hdr, rgbe
    {11, readEXR, writeEXRFile},   // exr
    {12, readZPIC, writeZPIC},     // zpic
};

bool matches(const char* p_path, const ImageFormatRow& p_row) { return pathHasFileType(p_path, FileTypeSet(p_row.fileType)); }

}  // namespace

ImageHandle loadImageFile(const char* p_path, bool p_reportOpenFailure) {
  if (!p_path || !*p_path) return {};
  FileStream stream;
  if (!stream.open(p_path, FILE_MODE_READ)) {
    if (p_reportOpenFailure) logError("cannot open image %s", p_path);
    return {};
  }
  logInfo("opening image %s", p_path);
  for (const ImageFormatRow& row : kRows) {
    if (matches(p_path, row)) return row.reader(stream);
  }
  logError("cannot determine file type of image %s", p_path);
  return {};
}

bool saveImageFile(ImageHandle p_image, const char* p_path) {
  if (!p_path || !*p_path) return false;
  // The writer is chosen before the file is touched, so a path no writer takes leaves an
  // existing file as it was.
  Writer writer = nullptr;
  for (const ImageFormatRow& row : kRows) {
    if (row.writer && matches(p_path, row)) {
      writer = row.writer;
      break;
    }
  }
  if (!writer) {
    logError("cannot determine file type of image to be written, or incompatible (%s)", p_path);
    return false;
  }
  // Encoded in memory first: a writer that refuses the image or fails part-way never
  // truncates the file on disk.
  uint64_t levelBytes = hasLevels(p_image) ? p_image->level(0, 0).byteSize : 0;
  // Room for the whole level up front: encoded files rarely exceed it, and pages not written
  // are never touched.
  MemoryWriteStream encoded(int64_t(levelBytes + 65536), int64_t(levelBytes / 4 + 65536));
  if (!writer(static_cast<ImageHandle&&>(p_image), encoded)) return false;

  FileStream stream;
  if (!stream.open(p_path, FILE_MODE_WRITE)) {
    logError("cannot write image %s", p_path);
    return false;
  }
  logInfo("writing image %s", p_path);
  const bool written = stream.write(encoded.data(), encoded.size()) == encoded.size();
  // Committed and closed here: a write, sync or close that failed is a failed save.
  if (!stream.close() || !written) {
    logError("cannot write image %s", p_path);
    return false;
  }
  return true;
}

}  // namespace orvo
