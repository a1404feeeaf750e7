#include "render/posteffect.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <locale>
#include <sstream>

#include "core/log.h"
#include "core/numbertext.h"
#include "core/stringparse.h"

namespace orvo {

// ---- ColorCurveSet ----

namespace {

void identity(Spline& r_curve) { r_curve.points = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}}; }

bool isIdentityCurve(const Spline& p_curve) {
  const std::vector<Spline::Point>& p = p_curve.points;
  return p.size() == 2 && p[0].x == 0.0f && p[0].y == 0.0f && p[1].x == 1.0f && p[1].y == 1.0f;
}

// A curve taken as stored (a USD camera's points) may hold a NaN or an infinity, and a steep one
// overshoots far past 0..1: the table keeps to 0..1 either way, a NaN reading as 0.
float clamp01(float p_value) { return p_value > 0.0f ? std::min(p_value, 1.0f) : 0.0f; }

}  // namespace

bool ColorCurveSet::isIdentity() const {
  return isIdentityCurve(master) && isIdentityCurve(red) && isIdentityCurve(green) && isIdentityCurve(blue);
}

void ColorCurveSet::resetCurves() {
  identity(master);
  identity(red);
  identity(green);
  identity(blue);
}

ImageHandle ColorCurveSet::buildLUTImage(bool p_float) const {
  ImageDesc desc;
  desc.width = 256;
  desc.format = p_float ? cpr::RGBA_FLOAT32 : cpr::BGRA8;
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return image;
  uint8_t* data = image->level(0, 0).data;
  const Spline* channels[3] = {&red, &green, &blue};
  for (uint32_t i = 0; i < 256; ++i) {
    const float v = float(i) / 255.0f;
    // The curves work on sRGB-encoded values; the table is indexed by linear intensity.
    const float s = v <= 0.0031308f ? 12.92f * v : float(1.055 * std::pow(double(v), 0.4166666666666667) - 0.055);
    float y[3];
    for (int c = 0; c < 3; ++c) y[c] = clamp01(master.evaluate(channels[c]->evaluate(s)));
    if (p_float) {
      const float texel[4] = {y[0], y[1], y[2], 0.0f};
      std::memcpy(data + 16 * i, texel, sizeof(texel));
    } else {
      uint8_t* texel = data + 4 * i;
      texel[0] = uint8_t(y[2] * 255.9f);
      texel[1] = uint8_t(y[1] * 255.9f);
      texel[2] = uint8_t(y[0] * 255.9f);
      texel[3] = 0;
    }
  }
  return image;
}

void ColorCurveSet::updateLUT() {
  ImageHandle image = buildLUTImage(false);
  cpr::TextureDesc desc;
  // An 8-bit table read through an sRGB view gives the shader linear values.
  desc.sRGB = 1;
  lut = hasLevels(image) ? createTextureResource(desc, image, 0) : nullptr;
}

// ---- Names ----

namespace {

const char* const kGrainModes[] = {"Off", "Film", "Digital"};
const char* const kGrainScales[] = {"Fine", "Medium", "Coarse"};
const char* const kToneMaps[] = {"Linear", "Reinhard", "Hejl", "ACES"};

template <size_t N>
const char* nameIn(const char* const (&p_names)[N], int32_t p_value) {
  return p_value >= 0 && size_t(p_value) < N ? p_names[p_value] : "<unknown>";
}

template <size_t N>
int32_t parseIn(const char* const (&p_names)[N], const std::string& p_text) {
  for (size_t i = 0; i < N; ++i)
    if (p_text == p_names[i]) return int32_t(i);
  return 0;
}

}  // namespace

const char* filmGrainModeName(int32_t p_mode) { return nameIn(kGrainModes, p_mode); }
int32_t parseFilmGrainMode(const std::string& p_text) { return parseIn(kGrainModes, p_text); }
const char* filmGrainScaleName(int32_t p_scale) { return nameIn(kGrainScales, p_scale); }
int32_t parseFilmGrainScale(const std::string& p_text) { return parseIn(kGrainScales, p_text); }
const char* toneMapName(int32_t p_toneMap) { return nameIn(kToneMaps, p_toneMap); }

// ---- PostEffect ----

namespace {

// One line of the text form: its key, the kind of its value ('i' int, 'u' unsigned, 'b' bool,
// 'f' float, '4' four floats, 'c' a curve of colorCurves) and where the value lives.
struct TextField {
  const char* key;
  char kind;
  void* at;
};

constexpr size_t kTextFieldCount = 29;

void textFields(PostEffect& r_effect, TextField (&r_fields)[kTextFieldCount]) {
  PostEffect& e = r_effect;
  const TextField fields[kTextFieldCount] = {
      {"toneMap", 'i', &e.toneMap},
      {"brightness", '4', e.brightness},
      {"contrast", '4', e.contrast},
      {"bias", '4', e.bias},
      {"saturation", '4', e.saturation},
      {"sharpen", 'f', &e.sharpen},
      {"sharpenLimit", 'f', &e.sharpenLimit},
      {"bloomColor", '4', e.bloomColor},
      {"bloomSize", 'f', &e.bloomSize},
      {"vignette", '4', e.vignette},
      {"vignetteCurve", 'f', &e.vignetteCurve},
      {"filmGrainMode", 'i', &e.filmGrainMode},
      {"filmGrainPreview", 'b', &e.filmGrainPreview},
      {"filmGrainIntensity", 'f', &e.filmGrainIntensity},
      {"filmGrainTilingMode", 'i', &e.filmGrainTilingMode},
      {"filmGrainDirtIntensity", 'f', &e.filmGrainDirtIntensity},
      {"filmGrainDirtDensity", 'f', &e.filmGrainDirtDensity},
      {"filmGrainDirtSize", 'f', &e.filmGrainDirtSize},
      {"filmGrainSeed", 'u', &e.filmGrainSeed},
      {"barrel", 'f', &e.barrel},
      {"chromaticAberration", '4', e.chromaticAberration},
      {"highlights", 'f', &e.highlights},
      {"shadows", 'f', &e.shadows},
      {"midtones", 'f', &e.midtones},
      {"clarity", 'f', &e.clarity},
      {"*colorCurve", 'c', &e.colorCurves.master},
      {"*colorCurveRed", 'c', &e.colorCurves.red},
      {"*colorCurveGreen", 'c', &e.colorCurves.green},
      {"*colorCurveBlue", 'c', &e.colorCurves.blue},
  };
  std::copy(fields, fields + kTextFieldCount, r_fields);
}

// Reads one curve through the spline text reader (which repairs what it must); false when a
// point's numbers do not read (the points before it stand). A curve of fewer than two points
// (which renders flat, black when empty, and which the curve editor cannot add points to)
// leaves the curve as it was, with a warning.
bool readCurve(std::istream& p_in, const char* p_key, Spline& r_curve) {
  bool broken = false;
  Spline read;
  readSplineText(p_in, read, &broken);
  if (read.points.size() < 2)
    logWarning("post effect curve %s has fewer than two points; the curve is left as it was", p_key);
  else
    r_curve = read;
  return !broken;
}

// Reads the value of one field into it; false (the field unchanged) when it does not read.
bool readValue(std::istream& p_in, const TextField& p_field) {
  switch (p_field.kind) {
    case 'i': {
      int32_t value = 0;
      if (!(p_in >> value)) return false;
      *static_cast<int32_t*>(p_field.at) = value;
      return true;
    }
    case 'u': {
      uint32_t value = 0;
      if (!(p_in >> value)) return false;
      *static_cast<uint32_t*>(p_field.at) = value;
      return true;
    }
    case 'b': {
      bool value = false;
      if (!(p_in >> value)) return false;
      *static_cast<bool*>(p_field.at) = value;
      return true;
    }
    case 'f': {
      float value = 0.0f;
      if (!(p_in >> value)) return false;
      *static_cast<float*>(p_field.at) = value;
      return true;
    }
    case '4': {
      float values[4];
      if (!(p_in >> values[0] >> values[1] >> values[2] >> values[3])) return false;
      std::memcpy(p_field.at, values, sizeof(values));
      return true;
    }
    default:
      return readCurve(p_in, p_field.key + (p_field.key[0] == '*' ? 1 : 0), *static_cast<Spline*>(p_field.at));
  }
}

void writeValue(std::ostream& r_out, const TextField& p_field) {
  switch (p_field.kind) {
    case 'i': r_out << *static_cast<const int32_t*>(p_field.at); break;
    case 'u': r_out << *static_cast<const uint32_t*>(p_field.at); break;
    case 'b': r_out << (*static_cast<const bool*>(p_field.at) ? 1 : 0); break;
    case 'f': writeFloat(r_out, *static_cast<const float*>(p_field.at)); break;
    case '4': {
      const float* values = static_cast<const float*>(p_field.at);
      for (int i = 0; i < 4; ++i) {
        if (i > 0) r_out << ' ';
        writeFloat(r_out, values[i]);
      }
      break;
    }
    default:
      writeSplineText(r_out, *static_cast<const Spline*>(p_field.at));
      break;
  }
}

uint32_t clockSeed() {
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
      std::chrono::system_clock::now().time_since_epoch());
  return uint32_t(uint64_t(ticks.count()));
}

}  // namespace

PostEffect::PostEffect() {
  reset();
  filmGrainSeed = clockSeed();
}

void PostEffect::reset() {
  const uint32_t seed = filmGrainSeed;
  static_cast<PostEffectSettings&>(*this) = PostEffectSettings();
  filmGrainSeed = seed;
  colorCurves.resetCurves();
  colorCurves.updateLUT();
  filmGrainCurves.resetCurves();
  filmGrainCurves.updateLUT();
  // The grain responds from half strength up.
  filmGrainCurves.master.points[0].y = 0.5f;
  filmGrainCurves.master.computeDerivatives();
  filmGrainCurves.updateLUT();
}

bool PostEffect::toString(std::string& r_text) const {
  TextField fields[kTextFieldCount];
  textFields(const_cast<PostEffect&>(*this), fields);
  std::ostringstream out;
  // Files are shared between machines: numbers never take the user's decimal separator.
  out.imbue(std::locale::classic());
  for (const TextField& field : fields) {
    out << field.key << ' ';
    writeValue(out, field);
    out << "\r\n";
  }
  r_text = out.str();
  return true;
}

bool PostEffect::fromString(const std::string& p_text) {
  reset();
  TextField fields[kTextFieldCount];
  textFields(*this, fields);
  std::istringstream in(p_text);
  in.imbue(std::locale::classic());
  std::string token;
  while (in >> token) {
    const TextField* field = nullptr;
    for (const TextField& candidate : fields)
      if (token == candidate.key) field = &candidate;
    if (!field) continue;
    if (!readValue(in, *field)) {
      // Presets and scenes rely on the read succeeding: what came before stays, the rest keeps
      // its default, and the key is named so that a broken preset can be found.
      logWarning("PostEffect::fromString - the value of %s did not read; the rest of the text is ignored",
                 field->key);
      break;
    }
  }
  colorCurves.updateLUT();
  filmGrainCurves.updateLUT();
  return true;
}

float PostEffect::highlightsFactor() const {
  return highlights <= 0.0f ? std::exp2(-highlights) : 1.0f - highlights * 0.125f;
}

float PostEffect::shadowsFactor() const { return std::exp2(-shadows); }

float PostEffect::midtonesFactor() const { return std::exp2(-midtones * 0.25f); }

const char* PostEffect::grainTexturePath() const {
  static const char* const film[] = {"data/texture/grain/film_grain_fine.zpic", "data/texture/grain/film_grain_medium.zpic",
                                     "data/texture/grain/film_grain_coarse.zpic"};
  static const char* const digital[] = {"data/texture/grain/digital_grain_fine.zpic",
                                        "data/texture/grain/digital_grain_medium.zpic",
                                        "data/texture/grain/digital_grain_coarse.zpic"};
  if (filmGrainTilingMode < 0 || filmGrainTilingMode > 2) return nullptr;
  if (filmGrainMode == FILM_GRAIN_FILM) return film[filmGrainTilingMode];
  if (filmGrainMode == FILM_GRAIN_DIGITAL) return digital[filmGrainTilingMode];
  return nullptr;
}

SmartReference<TextureResource> PostEffect::getGrainTexture() const {
  const char* path = grainTexturePath();
  if (!path) return nullptr;
  cpr::TextureDesc desc;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  if (filmGrainMode == FILM_GRAIN_FILM) {
    // Film grain is one channel: read red everywhere.
    for (uint8_t& component : desc.swizzle) component = cpr::SWIZZLE_RED;
    desc.sRGB = 1;
  }
  return getTextureResource(path, desc, TEXTURE_FLAG_WATCH, true);
}

Spline* PostEffect::curve(uint32_t p_index) {
  Spline* curves[8] = {&colorCurves.master,     &colorCurves.red,     &colorCurves.green,     &colorCurves.blue,
                       &filmGrainCurves.master, &filmGrainCurves.red, &filmGrainCurves.green, &filmGrainCurves.blue};
  return p_index < 8 ? curves[p_index] : nullptr;
}

}  // namespace orvo
