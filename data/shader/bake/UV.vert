// A vertex placed at its texture coordinate (xy) through the tile scale-bias uScaleBias; the
// third component (the UV island index; 0 for the wireframe's two-component vertices) is passed on.
uniform float4 uScaleBias;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  OUTPUT0(float, outIsland)
END_PARAMS
{
  outIsland = inPosition.z;
  OUT_POSITION = float4(inPosition.xy * uScaleBias.xy + uScaleBias.zw, 0.5, 1.0);
}
