// Depth of field splat: the sprite's weighted colour, masked by the aperture shape; the
// blend adds every sprite into the layer, whose alpha sums the weights.
USE_TEXTURE2D(tAperture);

BEGIN_PARAMS
  INPUT0(float4, inColorWeight)
  INPUT1(float2, inApertureCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float shape = texture2DLod(tAperture, inApertureCoord, 0.0).r;
  OUT_COLOR0 = inColorWeight * shape;
}
