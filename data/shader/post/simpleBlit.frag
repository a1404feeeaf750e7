// Plain copy of the input (the part of the destination outside the processed region).
#include "postcommon.h"
USE_TEXTURE2D(tInput);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float4 color = texture2DLod(tInput, inTexCoord, 0.0);
  if (any(isnan(color)) || any(isinf(color))) color = postSampleFinite(tInput, inTexCoord);
  OUT_COLOR0 = color;
}
