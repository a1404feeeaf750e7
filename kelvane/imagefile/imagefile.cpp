// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/imagefile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/filestream.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/memorystream.h"
#include "core/safefilewriter.h"
#include "image/imageops.h"
#include "image/pixelformats.h"
#include "imagefile/bmpfile.h"
#include "imagefile/ddsfile.h"
#include "imagefile/exrfile.h"
#include "imagefile/hdrfile.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/jpegfile.h"
#include "imagefile/pfmfile.h"
#include "imagefile/pngfile.h"
#include "imagefile/psd.h"
#include "imagefile/tgafile.h"
#include "imagefile/tifffile.h"
#include "imagefile/zpic.h"
#include "cpr/pixelformat.h"

namespace orvo {

namespace {

using Reader = ImageHandle (*)(Stream&);
using Writer = bool (*)(ImageHandle, Stream&);
using WritableFormat = uint32_t (*)(uint32_t);

ImageHandle readPNGFile(Stream& p_stream) { return readPNG(p_stream); }
bool writePNGFile(ImageHandle p_image, Stream& p_stream) { return writePNG(static_cast<ImageHandle&&>(p_image), p_stream, false); }
bool writePNGFileWithAlpha(ImageHandle p_image, Stream& p_stream) {
  return writePNG(static_cast<ImageHandle&&>(p_image), p_stream, false, true);
}
bool writeJPEGFile(ImageHandle p_image, Stream& p_stream) {
  return writeJPEG(static_cast<ImageHandle&&>(p_image), p_stream, 0.95f);
}
bool writeEXRFile(ImageHandle p_image, Stream& p_stream) { return writeEXR(static_cast<ImageHandle&&>(p_image), p_stream, false); }
bool writeEXRFileWithAlpha(ImageHandle p_image, Stream& p_stream) {
  return writeEXR(static_cast<ImageHandle&&>(p_image), p_stream, true);
}

// Rows of the file-type table, tried in this order; the first whose extensions match wins.
struct ImageFormatRow {
  FileTypeRow fileType;
  Reader reader;
  Writer writer;                // null: the format is read only
  WritableFormat writable;      // the writer's nearest format; null with the writer
};

constexpr ImageFormatRow kRows[] = {
    {FILE_TYPE_TGA, readTGA, writeTGA, tgaWritableFormat},
    {FILE_TYPE_BMP, readBMP, nullptr, nullptr},
    {FILE_TYPE_DDS, readDDS, writeDDS, ddsWritableFormat},
    {FILE_TYPE_PSD, readPSD, writePSD, psdWritableFormat},
    {FILE_TYPE_PSB, readPSD, writePSD, psdWritableFormat},
    {FILE_TYPE_TIFF, readTIFF, nullptr, nullptr},
    {FILE_TYPE_PNG, readPNGFile, writePNGFile, pngWritableFormat},
    {FILE_TYPE_JPEG, readJPEG, writeJPEGFile, jpegWritableFormat},
    {FILE_TYPE_PFM, readPFM, writePFM, pfmWritableFormat},
    {FILE_TYPE_HDR, readHDR, nullptr, nullptr},
    {FILE_TYPE_EXR, readEXR, writeEXRFile, exrWritableFormat},
    {FILE_TYPE_ZPIC, readZPIC, writeZPIC, zpicWritableFormat},
};

bool matches(const char* p_path, const ImageFormatRow& p_row) { return pathHasFileType(p_path, FileTypeSet(p_row.fileType)); }

const ImageFormatRow* writerRow(const char* p_path) {
  for (const ImageFormatRow& row : kRows) {
    if (row.writer && matches(p_path, row)) return &row;
  }
  return nullptr;
}

void setError(std::string* r_error, const std::string& p_text) {
  if (r_error) *r_error = p_text;
}

// Replaces the handle by a converted copy when the writer takes another format (the caller's
// image never changes); false with "cannot convert A to B" when it cannot be converted.
bool convertForWriter(ImageHandle& r_image, uint32_t p_format, std::string* r_error) {
  if (p_format == r_image->format()) return true;
  // A one-channel half-float picture is grey, as every other one-channel format is when a
  // file holds it in colour channels; its pixel reader gives red alone (the GPU's view of the
  // format), so it goes through the grey one-channel float first. Halves convert exactly.
  ImageHandle source = r_image;
  if (source->format() == cpr::R_FLOAT16 && pixelFormatChannelCount(p_format) >= 3) {
    source = convertImageFormat(source, cpr::R_FLOAT32);
    if (!source) source = r_image;
  }
  ImageHandle converted = convertImageFormat(source, p_format);
  if (!converted) {
    setError(r_error, std::string("cannot convert ") + cpr::pixelFormatName(r_image->format()) + " to " +
                          cpr::pixelFormatName(p_format));
    return false;
  }
  r_image = converted;
  return true;
}

// Encodes the image in memory with the writer, then writes the bytes to the path: a writer
// that refuses the image or fails part-way never touches the file on disk.
bool encodeAndWrite(Writer p_writer, ImageHandle p_image, const char* p_path, std::string* r_error) {
  uint64_t levelBytes = hasLevels(p_image) ? p_image->level(0, 0).byteSize : 0;
  // Room for the whole level up front: encoded files rarely exceed it, and pages not written
  // are never touched.
  MemoryWriteStream encoded(int64_t(levelBytes + 65536), int64_t(levelBytes / 4 + 65536));
  {
    ImageFileErrorScope errors(p_path);
    if (!p_writer(static_cast<ImageHandle&&>(p_image), encoded)) {
      setError(r_error, errors.hasError() ? errors.text() : std::string("cannot encode image ") + p_path);
      return false;
    }
  }

  // Written beside the old file and renamed over it once on disk: a save that fails leaves
  // the old image as it was.
  logDebug("writing image %s", p_path);
  int error = 0;
  if (!writeFileSafely(p_path, encoded.data(), encoded.size(), FILE_OPEN_DEFAULT, &error)) {
    const char* reason = std::strerror(error ? error : EIO);
    logError("cannot write image %s: %s", p_path, reason);
    // The reason alone: callers put the path before it.
    setError(r_error, reason);
    return false;
  }
  return true;
}

}  // namespace

ImageHandle loadImageFile(const char* p_path, bool p_reportOpenFailure, std::string* r_error) {
  if (!p_path || !*p_path) {
    setError(r_error, "no image file named");
    return {};
  }
  FileStream stream;
  if (!stream.open(p_path, FILE_MODE_READ)) {
    if (p_reportOpenFailure) logError("cannot open image %s", p_path);
    setError(r_error, std::string("cannot open image ") + p_path);
    return {};
  }
  logDebug("opening image %s", p_path);
  for (const ImageFormatRow& row : kRows) {
    if (!matches(p_path, row)) continue;
    ImageFileErrorScope errors(p_path);
    ImageHandle image = row.reader(stream);
    if (!image) setError(r_error, errors.hasError() ? errors.text() : std::string("cannot read image ") + p_path);
    return image;
  }
  logError("cannot determine file type of image %s", p_path);
  setError(r_error, std::string("cannot determine file type of image ") + p_path);
  return {};
}

namespace {

bool saveWithRowWriter(ImageHandle p_image, const char* p_path, bool p_keepAlpha, std::string* r_error) {
  if (!p_path || !*p_path) {
    setError(r_error, "no image file named");
    return false;
  }
  // The writer is chosen before the file is touched, so a path no writer takes leaves an
  // existing file as it was.
  const ImageFormatRow* row = writerRow(p_path);
  if (!row) {
    logError("cannot determine file type of image to be written, or incompatible (%s)", p_path);
    setError(r_error, std::string("cannot determine file type of image to be written, or incompatible (") + p_path +
                          ")");
    return false;
  }
  const Writer writer = p_keepAlpha && row->writer == writePNGFile ? writePNGFileWithAlpha : row->writer;
  return encodeAndWrite(writer, static_cast<ImageHandle&&>(p_image), p_path, r_error);
}

}  // namespace

bool saveImageFile(ImageHandle p_image, const char* p_path, std::string* r_error) {
  return saveWithRowWriter(static_cast<ImageHandle&&>(p_image), p_path, false, r_error);
}

bool saveImageFileWithAlpha(ImageHandle p_image, const char* p_path, std::string* r_error) {
  return saveWithRowWriter(static_cast<ImageHandle&&>(p_image), p_path, true, r_error);
}

bool imageFileWrites(const char* p_path, uint32_t p_format) {
  const ImageFormatRow* row = p_path ? writerRow(p_path) : nullptr;
  return row && row->writable(p_format) == p_format;
}

uint32_t imageFileWritableFormat(const char* p_path, uint32_t p_format) {
  const ImageFormatRow* row = p_path ? writerRow(p_path) : nullptr;
  return row ? row->writable(p_format) : p_format;
}

bool saveImageFileConverted(ImageHandle p_image, const char* p_path, std::string* r_error) {
  if (!hasLevels(p_image)) {
    setError(r_error, "no image to save");
    return false;
  }
  if (!convertForWriter(p_image, imageFileWritableFormat(p_path, p_image->format()), r_error)) return false;
  std::string reason;
  if (saveImageFile(std::move(p_image), p_path, &reason)) return true;
  setError(r_error, std::string("cannot save '") + (p_path ? p_path : "") + "': " + reason);
  return false;
}

namespace {

// An image with levels and a named path, or false with the reason.
bool saveRequestHolds(const ImageHandle& p_image, const char* p_path, std::string* r_error) {
  if (!hasLevels(p_image)) {
    setError(r_error, "no image to save");
    return false;
  }
  if (!p_path || !*p_path) {
    setError(r_error, "no image file named");
    return false;
  }
  return true;
}

// The image converted to p_format and written by p_writer, whatever the path's extension.
bool convertAndWrite(ImageHandle p_image, uint32_t p_format, Writer p_writer, const char* p_path,
                     std::string* r_error) {
  if (!convertForWriter(p_image, p_format, r_error)) return false;
  std::string reason;
  if (encodeAndWrite(p_writer, std::move(p_image), p_path, &reason)) return true;
  setError(r_error, std::string("cannot save '") + p_path + "': " + reason);
  return false;
}

}  // namespace

bool saveImageFileAsType(ImageHandle p_image, const char* p_path, uint8_t p_fileType, std::string* r_error) {
  if (!saveRequestHolds(p_image, p_path, r_error)) return false;
  const ImageFormatRow* row = nullptr;
  for (const ImageFormatRow& candidate : kRows)
    if (candidate.writer && candidate.fileType == p_fileType) row = &candidate;
  if (!row) {
    setError(r_error, std::string("no writer for ") + getFileType(p_fileType).description + " files");
    return false;
  }
  const uint32_t format = row->writable(p_image->format());
  return convertAndWrite(std::move(p_image), format, row->writer, p_path, r_error);
}

bool saveEXRFileWithAlpha(ImageHandle p_image, const char* p_path, std::string* r_error) {
  if (!saveRequestHolds(p_image, p_path, r_error)) return false;
  const uint32_t format = exrWritableFormat(p_image->format());
  return convertAndWrite(std::move(p_image), format, writeEXRFileWithAlpha, p_path, r_error);
}

}  // namespace orvo
