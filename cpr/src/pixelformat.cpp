/*
 * Maps a pixel format value to a printable name, falling back to "NONE" for values outside the
 * table.
 */
#include "cpr/pixelformat.h"

namespace cpr {

const char* pixelFormatName(uint32_t p_format) {
  // Indexed directly by format value, so entries must stay in the order of the format constants.
  static const char* const kNames[PIXEL_FORMAT_COUNT] = {
      "BGRA8", "RGBA16",     "RGBA_FLOAT16", "RGBA_FLOAT32", "RGB5_A1",    "RGB10_A2",        "BC1",
      "BC2",   "BC3",        "BC4",          "BC5",          "BC6H",       "BC7",             "R8",
      "R16",   "RG8",        "RG16",         "R_FLOAT16",    "RG_FLOAT16", "R_FLOAT32",       "RG_FLOAT32",
      "R11G11B10_FLOAT",     "DEPTH16",      "DEPTH24",      "DEPTH32_FLOAT", "DEPTH24_STENCIL8"};
  return p_format < PIXEL_FORMAT_COUNT ? kNames[p_format] : "NONE";
}

}  // namespace cpr
