// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Loading and saving images by path: the format's reader or writer is chosen by the path's
// extension through the image rows of the file-type table, and handed a FileStream.
//
// Formats here: tga (read, write), bmp (read), dds (read, write), tif/tiff (read), png (read,
// write), jpg/jpeg (read, write at quality 0.95), pfm/pbm (read, write), hdr/rgbe (read), exr
// (read, write without alpha; saveEXRFileWithAlpha writes it), psd/psb (flattened image: read,
// write), zpic (read, write).
// Each writer knows which pixel formats it takes; saveImageFileConverted converts to the
// nearest of them first.
//
// Errors go to the log and, when the caller passes r_error, to the caller as the reason the
// format's reader or writer gave (see imagefileerror.h): loads on worker threads get their own.
//
// All functions are reentrant: they use only the stream they open and the image they get.
#pragma once

#include <string>

#include "image/image.h"

namespace orvo {

// The image in the file, or empty. A file that cannot be opened is logged ("cannot open image
// %s") only when p_reportOpenFailure is set; an unknown extension and the format's own errors
// are always logged. On failure r_error (when given) gets the reason whatever is logged.
ImageHandle loadImageFile(const char* p_path, bool p_reportOpenFailure, std::string* r_error = nullptr);

// Writes the image to the path with the writer its extension selects; true when the writer
// succeeded and the file reached the disk. The file is encoded in memory first: when no writer
// takes the extension, or the writer refuses the image, an existing file of that name keeps
// its bytes. On failure r_error (when given) gets the reason.
bool saveImageFile(ImageHandle p_image, const char* p_path, std::string* r_error = nullptr);

// As saveImageFile, for an image whose alpha channel was asked for: a writer that leaves out an
// alpha that is everywhere opaque (PNG) writes it all the same. Other formats as saveImageFile.
bool saveImageFileWithAlpha(ImageHandle p_image, const char* p_path, std::string* r_error = nullptr);

// The pixel format the writer of the path's extension stores an image of p_format in: p_format
// itself when it takes it, else the nearest format it takes. p_format when no writer takes the
// extension (the save then reports it).
uint32_t imageFileWritableFormat(const char* p_path, uint32_t p_format);

// Whether saveImageFile can write an image of p_format to the path: a writer takes the path's
// extension and stores that format as it is.
bool imageFileWrites(const char* p_path, uint32_t p_format);

// Saves a copy converted to imageFileWritableFormat when the image's own format is not written
// as it is; the caller's image never changes. On failure r_error gets "cannot convert A to B"
// or "cannot save 'PATH': reason".
bool saveImageFileConverted(ImageHandle p_image, const char* p_path, std::string* r_error = nullptr);

// Saves with the writer of the given file-type row (FileTypeRow) whatever the path's extension
// says, from a copy converted to a format that writer takes; otherwise as
// saveImageFileConverted. False with "no writer for ..." when the row has none.
bool saveImageFileAsType(ImageHandle p_image, const char* p_path, uint8_t p_fileType, std::string* r_error = nullptr);

// Saves an OpenEXR file with the alpha channel beside B, G and R (the path's extension is not
// consulted), from a copy converted to a format the EXR writer takes; otherwise as
// saveImageFileConverted.
bool saveEXRFileWithAlpha(ImageHandle p_image, const char* p_path, std::string* r_error = nullptr);

}  // namespace orvo
