// One face and level of the sky's GGX-filtered reflection cube: for the direction through each
// texel, the reflection cube averaged over the GGX lobe of gloss uGloss with normal and view
// along that direction, at the table's half vectors rotated by the dither, which is what the
// lit pass reads from the cube in the mirror direction.
USE_TEXTURECUBE(tReflectionCubeMap);
#include "../mat/reflection/ggxenvironment.h"

uniform float3 uGGXRands[GGX_IMPORTANCE_SAMPLES];
uniform float uGloss;
uniform float uDither;
uniform int uFace;
uniform float2 uInverseSize;

#include "skyfiltercommon.h"

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float3 n = skyFilterDirection(uFace, IN_POSITION.xy * uInverseSize);
  OUT_COLOR0 = float4(GGXEnvironment(uGGXRands, n, n, uGloss, uDither), 1.0);
}
