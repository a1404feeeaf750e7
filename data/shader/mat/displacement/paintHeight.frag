// The height a displacement map gives a painted point (the paint pass's height channel).
#include "../matcommon.h"

USE_TEXTURE2D(tDisplacementHeightMap);
uniform float4 uDisplacementSwizzle;
uniform float2 uDisplacementScaleBias;

float PaintHeight(float2 p_texCoord)
{
  return dot(texture2DLod(tDisplacementHeightMap, p_texCoord, 0.0), uDisplacementSwizzle);
}
#define MATERIAL_PAINT_HEIGHT PaintHeight
