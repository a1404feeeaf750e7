// Paint pass: the value of the painted channel at the surface.
#include "../matcommon.h"

uniform float4 uMaterialScaleBias;

float4 MergePaint(MaterialState s, float p_height)
{
  return float4(s.albedo, s.alpha) * (1.0 - p_height) + float4(p_height, p_height, p_height, s.alpha) * p_height;
}
