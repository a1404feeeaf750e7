// Shared by the quantum passes: key and curve reads.
USE_TEXTURE2D_NOSAMPLER(tInterpolator);
USE_TEXTURE2D_NOSAMPLER(tBlack);
USE_TEXTURE2D_NOSAMPLER(tWhite);
USE_TEXTURE2D_NOSAMPLER(tZero);
USE_TEXTURE2D_NOSAMPLER(tMask);
USE_TEXTURE2D_NOSAMPLER(tBlackB);
USE_TEXTURE2D_NOSAMPLER(tWhiteB);
USE_TEXTURE2D_NOSAMPLER(tZeroB);
USE_TEXTURE2D_NOSAMPLER(tCurveR);
USE_TEXTURE2D_NOSAMPLER(tCurveG);
USE_TEXTURE2D_NOSAMPLER(tCurveB);
USE_TEXTURE2D_NOSAMPLER(tCurveRB);
USE_TEXTURE2D_NOSAMPLER(tCurveGB);
USE_TEXTURE2D_NOSAMPLER(tCurveBB);
uniform float uValues[6];
uniform float uUseValue;
uniform float uOpacity;
uniform float uWatermark;
uniform float uNormalization;
uniform float uExtrapolation;
uniform float uModifiedExtrapolation;
uniform float3 uValue;
// 1 when the interpolator holds a value and alpha in red and green (two-component channels).
uniform float uInterpolatorHasAlpha;
// 1 when the edited layer is in Replace on this channel: it lays its colour down as it is, so its
// coverage and opacity reach the alpha only and the colour is the full key's.
uniform float uReplace;
// 1 when the edited layer is in Add on this channel: at coverage a it adds a x to what lies below,
// as the value a x does at full coverage, which the keys hold without the cut at 1 between them.
uniform float uAdd;
// 1 when the edited layer is in Color Dodge on this channel, 2 in Color Burn: the four-component
// curves are joined in a measure of the layer value where those blends run straight.
uniform float uCurveWarp;

// A key texel as stored; split keys are reassembled from their red-green and blue parts.
float4 quantumKey(Texture2D p_rg, Texture2D p_b, int3 p_texel)
{
  float4 v = p_rg.Load(p_texel);
#ifdef QC_SPLIT_BLUE
  v = float4(v.x, v.y, p_b.Load(p_texel).x, 1.0);
#endif
  return v;
}

// The interpolator's value (layer colour, or mask value) and its coverage.
float4 quantumInterpolator(int3 p_texel)
{
  float4 v = tInterpolator.Load(p_texel);
  if (uUseValue > 0.5) return float4(uValue, 1.0);
#ifdef SINGLE_CHANNEL
  v = float4(v.xxx, uInterpolatorHasAlpha > 0.5 ? v.y : 1.0);
#endif
  return v;
}
