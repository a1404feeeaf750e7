// The math cache's field from a texel of the cache as it was fetched. A block-compressed cache
// (BCKEN_CACHE) holds the field in red and the correction of red's compression error in green,
// around 0.5 in steps of a quarter (written by mathcachecorrection.frag); a 16-bit cache holds
// the field in red.
float mathCacheField(float4 p_stored)
{
#ifdef BCKEN_CACHE
  return saturate(p_stored.x + (p_stored.y - 0.5) * 0.25);
#else
  return saturate(p_stored.x);
#endif
}
