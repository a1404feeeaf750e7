// Draws a solid colour (uColor) through a layer pass onto its backing; also compiled as a
// compute shader (LAYER_COMPUTE).
#include "layerblend.h"

uniform float4 uColor;

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  imageStore(oLayerTarget, texel, layerComposite(uColor, texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
#ifdef RASTER_IN_PLACE
  // In place: the result goes to the target it was blended with, the colour output is scratch.
  imageStore(oLayerTarget, texel, layerComposite(uColor, texel));
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = layerComposite(uColor, texel);
#endif
}
#endif
