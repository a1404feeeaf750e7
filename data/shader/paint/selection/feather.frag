// One direction of the selection's feather: the mean of tTex over uRadius target texels along
// uDirection, centred on the texel, so an edge ramps from 0 to 1 over uRadius texels once both
// directions ran. Past 64 taps the samples spread out and the linear filter fills between.
USE_TEXTURE2D(tTex);
uniform int uRadius;
uniform float2 uDirection;
uniform int2 uTargetSize;

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 size = float2(max(uTargetSize, int2(1, 1)));
  float2 uv = IN_POSITION.xy / size;
  float reach = 0.5 * float(max(uRadius, 0));
  int taps = min(int(ceil(reach)), 32);
  float spacing = taps > 0 ? reach / float(taps) : 0.0;
  float2 step = uDirection / size * spacing;
  float sum = 0.0;
  for (int k = -taps; k <= taps; ++k) sum += texture2DLod(tTex, uv + step * float(k), 0.0).r;
  float value = sum / float(2 * taps + 1);
  OUT_COLOR0 = float4(value, value, value, 1.0);
}
