// QuickDraw points: one square of uPointSize device pixels per draw, centred on the projected
// uP, built from six vertex indices without vertex input. Points behind the camera vanish.
#include "quickcommon.h"

uniform float uPointSize;
uniform float4 uColor;
uniform float3 uP;

static const float2 kCorners[6] = {float2(-0.5, -0.5), float2(0.5, -0.5), float2(-0.5, 0.5),
                                   float2(-0.5, 0.5), float2(0.5, -0.5), float2(0.5, 0.5)};

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float4, outColor)
END_PARAMS
{
  outColor = uColor;
  float4 clip = quickClip(uP);
  if (clip.w <= 1e-6)
  {
    OUT_POSITION = float4(0.0, 0.0, -1.0, 1.0);
    return;
  }
  float2 pixels = quickPixels(clip) + kCorners[vertexId % 6] * uPointSize;
  OUT_POSITION = float4(quickPixelsToNDC(pixels), clip.z / clip.w, 1.0);
}
