// The colour table pass for channels stored as 8-bit sRGB (uSRGBInput 1), whose sRGB-encoded pass
// values are the stored values: effectcurves.frag without the conversions.
#define CURVES_SRGB_STORAGE
#include "effectcurves.frag"
