// Screen-aligned icons: the quad's corner (-1 to 1) is moved in clip space by the two basis
// vectors, scaled by w so that the icon keeps its size in pixels at any distance.
uniform float4x4 uProjectionMatrix;
uniform float4 uPosition;
uniform float2 uBasisX;
uniform float2 uBasisY;

BEGIN_PARAMS
  INPUT0(float2, inCorner)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float4 clip = mul(uProjectionMatrix, uPosition);
  clip.xy += (uBasisX * inCorner.x + uBasisY * inCorner.y) * clip.w;
  outTexCoord = float2(inCorner.x * 0.5 + 0.5, 0.5 + inCorner.y * 0.5);
  OUT_POSITION = clip;
}
