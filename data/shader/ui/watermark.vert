// The watermark stamp: the quad's corner (-1 to 1) spans uBasisX and uBasisY around uPosition,
// all in normalised device coordinates.
uniform float4 uPosition;
uniform float2 uBasisX;
uniform float2 uBasisY;

BEGIN_PARAMS
  INPUT0(float2, inCorner)
  OUTPUT0(float2, outTexCoord)
END_PARAMS
{
  float4 position = uPosition;
  position.xy += uBasisX * inCorner.x + uBasisY * inCorner.y;
  outTexCoord = float2(inCorner.x * 0.5 + 0.5, 0.5 + inCorner.y * 0.5);
  OUT_POSITION = position;
}
