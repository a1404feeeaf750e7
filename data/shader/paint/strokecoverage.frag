// The stroke's coverage in the red of the opacity buffer, for a stroke drawn one splot at a time
// (precomposite.frag). With uFold the splot's step (green of tPrecomposite) is written for the
// stroke blend to unite with the coverage so far, on red only; without it the pass writes zero,
// for a clear that keeps red (green, blue and alpha only).
uniform int uFold;
USE_TEXTURE2D(tPrecomposite);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float step = uFold != 0 ? texture2DLod(tPrecomposite, inTexCoord, 0.0).g : 0.0;
  OUT_COLOR0 = float4(step, 0.0, 0.0, 0.0);
}
