// One pass of the stencil's separable blur, one channel out (the source's red, as the paint
// passes read an unblurred stencil). The output texel at p reads the source at p - padding, so
// a stencil that does not wrap gets room for the blur to spread beyond its edge; a wrapping one
// has no padding and reads around its edges. The kernel is a Gaussian whose radius is
// uBlurAmount x height / 8 texels (the padding the brush model keeps), taken in at most 65 taps.
USE_TEXTURE2D_NOSAMPLER(tStencilTex);
uniform int uWrapping;
uniform int uPaddingPixels;
uniform float2 uTexSize;
uniform float2 uTexSizeInv;
uniform float uBlurAmount;
uniform float2 uSampDir;

float stencilTexel(int2 texel, int2 size)
{
  if (uWrapping != 0) {
    texel = ((texel % size) + size) % size;
  } else if (any(texel < int2(0, 0)) || any(texel >= size)) {
    return 0.0;
  }
  return tStencilTex.Load(int3(texel, 0)).r;
}

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  int2 size = int2(uTexSize + 0.5);
  int2 centre = int2(IN_POSITION.xy) - int2(uPaddingPixels, uPaddingPixels);
  float radius = max(uBlurAmount * uTexSize.y / 8.0, 0.0);
  float sum = 0.0;
  float weights = 0.0;
  if (radius < 0.5) {
    sum = stencilTexel(centre, size);
    weights = 1.0;
  } else {
    int taps = int(min(ceil(radius), 32.0));
    float stride = radius / float(taps);
    float sigma = radius / 2.0;
    for (int i = -taps; i <= taps; ++i) {
      float offset = float(i) * stride;
      float w = exp(-0.5 * offset * offset / (sigma * sigma));
      int2 at = centre + int2(round(uSampDir * offset));
      sum += w * stencilTexel(at, size);
      weights += w;
    }
  }
  OUT_COLOR0 = float4(sum / weights, 0.0, 0.0, 1.0);
}
