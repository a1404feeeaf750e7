// PostEffect: one camera's post-processing settings (tone mapping, grading, curves, sharpening,
// bloom, vignette, lens distortion, film grain and dirt) and ColorCurveSet, the four tone curves
// with the 256-entry lookup texture baked from them.
//
// The record's text form is its persistent format, inside scene files (the camera's "pfx") and
// as ".qxpost" preset files: 29 lines "key value..." ending in CRLF, numbers as printf's "%g"
// gives them in the C locale whatever the process locale is. Reading resets first, takes keys in
// any order (the last one given wins), skips unknown words and stops at the first value that
// does not read, with a warning naming its key.
//
// The record never clamps; the post-processing renderer limits what it must. A copy shares the
// source's lookup textures until one side rebuilds its own. Main thread only (the lookups are
// GPU textures).
#pragma once

#include <cstdint>
#include <string>

#include "core/smartreference.h"
#include "core/spline.h"
#include "core/stringable.h"
#include "image/image.h"
#include "resource/textureresource.h"

namespace orvo {

class ColorCurveSet {
 public:
  ColorCurveSet() = default;
  ColorCurveSet(const ColorCurveSet&) = default;
  ColorCurveSet& operator=(const ColorCurveSet&) = default;

  // Every curve has two points, the first at (0, 0) and the second at (1, 1); the second
  // derivatives are not compared.
  bool isIdentity() const;
  // Resets every curve to the points (0, 0, 0) and (1, 1, 0).
  void resetCurves();
  // The curves baked into a 256 x 1 image indexed by linear intensity, holding the curve output
  // of the sRGB-encoded index: BGRA8 bytes (alpha 0), or with p_float RGBA floats (alpha 0).
  ImageHandle buildLUTImage(bool p_float) const;
  // Bakes the 8-bit image and replaces lut by a new texture of it (null when it cannot be made).
  void updateLUT();

  Spline master;
  Spline red;
  Spline green;
  Spline blue;
  SmartReference<TextureResource> lut;
};

enum PostToneMap : int32_t { TONEMAP_LINEAR = 0, TONEMAP_REINHARD = 1, TONEMAP_HEJL = 2, TONEMAP_ACES = 3 };
enum FilmGrainMode : int32_t { FILM_GRAIN_OFF = 0, FILM_GRAIN_FILM = 1, FILM_GRAIN_DIGITAL = 2 };
enum FilmGrainScale : int32_t { FILM_GRAIN_FINE = 0, FILM_GRAIN_MEDIUM = 1, FILM_GRAIN_COARSE = 2 };

// "Off", "Film", "Digital"; "<unknown>" for other values. Parsing compares the whole text and
// gives 0 for anything else.
const char* filmGrainModeName(int32_t p_mode);
int32_t parseFilmGrainMode(const std::string& p_text);
// "Fine", "Medium", "Coarse"; "<unknown>" for other values; parsing likewise.
const char* filmGrainScaleName(int32_t p_scale);
int32_t parseFilmGrainScale(const std::string& p_text);
// "Linear", "Reinhard", "Hejl", "ACES"; "<unknown>" for other values.
const char* toneMapName(int32_t p_toneMap);

// The scalar settings of a post effect with their defaults (in declaration order).
struct PostEffectSettings {
  int32_t toneMap = TONEMAP_LINEAR;
  float brightness[4] = {1, 1, 1, 1};
  float contrast[4] = {1, 1, 1, 1};
  float bias[4] = {1, 1, 1, 0.5f};
  float saturation[4] = {1, 1, 1, 1};
  float sharpen = 0.0f;
  float sharpenLimit = 0.23f;
  float bloomColor[4] = {1, 1, 1, 0};
  float bloomSize = 0.0625f;
  float vignette[4] = {0, 0, 0, 0};
  float vignetteCurve = 0.0f;
  uint32_t filmGrainSeed = 0;
  int32_t filmGrainMode = FILM_GRAIN_OFF;
  bool filmGrainPreview = false;
  float filmGrainIntensity = 0.2f;
  int32_t filmGrainTilingMode = FILM_GRAIN_FINE;
  float filmGrainDirtIntensity = 0.0f;
  float filmGrainDirtDensity = 15.0f;
  float filmGrainDirtSize = 0.25f;
  float filmGrainPlaybackRate = -1.0f;  // copied, not part of the text form
  float barrel = 0.0f;
  float chromaticAberration[4] = {-1, 0, 1, 0};
  float highlights = 0.0f;
  float shadows = 0.0f;
  float midtones = 0.0f;
  float clarity = 0.0f;
};

class PostEffect : public Stringable, public PostEffectSettings {
 public:
  // The defaults, with the grain seed from the clock (low 32 bits of 100-nanosecond ticks).
  PostEffect();
  // Every field copied, the curves point by point; the lookup textures are shared.
  PostEffect(const PostEffect&) = default;
  PostEffect& operator=(const PostEffect&) = default;
  ~PostEffect() override = default;

  // Every default back except the grain seed; all eight curves reset and both lookups rebuilt.
  void reset();
  bool toString(std::string& r_text) const override;
  // Resets, reads the text, rebuilds both lookups; always true (see the file comment).
  bool fromString(const std::string& p_text) override;

  // 2^-highlights for highlights up to 0, else 1 - highlights x 0.125.
  float highlightsFactor() const;
  float shadowsFactor() const;   // 2^-shadows
  float midtonesFactor() const;  // 2^(-midtones x 0.25)
  // The grain noise texture of the mode and scale from the resource cache; null for "Off", an
  // unknown mode or scale, or a file that does not load.
  SmartReference<TextureResource> getGrainTexture() const;
  // Its path; null when the mode and scale name none.
  const char* grainTexturePath() const;

  // Curve index: 0-3 master, red, green, blue of colorCurves; 4-7 those of filmGrainCurves.
  Spline* curve(uint32_t p_index);

  ColorCurveSet colorCurves;
  ColorCurveSet filmGrainCurves;
};

}  // namespace orvo
