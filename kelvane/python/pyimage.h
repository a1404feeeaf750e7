// orvo.Image: a plugin's handle on a CPU image (one counted reference). Loading a file through
// the constructor, pixel-format conversion, block compression, mipmaps, flipping, colour-space
// conversion, writing a file, duplicating, and making a GPU texture. Methods that make a new
// image (convertPixelFormat, compressBCn) make this wrapper hold it and leave other holders of
// the old image alone; the in-place ones change the image for every holder.
#pragma once

#include "python/pythonapi.h"

namespace orvo {

void fillImageType(PyTypeObject& r_type);

}  // namespace orvo
