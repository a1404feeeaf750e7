// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Loading and saving images by path: the format's reader or writer is chosen by the path's
// extension through the image rows of the file-type table, and handed a FileStream.
//
// Formats here: tga (read, write), bmp (read), dds (read, write), tif/tiff (read), png (read,
// write), jpg/jpeg (read, write at quality 0.95), pfm/pbm (read, write), hdr/rgbe (read), exr
// (read, write without alpha), psd/psb (flattened image: read, write), zpic (read, write).
//
// Both functions are reentrant: they use only the stream they open and the image they get.
#pragma once

#include "image/image.h"

namespace orvo {

// The image in the file, or empty. A file that cannot be opened is reported ("cannot open
// image %s") only when p_reportOpenFailure is set; an unknown extension and the format's own
// errors are always reported.
ImageHandle loadImageFile(const char* p_path, bool p_reportOpenFailure);

// Writes the image to the path with the writer its extension selects; true when the writer
// succeeded and the file reached the disk. The file is encoded in memory first: when no writer
// takes the extension, or the writer refuses the image, an existing file of that name keeps
// its bytes.
bool saveImageFile(ImageHandle p_image, const char* p_path);

}  // namespace orvo
