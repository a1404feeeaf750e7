/*
 * Compares two images of equal size texel by texel and groups the squared differences by level
 * into root-mean-square bins. CompareTextures checks two render targets, reads them back and
 * passes the CPU images to compareImages, which also collects per-texel errors for errorHeatImage
 * when a heat picture is wanted. computeErrorHistogram instead lets a compute shader gather sums
 * and counts in a buffer and takes only the roots on the CPU. The two routes weight their overall
 * rms differently.
 */
#include "layers/texturecompare.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "cpr/buffer.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "image/imageops.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

bool isSixteenBitCompared(uint32_t p_format) {
  return p_format == cpr::RGBA16 || p_format == cpr::R16 || p_format == cpr::RG16;
}

// Formats whose texels are not 8- or 16-bit integers: the float formats, and the packed and
// block formats that no comparison reads as levels.
bool isUncomparedFormat(uint32_t p_format) {
  // This is an allow list: a format that is not named here is refused, so supporting another one
  // also means teaching compareImages its texel layout.
  return !(p_format == cpr::BGRA8 || p_format == cpr::R8 || p_format == cpr::RG8 || isSixteenBitCompared(p_format));
}

int comparedComponents(uint32_t p_format) {
  if (cpr::isTwoChannelFormat(p_format)) return 2;
  if (cpr::isSingleChannelFormat(p_format)) return 1;
  return 4;
}

// The read-back of a texture in read-back order (the last row first).
ImageHandle readBackRows(const TextureResource* p_texture) {
  // The flip puts the rows in the order in which callers supply a level image, so equal offsets
  // address the same texel in all the images.
  ImageHandle image = LayerPaintSupport::textureToImage(p_texture, true);
  if (hasLevels(image)) flipImageVertical(image);
  return image;
}

}  // namespace

void errorRampColor(int p_index, uint8_t r_rgb[3]) {
  static const float kStops[5][3] = {{0, 0, 0}, {0, 0, 0.5f}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
  const int j = p_index < 0 ? 0 : p_index > 255 ? 255 : p_index;
  // Maps 0-255 onto 0-4, where the whole part picks a stop and the rest blends towards the next.
  // Index 100 gives about 1.57: 57 % of the way from dark blue to red, roughly (145, 0, 55).
  const float t = float(j) / 255.0f * 4.0f;
  int k = int(std::floor(t));
  if (k > 4) k = 4;
  const float f = t - float(k);
  // Index 255 lands exactly on the last stop with f = 0; holding next at 4 keeps the read inside
  // the table.
  const int next = k + 1 < 4 ? k + 1 : 4;
  for (int c = 0; c < 3; ++c) r_rgb[c] = uint8_t(((1.0f - f) * kStops[k][c] + f * kStops[next][c]) * 255.0f);
}

ImageHandle errorHeatImage(const std::vector<float>& p_errors, uint32_t p_width, uint32_t p_height) {
  if (p_errors.size() < size_t(p_width) * p_height) return nullptr;
  // Starting at 1 avoids a division by zero and keeps small errors dark: with a largest error of
  // 0.5 the brightest entry is 127, not 255. Above 1 the largest error becomes white.
  float m = 1.0f;
  for (float e : p_errors) m = e > m ? e : m;
  uint8_t ramp[256][3];
  for (int j = 0; j < 256; ++j) errorRampColor(j, ramp[j]);
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return nullptr;
  uint8_t* out = image->level(0, 0).data;
  for (uint32_t r = 0; r < p_height; ++r) {
    // Error rows are in read-back order; the image takes upload order.
    uint8_t* row = out + size_t(p_height - 1 - r) * p_width * 4;
    for (uint32_t x = 0; x < p_width; ++x) {
      const float e = p_errors[size_t(r) * p_width + x] / m;
      int j = int(std::floor(e * 255.0f));
      j = j < 0 ? 0 : j > 255 ? 255 : j;
      // The ramp holds r, g, b while BGRA8 stores blue first, hence the reversed indices.
      row[x * 4 + 0] = ramp[j][2];
      row[x * 4 + 1] = ramp[j][1];
      row[x * 4 + 2] = ramp[j][0];
      row[x * 4 + 3] = 255;
    }
  }
  return image;
}

// Checks everything before touching a texel, then makes one pass that feeds three results: the
// bins by level, the overall total and the per-texel heat errors. An early return leaves *r_heat
// as it was.
ErrorHistogram compareImages(ImageHandle p_a, ImageHandle p_b, ImageHandle p_mask, ImageHandle* r_heat,
                             ImageHandle p_level) {
  ErrorHistogram result;
  if (!hasLevels(p_a) || !hasLevels(p_b)) {
    logInfoRaw("CompareTextures:  null input!\n");
    return result;
  }
  const uint32_t w = p_a->width(), h = p_a->height(), format = p_a->format();
  if (w != p_b->width() || h != p_b->height()) {
    logInfoRaw("CompareTextures:  size mismatch\n");
    return result;
  }
  if (format != p_b->format()) {
    logInfoRaw("CompareTextures: format mismatch\n");
    return result;
  }
  if (p_level && (!hasLevels(p_level) || p_level->format() != format || p_level->width() != w ||
                  p_level->height() != h)) {
    logInfoRaw("CompareTextures:  Invalid value source\n");
    return result;
  }
  if (p_mask && (!hasLevels(p_mask) || p_mask->width() != w || p_mask->height() != h)) {
    logInfoRaw("TextureCompare:  Mask texture provided has incorrect dimensions\n");
    return result;
  }
  if (isUncomparedFormat(format) || (p_mask && isUncomparedFormat(p_mask->format()))) {
    logInfoRaw("TextureCompare:  float textures aren't supported yet\n");
    return result;
  }
  const bool sixteen = isSixteenBitCompared(format);
  const int g = comparedComponents(format);
  const int bytes = sixteen ? 2 : 1;
  const size_t stride = size_t(g) * size_t(bytes);
  // The mask may have another format than the images, so it steps by its own texel size. The
  // deciding byte is number 3 of a BGRA8 texel and number 0 of an R8 texel.
  const size_t maskStride = p_mask ? cpr::bitsPerPixel(p_mask->format()) / 8 : 0;
  const uint8_t* a = p_a->level(0, 0).data;
  const uint8_t* b = p_b->level(0, 0).data;
  const uint8_t* mask = p_mask ? p_mask->level(0, 0).data : nullptr;
  const uint8_t* level = p_level ? p_level->level(0, 0).data : nullptr;
  double sums[256][3] = {};
  uint32_t counts[256][3] = {};
  uint64_t total = 0;
  uint64_t compared = 0;
  std::vector<float> errors;
  // Texels the mask excludes keep this 0 and come out black in the heat picture.
  if (r_heat) errors.assign(size_t(w) * h, 0.0f);
  auto value = [&](const uint8_t* p_texel, int p_component) -> int64_t {
    if (!sixteen) return p_texel[p_component];
    uint16_t v;
    std::memcpy(&v, p_texel + p_component * 2, 2);
    return v;
  };
  const size_t texels = size_t(w) * h;
  for (size_t t = 0; t < texels; ++t) {
    // The last 8-bit component of the mask's texel decides.
    if (mask && mask[t * maskStride + maskStride - 1] == 0) continue;
    ++compared;
    const uint8_t* ta = a + t * stride;
    const uint8_t* tb = b + t * stride;
    float error = 0.0f;
    for (int i = 0; i < g; ++i) {
      // Signed 64-bit values are needed: a 16-bit difference can be negative, and its square
      // reaches 4294836225, beyond a signed 32-bit integer.
      const int64_t va = value(ta, i), vb = value(tb, i);
      const int64_t d = va - vb;
      total += uint64_t(d * d);
      // Only the first three components of 8-bit formats are binned; a fourth one and all 16-bit
      // values count in the total alone. For 10 against 13 without a level image, bin 10 gains one
      // count and a sum of 9.
      if (!sixteen && i < 3) {
        const int lv = level ? level[t * stride + size_t(i)] : int(va);
        counts[lv][i] += 1;
        sums[lv][i] += double(d * d);
      }
      // Differences of square roots weigh dark levels more than bright ones, and the floor drops
      // slight ones: 100 against 25 gives 5 to the power 1.5, floored to 11, while 100 against 90
      // adds 0.
      if (r_heat && d != 0)
        error += std::floor(std::pow(std::fabs(std::sqrt(double(va)) - std::sqrt(double(vb))), 1.5));
    }
    if (r_heat) errors[t] = std::sqrt(error);
  }
  const double s = sixteen ? 1.0 / 256.0 : 1.0;
  result.max = -1.0f;
  // Level 255 is reported too, as the GPU histogram does.
  for (int v = 0; v < 256; ++v) {
    // The components are pooled before the root: differences of 3 and 4 at the same level give
    // sqrt((9 + 16) / 2), about 3.54.
    const double n = double(counts[v][0]) + counts[v][1] + counts[v][2];
    if (n > 0) result.bins[v] = float(std::sqrt((sums[v][0] + sums[v][1] + sums[v][2]) / n) * s);
    if (result.bins[v] > result.max) result.max = result.bins[v];
  }
  // Divides by the texels of the whole image, masked ones included, and not by the number of
  // components, so it is not an average of the bins.
  result.rms = float(std::sqrt(double(total) / (double(w) * double(h)) * s));
  if (compared == 0) logInfoRaw("CompareTextures: no texel compared\n");
  if (r_heat) *r_heat = errorHeatImage(errors, w, h);
  return result;
}

// Repeats most of compareImages' checks on the descriptors, so that a mismatched pair is refused
// before any costly read-back. The mask's format is checked only in compareImages.
ErrorHistogram CompareTextures(SmartReference<TextureResource> p_a, SmartReference<TextureResource> p_b,
                               SmartReference<TextureResource> p_mask, SmartReference<TextureResource>* r_heat,
                               ImageHandle p_level) {
  ErrorHistogram result;
  if (!p_a || !p_b || !p_a->texture().valid() || !p_b->texture().valid()) {
    logInfoRaw("CompareTextures:  null input!\n");
    return result;
  }
  const cpr::TextureDesc& a = p_a->texture().getDesc();
  const cpr::TextureDesc& b = p_b->texture().getDesc();
  if (a.width != b.width || a.height != b.height) {
    char line[160];
    std::snprintf(line, sizeof(line), "CompareTextures:  size mismatch (%i x %i) vs (%i x %i)!\n", int(a.width),
                  int(a.height), int(b.width), int(b.height));
    logInfoRaw(line);
    return result;
  }
  if (a.format != b.format) {
    logInfoRaw("CompareTextures: format mismatch\n");
    return result;
  }
  if (p_level && (!hasLevels(p_level) || p_level->format() != a.format || p_level->width() != a.width ||
                  p_level->height() != a.height)) {
    logInfoRaw("CompareTextures:  Invalid value source\n");
    return result;
  }
  if (!a.renderTarget || !b.renderTarget) {
    logInfoRaw("CompareTextures:  Both textures must be renderTargets to download!\n");
    return result;
  }
  if (p_mask && (!p_mask->texture().valid() || p_mask->texture().getDesc().width != a.width ||
                 p_mask->texture().getDesc().height != a.height)) {
    logInfoRaw("TextureCompare:  Mask texture provided has incorrect dimensions\n");
    return result;
  }
  if (a.format == cpr::RGBA_FLOAT16 || a.format == cpr::R_FLOAT16 || a.format == cpr::RG_FLOAT16 ||
      isUncomparedFormat(a.format)) {
    logInfoRaw("TextureCompare:  float textures aren't supported yet\n");
    return result;
  }
  ImageHandle imageA = readBackRows(p_a.get());
  ImageHandle imageB = readBackRows(p_b.get());
  ImageHandle imageMask = p_mask ? readBackRows(p_mask.get()) : nullptr;
  // The caller's output is not restored here, unlike in computeErrorHistogram; code that draws
  // afterwards must set its own.
  cpr::Render::setOutput(nullptr);
  if (!hasLevels(imageA) || !hasLevels(imageB) || (p_mask && !hasLevels(imageMask))) {
    logInfoRaw("CompareTextures:  null input!\n");
    return result;
  }
  ImageHandle heat;
  result = compareImages(imageA, imageB, imageMask, r_heat ? &heat : nullptr, p_level);
  // Cleared first, so a heat picture that could not be made leaves null and not an older texture.
  if (r_heat) {
    *r_heat = nullptr;
    if (hasLevels(heat)) {
      cpr::TextureDesc desc;
      desc.width = a.width;
      desc.height = a.height;
      desc.format = cpr::BGRA8;
      *r_heat = createTextureResource(desc, heat, TEXTURE_FLAG_SINGLE_LEVEL);
    }
  }
  return result;
}

// Runs in three steps: prepare a zeroed buffer, dispatch the shader over the reference's texels,
// then map the buffer and turn its pairs into roots. Failures return the histogram untouched and,
// unlike in the CPU comparison, log nothing here.
ErrorHistogram computeErrorHistogram(const cpr::Texture* p_reference, const cpr::Texture* p_test,
                                     const cpr::Texture* p_level, cpr::Buffer& r_buffer, bool p_valueOnly) {
  ErrorHistogram result;
  if (!p_reference || !p_test || !p_reference->valid() || !p_test->valid()) return result;
  // The test and level images are read at the reference's texels.
  const cpr::TextureDesc& r = p_reference->getDesc();
  if (p_test->getDesc().width != r.width || p_test->getDesc().height != r.height) return result;
  if (p_level && (p_level->getDesc().width != r.width || p_level->getDesc().height != r.height)) return result;
  const uint32_t format = p_reference->getDesc().format;
  const bool mono = comparedComponents(format) < 4;
  SmartReference<ShaderResource> program = getShaderResource(
      std::string(mono ? "data/shader/paint/quantum/errorHistogramMono.comp" : "data/shader/paint/quantum/errorHistogram.comp"));
  if (!program || !program->waitForShader()) return result;
  // 256 levels x 2 values x 4 bytes. Starting from zeros keeps an earlier call's sums out of this
  // one.
  static const uint8_t kZeros[4096] = {};
  r_buffer.destroy();
  cpr::BufferDesc desc;
  desc.data = kZeros;
  desc.size = sizeof(kZeros);
  desc.type = cpr::BUFFER_LOAD_STORE_RAW;
  if (!r_buffer.create(desc)) return result;
  const cpr::Texture* level = p_level && p_level->valid() ? p_level : p_reference;
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  {
    // The block ends the output's life before the buffer it refers to is mapped.
    cpr::OutputDesc outputDesc;
    outputDesc.loadStore[0].buffer = &r_buffer;
    cpr::Output output;
    if (!output.create(outputDesc)) return result;
    cpr::Render::setOutput(&output);
    cpr::Render::setShader(&program->shader());
    cpr::Render::setTexture("tTex1", p_reference);
    cpr::Render::setTexture("tTex2", p_test);
    cpr::Render::setTexture("tLevelTex", level);
    cpr::Render::setFloat("uMonoLevel", level->getDesc().format == cpr::R8 ? 1.0f : 0.0f);
    if (mono) cpr::Render::setFloat("uTwoComponents", comparedComponents(format) == 2 && !p_valueOnly ? 1.0f : 0.0f);
    const cpr::TextureDesc& size = p_reference->getDesc();
    // Rounds up so that the edge texels are covered: a width of 100 takes 7 groups, spanning 112.
    cpr::Render::dispatch((uint32_t(size.width) + 15) / 16, (uint32_t(size.height) + 15) / 16, 1);
    cpr::Render::setShader(nullptr);
    // Must come before the block closes, or the renderer would be left with the local output after
    // its destruction.
    cpr::Render::setOutput(previous, previousLayer);
  }
  const void* mapped = r_buffer.map(cpr::BUFFER_MAP_READ);
  if (!mapped) return result;
  uint32_t entries[512];
  // Copied out because the mapped pointer must not be used after unmap.
  std::memcpy(entries, mapped, sizeof(entries));
  r_buffer.unmap();
  double sum = 0.0, count = 0.0;
  result.max = -1.0f;
  for (int v = 0; v < 256; ++v) {
    const uint32_t s = entries[v * 2], n = entries[v * 2 + 1];
    sum += s;
    count += n;
    // An empty level keeps its reset bin and avoids 0 / 0; if every level is empty, max and rms
    // both end at -1.
    if (n == 0) continue;
    result.bins[v] = float(std::sqrt(double(s) / double(n)));
    if (result.bins[v] > result.max) result.max = result.bins[v];
  }
  // Weighted by count: levels with sum 50 over 2 and sum 0 over 6 give sqrt(50 / 8) = 2.5, the
  // same as their mean roots 5 and 0 only by coincidence.
  result.rms = count > 0 ? float(std::sqrt(sum / count)) : -1.0f;
  return result;
}

}  // namespace orvo
