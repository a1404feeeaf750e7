/*
 * Converts lights along two paths that share the spot angle, matrix and area rules, so a change to
 * one path usually needs its counterpart in the other. The raster path folds brightness into float
 * colours and sets everything as uniforms. The trace path uploads byte records first and
 * afterwards binds the same two buffers with the light counts; both steps read the list
 * separately, so they must be given the same list in the same order. Between calls only the
 * caller's buffers and one lazily made sampler persist.
 */
#include "render/lightpacking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/angle.h"
#include "cpr/buffer.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/sampler.h"
#include "render/light.h"

namespace orvo {

namespace {

// Column c of the matrix (columns 0-2 are the axes, 3 the position), four components.
void column(const matrix& p_m, int p_column, float* r_out) {
  // Columns lie one after another in memory, so column 3 starts at float 12. The fourth float is
  // copied too, and callers that use that slot for something else must write it afterwards.
  std::memcpy(r_out, p_m.m + 4 * p_column, 4 * sizeof(float));
}

// The light's transform followed by the caller's space.
matrix inSpace(const Light& p_light, const matrix& p_space) { return multiplyMatrix(p_space, p_light.transform); }

// cos (raster) or sin (trace) of half the spot angle, in degrees converted with the float factor.
// A cone wider than 180 degrees is taken as 180: past it the cosine would keep widening the
// raster cone while the sine narrowed the traced one again (300 lit as 60 there).
float halfSpotAngle(const Light& p_light) {
  // The result stays between 0 and 90 degrees, where the sine only rises and the cosine only
  // falls. An angle of -60 gives 30 degrees, and fmin turns a NaN angle into 180.
  return 0.5f * std::fmin(std::fabs(p_light.spotAngle), 180.0f) * kDegreesToRadians;
}

// Other types get -1, the cosine of 180 degrees: no direction has a smaller cosine, so a cone test
// against it passes everywhere.
float spotCosine(const Light& p_light) {
  return p_light.type == LIGHT_SPOT ? std::cos(halfSpotAngle(p_light)) : -1.0f;
}

// 0-255 from a colour channel: clamped to 0..1 and truncated; NaN counts as 0.
uint32_t colorByte(float p_value) {
  // Written as a negated comparison because a comparison with NaN is false; NaN must not reach the
  // integer conversion below.
  if (!(p_value > 0.0f)) return 0;
  return uint32_t(std::min(p_value, 1.0f) * 255.0f);
}

// Widened to 32 bits before the shift so that the high half cannot run into a sign bit. halves(1,
// -1) gives 0xBC003C00.
uint32_t halves(float p_low, float p_high) { return uint32_t(packLightHalf(p_low)) | uint32_t(packLightHalf(p_high)) << 16; }

// Copies bytes because the record is a plain byte array, which promises no alignment for floats or
// words.
void put(uint8_t* r_record, uint32_t p_offset, const void* p_value, size_t p_size) {
  std::memcpy(r_record + p_offset, p_value, p_size);
}
void putWord(uint8_t* r_record, uint32_t p_offset, uint32_t p_value) { put(r_record, p_offset, &p_value, 4); }

// Expects p_m to be the light's matrix already in the caller's space. The writes cover all 48
// bytes without gaps, so the record needs no clearing first.
void packDataRecord(const Light& p_light, const matrix& p_m, float p_unitScale, uint8_t* r_record) {
  const bool directional = p_light.type == LIGHT_DIRECTIONAL;
  put(r_record, 0, p_m.m + (directional ? 8 : 12), 3 * sizeof(float));
  putWord(r_record, 12, halves(0.5f * p_light.getDiameter(), p_light.gelTiling));
  putWord(r_record, 16, halves(p_light.getLengthY(), p_light.getLengthX()));
  putWord(r_record, 20, halves(p_m.m[0], p_m.m[1]));
  putWord(r_record, 24, halves(p_m.m[4], p_m.m[5]));
  putWord(r_record, 28, halves(p_m.m[2], p_m.m[6]));

  float rgb[3];
  p_light.getColor(rgb);
  // A colour of (1, 0.5, 0) packs as 0xFF7F00. The bytes cannot exceed 1.0, which is why
  // brightness travels separately as a float.
  uint32_t flags = colorByte(rgb[2]) | colorByte(rgb[1]) << 8 | colorByte(rgb[0]) << 16;
  if (p_light.castShadows) flags |= 1u << 24;
  const TextureResource* gel = p_light.gelTexture.get();
  if (gel && cpr::isSingleChannelFormat(gel->desc().format)) flags |= 1u << 25;
  putWord(r_record, 32, flags);

  // The division by 255 offsets the range of the colour bytes: white at brightness 1 comes to 255
  // x 1/255 = 1.
  float intensity = p_light.brightness / 255.0f;
  if (!directional) intensity *= p_unitScale * p_unitScale;
  const float area = p_light.getArea();
  // The counterpart of the raster rule, which multiplies by the area when brightness is not
  // normalised. Either way the trace value is the raster value divided by the area: for area 4,
  // 1/4 against 1 when normalised, 1 against 4 when not. Lights without an area skip the division
  // by zero.
  if ((p_light.normalizeBrightness || directional) && area > 0.0f) intensity /= area;
  put(r_record, 36, &intensity, 4);

  uint32_t spot;
  if (p_light.type == LIGHT_SPOT) {
    // The lower limit keeps the sine above zero after packing even for a zero angle, so the sign
    // of the low half alone separates spots from the -1 of other lights.
    spot = halves(std::max(0.0001f, std::fabs(std::sin(halfSpotAngle(p_light)))), std::max(0.0f, p_light.spotSharpness));
  } else {
    const bool oneSided = p_light.shape == LIGHT_SHAPE_RECTANGLE && !p_light.twoSided && area != 0.0f;
    spot = halves(-1.0f, oneSided ? 1.0f : -1.0f);
  }
  putWord(r_record, 40, spot);
  const int32_t gelIndex = gel ? gel->texture().getGlobalIndex() : -1;
  put(r_record, 44, &gelIndex, 4);
}

// Returns the pointer by reference so that creation and release change the same static variable.
cpr::Sampler*& gelSampler() {
  static cpr::Sampler* s_sampler = nullptr;
  return s_sampler;
}

// Sized for the full kMaxLights at once, so later uploads of any count fit: 3072 bytes for the
// data, 4096 for the projections. The stride must fit in 16 bits.
bool createTraceBuffer(cpr::Buffer& r_buffer, uint32_t p_stride) {
  cpr::BufferDesc desc;
  desc.type = cpr::BUFFER_SHADER;
  desc.shaderStride = uint16_t(p_stride);
  desc.size = uint64_t(p_stride) * kMaxLights;
  return r_buffer.create(desc);
}

}  // namespace

uint16_t packLightHalf(float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
  if (std::isnan(p_value)) return 0;
  if (std::fabs(p_value) >= 65504.0f) return uint16_t(sign | 0x7BFFu);
  // 112 is the difference between the float bias 127 and the half bias 15. For 1.5 the exponent is
  // 127 - 112 = 15 and the top mantissa bits are 0x200, giving 0x3E00.
  const int32_t exponent = std::clamp(int32_t((bits >> 23) & 0xFFu) - 112, 0, 31);
  return uint16_t(sign | uint32_t(exponent) << 10 | ((bits >> 13) & 0x3FFu));
}

// Writes just the first lightCount entries of each array; the rest stay uninitialised and must not
// be read.
void computeLightUniforms(const Light* const* p_lights, uint32_t p_count, uint32_t p_shadowCount,
                          const matrix& p_space, int32_t p_unitIndex, LightUniforms& r_uniforms) {
  const uint32_t n = std::min(p_count, kMaxLights);
  r_uniforms.lightCount = int32_t(n);
  // Capped separately from the light count: 70 lights with 40 shadows become 64 and 32.
  r_uniforms.shadowCount = int32_t(std::min(p_shadowCount, kMaxShadowLights));
  const float s = lengthUnitScale(p_unitIndex);
  for (uint32_t i = 0; i < n; ++i) {
    const Light& light = *p_lights[i];
    const bool directional = light.type == LIGHT_DIRECTIONAL;
    const matrix m = inSpace(light, p_space);
    column(m, directional ? 2 : 3, r_uniforms.position[i]);
    column(m, 0, r_uniforms.axisX[i]);
    // Must follow the column copy, which fills this fourth slot with the matrix's own value.
    r_uniforms.axisX[i][3] = spotCosine(light);
    column(m, 1, r_uniforms.axisY[i]);
    r_uniforms.axisY[i][3] = light.spotSharpness;

    float c = light.brightness;
    if (!directional) {
      // Brightness takes the square of the length scale, as a falloff over squared distance
      // requires; directional lights have no distance and skip it.
      c *= s * s;
      const float area = light.getArea();
      if (!light.normalizeBrightness && area > 0.0f) c *= area;
    }
    light.getColor(r_uniforms.color[i]);
    for (float& channel : r_uniforms.color[i]) channel *= c;

    float x = 0.5f * light.getLengthX(), y = 0.5f * light.getLengthY(), z = 0.5f * light.getDiameter();
    // Squeezes directional sizes into a bounded range: a length of 4 gives x = 2, then 1 / 4 =
    // 0.25. However large the light, x and y stay below 0.5 and z below 0.25, while zero stays
    // zero.
    if (directional) {
      x = 0.5f * x / (x + 2.0f);
      y = 0.5f * y / (y + 2.0f);
      z = 0.25f * z / (z + 2.0f);
    }
    r_uniforms.size[i][0] = x;
    r_uniforms.size[i][1] = y;
    r_uniforms.size[i][2] = z;
    r_uniforms.size[i][3] = spotCosine(light);
  }
}

// Acts on the currently bound shader. With no lights the arrays keep their earlier contents, so
// the shader has to go by the count.
void setLightUniforms(const LightUniforms& p_uniforms) {
  const uint32_t n = uint32_t(p_uniforms.lightCount);
  cpr::Render::setInt("uLightCount", p_uniforms.lightCount);
  cpr::Render::setInt("uLightShadowCount", p_uniforms.shadowCount);
  if (n == 0) return;
  cpr::Render::setVec4Array("uLightPosition", &p_uniforms.position[0][0], n);
  cpr::Render::setVec4Array("uLightX", &p_uniforms.axisX[0][0], n);
  cpr::Render::setVec4Array("uLightY", &p_uniforms.axisY[0][0], n);
  cpr::Render::setVec3Array("uLightColor", &p_uniforms.color[0][0], n);
  cpr::Render::setVec4Array("uLightSize", &p_uniforms.size[0][0], n);
}

void bindLightUniforms(const Light* const* p_lights, uint32_t p_count, uint32_t p_shadowCount, const matrix& p_space,
                       int32_t p_unitIndex) {
  LightUniforms uniforms;
  computeLightUniforms(p_lights, p_count, p_shadowCount, p_space, p_unitIndex, uniforms);
  setLightUniforms(uniforms);
}

void packTraceLightRecords(const Light* const* p_lights, uint32_t p_count, const matrix& p_space,
                           const Bounds& p_sceneBox, int32_t p_unitIndex, TraceLightRecords& r_records) {
  const uint32_t n = std::min(p_count, kMaxLights);
  r_records.count = n;
  const float s = lengthUnitScale(p_unitIndex);
  for (uint32_t i = 0; i < n; ++i) {
    Light light = *p_lights[i];
    // Comes before both uses below, so that the shadow matrix and the data record describe the
    // same softened size.
    light.softenDirectionalSize();
    const matrix projection = light.computeShadowMatrix(p_sceneBox, p_unitIndex);
    float* record = r_records.projections + 16 * i;
    std::memcpy(record, projection.m, sizeof(projection.m));
    if (light.type == LIGHT_SPOT) {
      // These elements form the matrix's third row, the depth output, so a spot's record no longer
      // yields a depth.
      record[2] = std::clamp(light.spotVignette, 0.0f, 1.0f);
      record[6] = record[10] = record[14] = 0.0f;
    }
    packDataRecord(light, inSpace(light, p_space), s, r_records.data + kTraceLightDataStride * i);
  }
}

bool packTraceLights(const Light* const* p_lights, uint32_t p_count, const matrix& p_space,
                     const Bounds& p_sceneBox, int32_t p_unitIndex, cpr::Buffer* r_buffers) {
  if (!r_buffers[0].valid() || !r_buffers[1].valid()) {
    if (!createTraceBuffer(r_buffers[0], kTraceLightDataStride) ||
        !createTraceBuffer(r_buffers[1], kTraceLightProjectionStride))
      return false;
  }
  TraceLightRecords records;
  packTraceLightRecords(p_lights, p_count, p_space, p_sceneBox, p_unitIndex, records);
  // An empty list still leaves both buffers created, so they can be bound afterwards.
  if (records.count == 0) return true;
  // Records past the count keep older contents in the buffers. Three lights upload 144 and 192
  // bytes.
  return r_buffers[0].bufferData(records.data, uint64_t(records.count) * kTraceLightDataStride, 0) &&
         r_buffers[1].bufferData(records.projections, uint64_t(records.count) * kTraceLightProjectionStride, 0);
}

void computeTraceLightUniforms(const Light* const* p_lights, uint32_t p_count, float p_skyChooseWeight,
                               TraceLightUniforms& r_uniforms) {
  const uint32_t n = std::min(p_count, kMaxLights);
  // The counters below are incremented, so they must start from zero even when the caller reuses
  // the struct.
  r_uniforms = TraceLightUniforms();
  r_uniforms.countTotal = int32_t(n);
  uint32_t mask[2] = {0, 0};
  for (uint32_t i = 0; i < n; ++i) {
    if (p_lights[i]->type != LIGHT_DIRECTIONAL) ++r_uniforms.countPoint;
    // Light 35 sets bit 3 of the second word. The words are unsigned here because bit 31 is used
    // too.
    if (p_lights[i]->getArea() > 0.0f) mask[i / 32] |= 1u << (i % 32);
  }
  std::memcpy(r_uniforms.areaMask, mask, sizeof(mask));
  // The two values satisfy w + n x p = 1. With three lights and weight 1 both are 0.25; with
  // weight 2 they are 0.5 and 1/6. The weight must lie between 0 and n + 1 for both to be
  // probabilities.
  const float w = p_skyChooseWeight / float(n + 1);
  r_uniforms.choosePDF[0] = w;
  r_uniforms.choosePDF[1] = n > 0 ? (1.0f - w) / float(n) : 1.0f - w;
}

void setTraceLightUniforms(const TraceLightUniforms& p_uniforms, const cpr::Buffer* p_buffers) {
  cpr::Render::setInt("uLightCountTotal", p_uniforms.countTotal);
  cpr::Render::setInt("uLightCountPoint", p_uniforms.countPoint);
  cpr::Render::setVec2Array("uLightChoosePDF", p_uniforms.choosePDF, 1);
  cpr::Render::setInt2Array("uLightAreaMask", p_uniforms.areaMask, 1);
  cpr::Render::setBuffer("bLightData", &p_buffers[0]);
  cpr::Render::setBuffer("bLightProjections", &p_buffers[1]);
  cpr::Sampler*& sampler = gelSampler();
  if (!sampler) {
    // Made once from the default description; a failed creation is tried again next time.
    sampler = new cpr::Sampler;
    // The release deletes the failed sampler and clears the same static that the local reference
    // names, so the test below sees null and skips the binding.
    if (!sampler->create(cpr::SamplerDesc())) releaseLightGelSampler();
  }
  if (sampler) cpr::Render::setSampler("sLightGelSampler", sampler);
}

void bindTraceLightUniforms(const Light* const* p_lights, uint32_t p_count, float p_skyChooseWeight,
                            const cpr::Buffer* p_buffers) {
  TraceLightUniforms uniforms;
  computeTraceLightUniforms(p_lights, p_count, p_skyChooseWeight, uniforms);
  setTraceLightUniforms(uniforms, p_buffers);
}

void releaseLightGelSampler() {
  delete gelSampler();
  gelSampler() = nullptr;
}

}  // namespace orvo
