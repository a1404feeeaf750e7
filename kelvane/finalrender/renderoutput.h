// The image side of the final render's outputs: the format code of a path, the extension of a
// code, and writing a rendered image by its format (flat PSD for 3 and 4, EXR for 5 and 6,
// the generic saver by extension otherwise).
#pragma once

#include <cstdint>
#include <string>

#include "finalrender/renderoutputsettings.h"
#include "image/image.h"

namespace orvo {

// The format code of the path's extension (case-insensitive): jpg/jpeg 0, png 1, tga 2, psd 3,
// exr 5, dds 7, pfm/pbm 9, avi 10, mp4 11. False (r_format unchanged) for any other.
bool renderFormatFromPath(const std::string& p_path, uint32_t& r_format);
// "jpg" ... "mp4"; "" for 12 and codes out of range.
const char* renderFormatExtension(uint32_t p_format);
// False, with the error logged, for a still whose format (resolved from the path for code 12) is
// a video's: no image writer takes it, so it is refused before anything renders.
bool stillFormatIsImage(const std::string& p_path, uint32_t p_format);
// Writes the image to the path by the settings' format code; false when it was not written.
bool writeRenderImageFile(const std::string& p_path, const ImageHandle& p_image, const RenderOutputSettings& p_settings);

}  // namespace orvo
