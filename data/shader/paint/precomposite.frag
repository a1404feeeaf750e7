// The stroke buffer with the project selection: red = the stroke's flow, held to its opacity,
// times the selection; green = the opacity.
//
// With uSingleSplot (a material fitted to the brush: one splot at a time, each laid over what the
// ones before it left) the red of tOpacity holds the stroke's coverage so far, T, which the
// splots' own clears keep. The splot takes it to T' = max(T, min(T + f - T f, opacity)), so
// the stroke as a whole stays within its opacity as a batched stroke does; red is the step that,
// laid over the layer, brings its coverage from s T to s T' (s the selection), and green the
// step that, united with T, gives T' (for the stroke's coverage, see strokecoverage.frag).
uniform float2 uBufferSizeInv;
uniform int uSingleSplot;
USE_TEXTURE2D(tFlow);
USE_TEXTURE2D(tOpacity);
USE_TEXTURE2D(tSelection);

BEGIN_PARAMS
  INPUT0(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = inTexCoord;
  float flow = texture2DLod(tFlow, uv, 0.0).r;
  float4 opacityTexel = texture2DLod(tOpacity, uv, 0.0);
  float opacity = opacityTexel.a;
  float selection = texture2DLod(tSelection, uv, 0.0).r;
  if (uSingleSplot != 0) {
    float before = saturate(opacityTexel.r);
    float after = max(before, min(before + flow - before * flow, opacity));
    float step = before < 1.0 ? saturate((after - before) / (1.0 - before)) : 0.0;
    float shown = before * selection;
    float layered = shown < 1.0 ? saturate((after - before) * selection / (1.0 - shown)) : 0.0;
    OUT_COLOR0 = float4(layered, step, 0.0, 1.0);
  } else {
    OUT_COLOR0 = float4(min(flow, opacity) * selection, opacity, 0.0, 1.0);
  }
}
