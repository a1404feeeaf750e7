// Wireframe pass: the wire colour.
#include "../matcommon.h"

uniform float4 uWireframeColor;

float4 MergeWireframe(MaterialState s)
{
  return float4(uWireframeColor.rgb, uWireframeColor.a * s.alpha);
}
