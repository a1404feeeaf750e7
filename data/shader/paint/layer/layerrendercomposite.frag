// Composites a texture (tTexture) through a layer pass onto its backing. Also compiled as a
// compute shader (LAYER_COMPUTE): one thread per target texel, written through load/store
// attachment 0. With RASTER_IN_PLACE the rasterised texels write the target through load/store
// attachment 0 too (the colour target is the in-place scratch). The texture has the pass's input
// format.
#include "layerblend.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);

#ifdef LAYER_COMPUTE
COMPUTE(8, 8, 1)
{
  int2 texel;
  if (!layerComputeTexel(GROUP_ID, GROUP_THREAD_ID, texel)) return;
  float4 source;
  LAYER_FETCH(tTexture, texel, source)
  source = layerSourceValue(source);
  imageStore(oLayerTarget, texel, layerComposite(source, texel));
}
#else
BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 texel = int2(IN_POSITION.xy);
  // The texture is read at the map position the target shows, which is the target texel's own
  // unless the pass is aimed at one texel of the map (the colour sampler's 1 x 1 target).
  uint w, h, mips;
  tTexture.GetDimensions(0, w, h, mips);
  int2 at = clamp(int2(inTexCoord * float2(w, h)), int2(0, 0), int2(int(w) - 1, int(h) - 1));
  float4 source = layerSourceValue(tTexture.Load(int3(at, 0)));
#ifdef RASTER_IN_PLACE
  imageStore(oLayerTarget, texel, layerComposite(source, texel));
  OUT_COLOR0 = float4(1.0, 1.0, 1.0, 1.0);
#else
  OUT_COLOR0 = layerComposite(source, texel);
#endif
}
#endif
