// The stencil value seen at this texel of the surface (paintstencil.h), 1 behind the camera.
#include "paintstencil.h"

BEGIN_PARAMS
  INPUT0(float4, inClip)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float value = inClip.w > 0.0 ? paintStencil(inClip.xy / inClip.w) : 1.0;
  OUT_COLOR0 = float4(value, 0.0, 0.0, 1.0);
}
