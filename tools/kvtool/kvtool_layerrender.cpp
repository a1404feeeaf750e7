// kvtool layers: the layer renderer's verbs.
//
//   layers permutation [FIELD=V]... [--spv-out DIR] [--validate]
//       a layer pass from fields, made into a shader permutation:
//       "key=0xHEX16 hash=0xHEX16 defines=D1,D2,..."; with --spv-out the permutation's shader
//       is compiled and each stage written as DIR/STAGE.spv ("compiled stage=S path=P").
//       Fields: channel, blend, backing, mask, maskLUT, compute, computeSparse (sparse
//       coverage on), sparse, paintComposite, fitToBrush, output16, srgb, emulateSrgb,
//       sectorWidth, sectorHeight, sparsePadding, inputMaps (comma list of slots), projector
//       (1, 2, 4, 16), positional, triplanar, planar, rasterInPlace, backingLoadStore,
//       generateGeometry, noSparseTextureBranch, sparseTextureInput.
//   layers blend TOP BOTTOM -o OUT --mode M [--opacity O] [--mask MASK] [--channel C]
//       [--format CODE] [--compute] [--validate]
//       composites TOP as a texture layer over BOTTOM through the blend stage;
//       "blend mode=M size=WxH format=CODE path=raster|compute".
//   layers pool STEP... [--validate]
//       acquire:WxH:CODE[:LH], solid:CODE:R,G,B,A, recycle:K, allocate:K[:WxH], empty;
//       per step "step=K buffer=ID texture=0|1 ok=0|1 color=R,G,B,A", last
//       "pool textures=N bytes=B created=C".
#include "kvtool_layerrender.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool_gpusession.h"
#include "layers/bufferpool.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/layershaderlibrary.h"
#include "resource/shadercompilercache.h"
#include "resource/shaderdefines.h"

namespace kvtool {

namespace {

using orvo::BufferPool;
using orvo::ChannelFormat;
using orvo::LayerRenderPass;
using orvo::LayerShaderLibrary;
using orvo::SmartReference;

bool parseNumber(const std::string& p_text, long long& r_value) { return kvtool::parseInt(p_text, r_value); }

// ---- half floats --------------------------------------------------------------------------

uint16_t floatToHalf(float p_value) {
  uint32_t bits;
  std::memcpy(&bits, &p_value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFFu;
  // Infinity and NaN must be taken out first, because their rebased exponent of 143 would also
  // pass the overflow test below and turn a NaN into infinity. The 0x200 bit keeps a NaN's
  // mantissa from being zero.
  if (((bits >> 23) & 0xFF) == 0xFF) return uint16_t(sign | 0x7C00u | (mantissa ? 0x200u : 0));
  if (exponent >= 31) return uint16_t(sign | 0x7C00u);
  if (exponent <= 0) {
    // Magnitudes below 2^-25 are less than half of the smallest half float, 2^-24, and become a
    // signed zero.
    if (exponent < -10) return uint16_t(sign);
    // A subnormal half has no implied leading one, so the bit is made explicit and then shifted
    // into place. At exponent -10 the shift is 24: the kept part is 0, the bit just below it is
    // the leading one, and rounding gives 1, the smallest subnormal.
    mantissa |= 0x800000u;
    const uint32_t shift = uint32_t(14 - exponent);
    uint32_t half = mantissa >> shift;
    if ((mantissa >> (shift - 1)) & 1u) ++half;
    return uint16_t(sign | half);
  }
  uint32_t half = sign | (uint32_t(exponent) << 10) | (mantissa >> 13);
  // The carry may run from the mantissa into the exponent, which is the right result: 65520 starts
  // as 0x7BFF and rounds to 0x7C00, infinity.
  if (mantissa & 0x1000u) ++half;
  return uint16_t(half);
}

// The inverse of floatToHalf. The mantissa is scaled as a whole number, so the power of two
// includes the ten mantissa bits: 0x3C00 has exponent 15 and gives 1024 * 2^(15-25) = 1. Exponent
// 0 covers zero and the subnormals, in steps of 2^-24.
float halfToFloat(uint16_t p_half) {
  const uint32_t sign = uint32_t(p_half & 0x8000u) << 16;
  const uint32_t exponent = (p_half >> 10) & 0x1F;
  const uint32_t mantissa = p_half & 0x3FFu;
  float value;
  if (exponent == 0)
    value = std::ldexp(float(mantissa), -24);
  else if (exponent == 31)
    value = mantissa ? NAN : INFINITY;
  else
    value = std::ldexp(float(mantissa | 0x400u), int(exponent) - 25);
  return sign ? -value : value;
}

// ---- texel packing of the formats the verbs read and write ---------------------------------

// Channels and bytes per channel of the formats handled here; false for others.
bool texelLayout(uint32_t p_format, int& r_channels, int& r_bytes, bool& r_float) {
  switch (p_format) {
    case cpr::BGRA8: r_channels = 4; r_bytes = 1; r_float = false; return true;
    case cpr::RGBA16: r_channels = 4; r_bytes = 2; r_float = false; return true;
    case cpr::RGBA_FLOAT16: r_channels = 4; r_bytes = 2; r_float = true; return true;
    case cpr::RGBA_FLOAT32: r_channels = 4; r_bytes = 4; r_float = true; return true;
    case cpr::R8: r_channels = 1; r_bytes = 1; r_float = false; return true;
    case cpr::R16: r_channels = 1; r_bytes = 2; r_float = false; return true;
    case cpr::RG8: r_channels = 2; r_bytes = 1; r_float = false; return true;
    case cpr::RG16: r_channels = 2; r_bytes = 2; r_float = false; return true;
    case cpr::R_FLOAT16: r_channels = 1; r_bytes = 2; r_float = true; return true;
    case cpr::RG_FLOAT16: r_channels = 2; r_bytes = 2; r_float = true; return true;
    case cpr::R_FLOAT32: r_channels = 1; r_bytes = 4; r_float = true; return true;
    case cpr::RG_FLOAT32: r_channels = 2; r_bytes = 4; r_float = true; return true;
    default: return false;
  }
}

// Texel i of packed data as RGBA floats (missing channels: 0, alpha 1; BGRA8 swizzled).
void unpackTexel(const uint8_t* p_data, uint32_t p_format, size_t p_index, float r_rgba[4]) {
  int channels = 4, bytes = 1;
  bool isFloat = false;
  texelLayout(p_format, channels, bytes, isFloat);
  const uint8_t* texel = p_data + p_index * size_t(channels * bytes);
  // These defaults remain for channels the format does not have, so an R8 texel of 255 becomes
  // 1,0,0,1.
  float values[4] = {0, 0, 0, 1};
  for (int c = 0; c < channels; ++c) {
    const uint8_t* v = texel + c * bytes;
    if (bytes == 1) values[c] = float(*v) / 255.0f;
    else if (bytes == 2 && !isFloat) values[c] = float(uint16_t(v[0] | (v[1] << 8))) / 65535.0f;
    else if (bytes == 2) values[c] = halfToFloat(uint16_t(v[0] | (v[1] << 8)));
    else std::memcpy(&values[c], v, 4);
  }
  if (p_format == cpr::BGRA8) std::swap(values[0], values[2]);
  for (int c = 0; c < 4; ++c) r_rgba[c] = values[c];
}

void packTexel(const float p_rgba[4], uint32_t p_format, uint8_t* r_texel) {
  int channels = 4, bytes = 1;
  bool isFloat = false;
  texelLayout(p_format, channels, bytes, isFloat);
  float values[4] = {p_rgba[0], p_rgba[1], p_rgba[2], p_rgba[3]};
  if (p_format == cpr::BGRA8) std::swap(values[0], values[2]);
  if (channels == 2) values[1] = p_rgba[3];
  for (int c = 0; c < channels; ++c) {
    uint8_t* v = r_texel + c * bytes;
    // The clamped value is used for the integer formats, where a value outside 0 to 1 would wrap
    // in the cast. The float formats below store values[c] unclamped, so values above 1 and
    // negative ones survive.
    const float clamped = std::fmin(std::fmax(values[c], 0.0f), 1.0f);
    if (bytes == 1) {
      *v = uint8_t(std::lround(clamped * 255.0f));
    } else if (bytes == 2 && !isFloat) {
      const uint16_t u = uint16_t(std::lround(clamped * 65535.0f));
      v[0] = uint8_t(u);
      v[1] = uint8_t(u >> 8);
    } else if (bytes == 2) {
      const uint16_t h = floatToHalf(values[c]);
      v[0] = uint8_t(h);
      v[1] = uint8_t(h >> 8);
    } else {
      std::memcpy(v, &values[c], 4);
    }
  }
}

// A loaded image as RGBA floats, row 0 first; false (with r_error) for unreadable files.
bool loadFloatImage(const std::string& p_path, uint32_t& r_width, uint32_t& r_height, std::vector<float>& r_rgba,
                    std::string& r_error) {
  std::string error;
  orvo::ImageHandle image = orvo::loadImageFile(p_path.c_str(), false, &error);
  if (!image || !image->isAllocated()) {
    r_error = "cannot read " + p_path + (error.empty() ? "" : ": " + error);
    return false;
  }
  int channels, bytes;
  bool isFloat;
  // A format without a known layout is refused before any texel is touched, with its code in the
  // message.
  if (!texelLayout(image->format(), channels, bytes, isFloat)) {
    r_error = p_path + ": pixel format " + std::to_string(image->format()) + " is not supported here";
    return false;
  }
  r_width = image->width();
  r_height = image->height();
  const orvo::ImageLevel& level = image->level(0, 0);
  r_rgba.resize(size_t(r_width) * r_height * 4);
  for (size_t i = 0; i < size_t(r_width) * r_height; ++i) unpackTexel(level.data, image->format(), i, &r_rgba[i * 4]);
  return true;
}

// A texture of the format holding the given RGBA floats (row 0 first).
SmartReference<orvo::TextureResource> makeTexture(const std::vector<float>& p_rgba, uint32_t p_width,
                                                  uint32_t p_height, const ChannelFormat& p_format) {
  const uint32_t code = p_format.toTextureFormat();
  int channels, bytes;
  bool isFloat;
  // An unsupported format or a failed allocation gives an empty reference, which runBlend tests
  // before drawing.
  if (!texelLayout(code, channels, bytes, isFloat)) return SmartReference<orvo::TextureResource>();
  orvo::ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = uint8_t(code);
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image || !image->isAllocated()) return SmartReference<orvo::TextureResource>();
  uint8_t* data = image->level(0, 0).data;
  // Texels are written back to back, with a stride of channels * bytes, so RGBA_FLOAT16 advances 8
  // bytes at a time.
  for (size_t i = 0; i < size_t(p_width) * p_height; ++i) packTexel(&p_rgba[i * 4], code, data + i * size_t(channels * bytes));
  cpr::TextureDesc textureDesc = p_format.makeTextureDesc(p_width, p_height, false, cpr::SamplerDesc());
  // This texture is just sampled as a source, so the render target and load/store uses are
  // switched off whatever makeTextureDesc chose.
  textureDesc.renderTarget = 0;
  textureDesc.loadStore = 0;
  return orvo::createTextureResource(textureDesc, image, 0);
}

// Reads a textured buffer back as RGBA floats, row 0 first.
bool readBuffer(BufferPool::Buffer& r_buffer, std::vector<float>& r_rgba) {
  if (!r_buffer.hasGpuTexture() || !r_buffer.colorOutput.valid()) return false;
  const uint32_t code = r_buffer.gpuTexture()->getDesc().format;
  int channels, bytes;
  bool isFloat;
  if (!texelLayout(code, channels, bytes, isFloat)) return false;
  const uint32_t w = uint32_t(r_buffer.width()), h = uint32_t(r_buffer.height());
  const size_t stride = size_t(channels * bytes);
  std::vector<uint8_t> raw(size_t(w) * h * stride);
  // The output is global render state, so the current one is kept and put back. The restore comes
  // before the test of ok so that a failed copy does not leave this buffer bound.
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&r_buffer.colorOutput);
  cpr::Rect rect;
  rect.width = int32_t(w);
  rect.height = int32_t(h);
  const bool ok = cpr::Render::copyOutputToMemory(raw.data(), rect, 0);
  cpr::Render::setOutput(previous);
  if (!ok) return false;
  r_rgba.resize(size_t(w) * h * 4);
  // The copy has the last row first.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      unpackTexel(raw.data(), code, size_t(h - 1 - y) * w + x, &r_rgba[(size_t(y) * w + x) * 4]);
  return true;
}

// A format code as a channel format; the channel's own format (sRGB for colour channels)
// keeps its sRGB flag when the code is that format.
bool formatFromCode(const std::string& p_text, int32_t p_channel, ChannelFormat& r_format) {
  long long code = 0;
  // The range is tested while the code is still signed and wide, before the casts to uint32_t and
  // uint8_t could wrap it. A code in range is refused as well when texelLayout has no entry for
  // it, since makeTexture and readBuffer could not handle it.
  if (!parseNumber(p_text, code) || code < 0 || code > 25) return false;
  int channels, bytes;
  bool isFloat;
  if (!texelLayout(uint32_t(code), channels, bytes, isFloat)) return false;
  r_format = ChannelFormat(uint8_t(code), false);
  (void)p_channel;
  return true;
}

// ---- permutation ----------------------------------------------------------------------------

// Textures are never bound by this verb: the pass only needs to know which are present.
const cpr::Texture* presentTexture() {
  // One static object serves every slot. Its address is what matters, as a non-null pointer
  // marking the texture as present.
  static cpr::Texture texture;
  return &texture;
}

// Applies one FIELD=V argument to the pass. Nearly all fields hold a number, so inputMaps, which
// holds a list, is handled before the value is parsed as one. Fields are applied in command line
// order, and when two of them set the same member the later one wins.
bool applyField(LayerRenderPass& r_pass, const std::string& p_name, const std::string& p_value,
                uint8_t& r_sparseTextureInput, std::string& r_error) {
  if (p_name == "inputMaps") {
    std::stringstream list(p_value);
    std::string item;
    while (std::getline(list, item, ',')) {
      long long slot = 0;
      // The slot is checked while still signed, before the cast to uint32_t. Slots earlier in the
      // list have already been set when a later one fails, which does no harm because
      // runPermutation gives up on any error.
      if (!parseNumber(item, slot) || slot < 0 || slot >= static_cast<long long>(orvo::InputMapStage::kSlots)) {
        r_error = "inputMaps: slot '" + item + "' is not 0 to 29";
        return false;
      }
      orvo::LayerInputMap map;
      map.enabled = true;
      map.texture = presentTexture();
      map.pixelFormat = cpr::BGRA8;
      r_pass.inputMapStage.setInputMap(uint32_t(slot), map);
    }
    return true;
  }
  long long v = 0;
  if (!parseNumber(p_value, v)) {
    r_error = p_name + ": '" + p_value + "' is not a number";
    return false;
  }
  const bool on = v != 0;
  ChannelFormat& out = r_pass.formatStage.outputFormat;
  // The on/off fields accept any number, with non-zero meaning on. Positional, triplanar and
  // planar all write projector.mode, and a 0 sets mode 1 instead of leaving the mode alone:
  // "projector=16 planar=0" ends with mode 1.
  if (p_name == "channel") r_pass.channel = int32_t(v);
  else if (p_name == "blend") r_pass.blendStage.blendMode = int32_t(v);
  else if (p_name == "backing") r_pass.blendStage.backingTexture = on ? presentTexture() : nullptr;
  else if (p_name == "mask") r_pass.blendStage.maskTexture = on ? presentTexture() : nullptr;
  else if (p_name == "maskLUT") r_pass.blendStage.maskLUT = on ? presentTexture() : nullptr;
  else if (p_name == "compute") r_pass.compute = on;
  else if (p_name == "computeSparse" || p_name == "sparse") r_pass.sparse = on;
  else if (p_name == "paintComposite") r_pass.paintComposite = on;
  else if (p_name == "fitToBrush") r_pass.fitToBrush = on;
  else if (p_name == "output16") out.bitsPerChannel = on ? 16 : 8;
  else if (p_name == "srgb") out.sRGB = on;
  else if (p_name == "emulateSrgb") out.manualSRGB = on;
  else if (p_name == "sectorWidth") r_pass.sectorWidth = uint16_t(v);
  else if (p_name == "sectorHeight") r_pass.sectorHeight = uint16_t(v);
  else if (p_name == "sparsePadding") r_pass.sparsePadding = int32_t(v);
  else if (p_name == "projector") r_pass.projector.mode = int32_t(v);
  else if (p_name == "positional") r_pass.projector.mode = on ? 4 : 1;
  else if (p_name == "triplanar") r_pass.projector.mode = on ? 2 : 1;
  else if (p_name == "planar") r_pass.projector.mode = on ? 16 : 1;
  else if (p_name == "rasterInPlace") r_pass.rasterInPlace = on;
  else if (p_name == "backingLoadStore") r_pass.blendStage.backingLoadStore = on;
  else if (p_name == "generateGeometry") r_pass.generateGeometry = on;
  else if (p_name == "noSparseTextureBranch") orvo::LayerRenderSwitches::set(2, on);
  else if (p_name == "sparseTextureInput") r_sparseTextureInput = uint8_t(v);
  else {
    r_error = "unknown field '" + p_name + "'";
    return false;
  }
  return true;
}

// Joins the defines with commas in their stored order, writing NAME for one without a value and
// NAME=VALUE otherwise.
std::string defineList(const orvo::ShaderDefines& p_defines) {
  std::string text;
  for (const orvo::ShaderDefine& define : p_defines.defines) {
    if (!text.empty()) text += ',';
    text += define.name;
    if (!define.value.empty()) text += "=" + define.value;
  }
  return text;
}

// The compiled code of one stage of a finished shader, from the compiled-shader cache.
bool stageCode(const orvo::ShaderResource& p_shader, uint32_t p_stage, std::string& r_code) {
  const std::string& file = p_shader.stageFile(p_stage);
  if (file.empty()) return false;
  std::string text;
  if (!orvo::assembleShaderStage(file, p_stage, p_shader.defines(), text)) return false;
  const std::string complete = orvo::completeShaderStageText(p_stage, text);
  SmartReference<orvo::ShaderCompilerCache::Entry> entry = orvo::ShaderCompilerCache::load(complete.c_str());
  if (!entry) return false;
  r_code.assign(reinterpret_cast<const char*>(entry->data), size_t(entry->size));
  return true;
}

// Builds a pass from the arguments, turns it into a permutation and prints its keys and defines.
// That much needs no GPU; a session is opened just when --spv-out asks for compiled code.
int runPermutation(const Args& p_args) {
  LayerRenderPass pass(0, orvo::defaultLayerFormat());
  // sRGB is cleared on both formats before the arguments are read, so the starting point does not
  // depend on the default layer format, and srgb=1 can still switch it on for the output.
  pass.formatStage.outputFormat.sRGB = false;
  pass.formatStage.inputFormat.sRGB = false;
  uint8_t sparseTextureInput = 0;
  std::string spvOut;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    if (arg == "--validate") continue;
    if (arg == "--spv-out") {
      if (i + 1 >= p_args.size()) return fail("layers permutation: --spv-out needs a folder");
      spvOut = p_args[++i];
      continue;
    }
    // Splits at the first equals sign, so anything after it, further equals signs included,
    // belongs to the value.
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) return fail("layers permutation: '" + arg + "' is not FIELD=V");
    std::string error;
    if (!applyField(pass, arg.substr(0, eq), arg.substr(eq + 1), sparseTextureInput, error))
      return fail("layers permutation: " + error);
  }
  const LayerShaderLibrary::Permutation permutation(pass, sparseTextureInput);
  orvo::ShaderDefines defines;
  LayerShaderLibrary::permutationDefines(permutation, defines);
  std::printf("key=0x%016" PRIx64 " hash=0x%016" PRIx64 " defines=%s\n", permutation.key, permutation.getKey(),
              defineList(defines).c_str());
  if (spvOut.empty()) return 0;

  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    // The library and the shader live in this inner block so that they are released before
    // releaseLayerPassResources and session.close run below.
    LayerShaderLibrary library("data/shader/paint/layer/layerrendercomposite.vert",
                               "data/shader/paint/layer/layerrendercomposite.frag");
    SmartReference<orvo::ShaderResource> shader = library.getShader(permutation, true);
    // The shader is waited for before its validity is tested, because the result is not settled
    // until compilation has ended.
    if (!shader || !shader->waitForShader() || !shader->shader().valid(false)) {
      result = fail("layers permutation: the shader did not compile");
    } else {
      static const uint32_t kStages[3] = {0, 4, 5};
      static const char* const kNames[3] = {"vert", "frag", "comp"};
      for (int s = 0; s < 3 && result == 0; ++s) {
        std::string code;
        // A stage without code is skipped and not treated as an error, so the output lists just
        // the stages that were written.
        if (!stageCode(*shader, kStages[s], code)) continue;
        const std::string path = spvOut + "/" + kNames[s] + ".spv";
        if (!writeOutput(path, code.data(), code.size())) {
          result = fail("cannot write " + path);
          break;
        }
        std::printf("compiled stage=%s path=%s\n", kNames[s], path.c_str());
      }
    }
  }
  orvo::releaseLayerPassResources();
  const bool clean = session.close();
  // Success needs both a good result and a clean close, so a run that wrote its files can still
  // exit 1.
  return result == 0 && clean ? 0 : 1;
}

// ---- blend ----------------------------------------------------------------------------------

int runBlend(const Args& p_args) {
  static const char* kUsage =
      "usage: layers blend TOP BOTTOM -o OUT --mode M [--opacity O] [--mask MASK] [--channel C] [--format CODE] "
      "[--compute] [--validate]";
  if (p_args.size() < 3 || p_args[1].rfind("--", 0) == 0 || p_args[2].rfind("--", 0) == 0) return fail(kUsage);
  std::string out, modeText, opacityText = "1", maskPath, channelText = "2", formatText;
  bool compute = false;
  for (size_t i = 3; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    // Takes the argument after the option and moves the loop index past it, so the value is not
    // read as an option itself. It returns false when the option is the last argument.
    auto value = [&](std::string& r_value) {
      if (i + 1 >= p_args.size()) return false;
      r_value = p_args[++i];
      return true;
    };
    bool ok = true;
    if (arg == "-o") ok = value(out);
    else if (arg == "--mode") ok = value(modeText);
    else if (arg == "--opacity") ok = value(opacityText);
    else if (arg == "--mask") ok = value(maskPath);
    else if (arg == "--channel") ok = value(channelText);
    else if (arg == "--format") ok = value(formatText);
    else if (arg == "--compute") compute = true;
    else if (arg == "--validate") continue;
    else return fail("layers blend: unknown option '" + arg + "'\n" + kUsage);
    if (!ok) return fail("layers blend: " + arg + " needs a value");
  }
  long long mode = 0, channel = 0;
  double opacity = 1.0;
  if (out.empty() || modeText.empty()) return fail(kUsage);
  if (!parseNumber(modeText, mode) || mode < 0 || mode > 14) return fail("layers blend: --mode must be 0 to 14");
  if (!parseDouble(opacityText, opacity)) return fail("layers blend: --opacity must be a number");
  if (!parseNumber(channelText, channel) || channel < 0 || channel > 24) return fail("layers blend: --channel must be 0 to 24");
  // The length must exceed 4, so a bare ".exr" is refused for having no name. The comparison is
  // exact, so ".EXR" is refused too.
  const bool exr = out.size() > 4 && out.substr(out.size() - 4) == ".exr";
  const bool png = out.size() > 4 && out.substr(out.size() - 4) == ".png";
  if (!exr && !png) return fail("layers blend: OUT must end in .exr or .png");

  uint32_t w = 0, h = 0, bw = 0, bh = 0, mw = 0, mh = 0;
  std::vector<float> top, bottom, mask;
  std::string error;
  // The loads run left to right and stop at the first failure, so error holds the message of the
  // file that failed. Without --mask the mask vector stays empty, which is how the code below
  // knows there is none.
  if (!loadFloatImage(p_args[1], w, h, top, error) || !loadFloatImage(p_args[2], bw, bh, bottom, error) ||
      (!maskPath.empty() && !loadFloatImage(maskPath, mw, mh, mask, error)))
    return fail("layers blend: " + error);
  if (bw != w || bh != h) {
    return fail("layers blend: TOP is " + std::to_string(w) + "x" + std::to_string(h) + " but BOTTOM is " +
                std::to_string(bw) + "x" + std::to_string(bh));
  }
  if (!maskPath.empty() && (mw != w || mh != h)) return fail("layers blend: MASK is not the size of TOP");

  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  std::string path = "raster";
  uint32_t code = 0;
  {
    // The renderer, buffers and textures live in this block so that they are gone before the pass
    // resources are released and the session is closed.
    orvo::LayerRenderer renderer;
    renderer.setSize(int32_t(w), int32_t(h));
    // Starts with the renderer's own format for the channel, which --format replaces when given.
    // The same format then serves TOP, BOTTOM, backing and target.
    ChannelFormat format = renderer.channelFormat(int32_t(channel));
    if (!formatText.empty() && !formatFromCode(formatText, int32_t(channel), format)) {
      result = fail("layers blend: --format '" + formatText + "' is not a format this verb handles");
    }
    code = format.toTextureFormat();
    std::string sizeMessage;
    // The size is tested before any buffer is acquired, so an unsupported one gives the pool's own
    // message.
    if (result == 0 && !BufferPool::sizeSupported(int32_t(w), int32_t(h), &sizeMessage)) result = fail(sizeMessage);
    if (result == 0) {
      SmartReference<orvo::TextureResource> topTexture = makeTexture(top, w, h, format);
      SmartReference<BufferPool::Buffer> backing = renderer.acquireBuffer(format);
      SmartReference<BufferPool::Buffer> target = renderer.acquireBuffer(format);
      SmartReference<orvo::TextureResource> bottomTexture = makeTexture(bottom, w, h, format);
      SmartReference<orvo::TextureResource> maskTexture;
      if (!mask.empty()) {
        // The mask gets a single-channel float texture whatever the output format is, so its
        // values are neither clamped nor rounded to the precision of --format.
        ChannelFormat maskFormat(cpr::R_FLOAT32, false);
        maskTexture = makeTexture(mask, w, h, maskFormat);
      }
      if (!topTexture || !bottomTexture || !backing->hasGpuTexture() || !target->hasGpuTexture() ||
          (!mask.empty() && !maskTexture)) {
        result = fail("layers blend: the textures could not be made");
      } else {
        // A temporary wrapper that lets copyBuffer read bottomTexture as if it were a pool buffer.
        // The constructor call passes no size, so the width and height are filled in by hand
        // before the copy.
        BufferPool::Buffer bottomBuffer(format, 1, 1, 1, 1);
        bottomBuffer.description.width = int32_t(w);
        bottomBuffer.description.height = int32_t(h);
        bottomBuffer.texture = bottomTexture;
        renderer.copyBuffer(*backing, bottomBuffer);
        bottomBuffer.texture = nullptr;

        LayerRenderPass pass(int32_t(channel), format, format);
        pass.blendStage.setBacking(backing.get(), int32_t(mode));
        pass.blendStage.opacity = float(opacity);
        if (maskTexture) pass.blendStage.setMaskTextures(&maskTexture->texture(), nullptr);
        // Compute is used just when it was asked for and the target has a valid load/store output.
        // Otherwise the pass is drawn raster with a note on standard error, and path reports what
        // was really used.
        pass.compute = compute && target->loadStoreOutput.valid();
        if (compute && !pass.compute) std::fprintf(stderr, "layers blend: format %u has no load/store target; drawn raster\n", code);
        path = pass.compute ? "compute" : "raster";
        if (!renderer.compositeTexture(*target, &topTexture->texture(), pass)) {
          result = fail("layers blend: the composite was not drawn");
        } else {
          std::vector<float> pixels;
          if (!readBuffer(*target, pixels)) {
            result = fail("layers blend: the result could not be read back");
          } else {
            orvo::ImageDesc desc;
            desc.width = w;
            desc.height = h;
            // EXR output goes through 32-bit floats and keeps values outside 0 to 1. PNG output
            // goes through RGBA16, where packTexel clamps to that range.
            desc.format = uint8_t(exr ? cpr::RGBA_FLOAT32 : cpr::RGBA16);
            orvo::ImageHandle image = orvo::createImage(desc);
            uint8_t* data = image->level(0, 0).data;
            // The stride is four channels of 4 bytes, 16, for EXR and four channels of 2 bytes, 8,
            // for PNG, and must match the format chosen above.
            for (size_t i = 0; i < size_t(w) * h; ++i)
              packTexel(&pixels[i * 4], desc.format, data + i * (exr ? 16 : 8));
            std::string saveError;
            const bool saved = exr ? orvo::saveEXRFileWithAlpha(image, out.c_str(), &saveError)
                                   : orvo::saveImageFileConverted(image, out.c_str(), &saveError);
            if (!saved) result = fail("layers blend: cannot write " + out + (saveError.empty() ? "" : ": " + saveError));
          }
        }
      }
      // Placed after the branches so that both buffers go back to the renderer on failed runs too.
      renderer.recycleBuffer(backing);
      renderer.recycleBuffer(target);
    }
  }
  orvo::releaseLayerPassResources();
  // The session is closed before the result is examined, so failures inside the block are cleaned
  // up the same way as successes.
  const bool clean = session.close();
  if (result != 0) return result;
  std::printf("blend mode=%lld size=%ux%u format=%u path=%s\n", mode, w, h, code, path.c_str());
  return clean ? 0 : 1;
}

// ---- pool -----------------------------------------------------------------------------------

std::vector<std::string> split(const std::string& p_text, char p_separator) {
  std::vector<std::string> parts;
  std::stringstream stream(p_text);
  std::string part;
  while (std::getline(stream, part, p_separator)) parts.push_back(part);
  return parts;
}

// Runs the steps in order against one pool and prints a line for each. Malformed steps stop the
// run, whereas an operation that merely did not succeed is reported as ok=0 and the run goes on.
int runPool(const Args& p_args) {
  std::vector<std::string> steps;
  for (size_t i = 1; i < p_args.size(); ++i)
    if (p_args[i] != "--validate") steps.push_back(p_args[i]);
  if (steps.empty()) return fail("usage: layers pool STEP... (acquire:WxH:CODE[:LH], solid:CODE:R,G,B,A, recycle:K, allocate:K[:WxH], empty)");
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    BufferPool pool;
    // One slot per step, so K in a later step is the zero-based index of the step that made the
    // buffer. Slots of steps that make none stay null. The references also keep each buffer alive
    // to the end, so the addresses used as keys in ids cannot be reused by another buffer.
    std::vector<SmartReference<BufferPool::Buffer>> made(steps.size());
    std::map<const BufferPool::Buffer*, int> ids;
    // The counter is not tied to this pool, so its starting value is subtracted at the end to
    // report just the textures created by these steps.
    const uint64_t createdBefore = BufferPool::texturesCreated();
    // Numbers buffers from 1 in the order they are first printed, with 0 for none. If the pool
    // hands out the same buffer object again, it shows the same number, which makes reuse visible.
    auto idOf = [&](const BufferPool::Buffer* p_buffer) {
      if (!p_buffer) return 0;
      auto it = ids.find(p_buffer);
      if (it != ids.end()) return it->second;
      const int id = int(ids.size()) + 1;
      ids[p_buffer] = id;
      return id;
    };
    // Accepts K when it names an earlier step whose slot holds a buffer. In step 3, K may be 0, 1
    // or 2, and a K that points to a recycle step is refused.
    auto stepAt = [&](const std::string& p_text, size_t p_step, BufferPool::Buffer*& r_buffer) {
      long long k = -1;
      if (!parseNumber(p_text, k) || k < 0 || size_t(k) >= p_step || !made[size_t(k)]) return false;
      r_buffer = made[size_t(k)].get();
      return true;
    };
    for (size_t s = 0; s < steps.size() && result == 0; ++s) {
      const std::vector<std::string> parts = split(steps[s], ':');
      BufferPool::Buffer* buffer = nullptr;
      bool ok = true;
      const std::string bad = "layers pool: step " + std::to_string(s) + " '" + steps[s] + "' ";
      if (parts.empty()) {
        result = fail(bad + "is empty");
        break;
      }
      const std::string& kind = parts[0];
      if (kind == "acquire" && (parts.size() == 3 || parts.size() == 4)) {
        long long code = 0, lh = 0;
        const std::vector<std::string> size = split(parts[1], 'x');
        long long width = 0, height = 0;
        // Both sizes are limited to 0x7FFFFFFF, the largest int32_t, before they are cast. Without
        // the fourth part lh stays 0.
        if (size.size() != 2 || !parseNumber(size[0], width) || !parseNumber(size[1], height) || width < 0 ||
            height < 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || !parseNumber(parts[2], code) || code < 0 ||
            code > 25 || (parts.size() == 4 && !parseNumber(parts[3], lh))) {
          result = fail(bad + "is not acquire:WxH:CODE[:LH]");
          break;
        }
        BufferPool::Description description;
        description.width = int32_t(width);
        description.height = int32_t(height);
        description.format = ChannelFormat(uint8_t(code), false);
        description.format.leftHandedNormals = lh != 0;
        const float fallback[4] = {0, 0, 0, 0};
        made[s] = pool.acquire(description, fallback);
        buffer = made[s].get();
        // A buffer without a texture is not a bad step: it is printed with ok=0 and later steps
        // may still name it.
        ok = buffer->hasGpuTexture();
      } else if (kind == "solid" && parts.size() == 3) {
        long long code = 0;
        const std::vector<std::string> rgba = split(parts[2], ',');
        double c[4] = {0, 0, 0, 0};
        bool parsed = parseNumber(parts[1], code) && code >= 0 && code <= 25 && rgba.size() == 4;
        // The loop stops at the first component that does not parse, and does not start unless
        // there are exactly four, so rgba[i] stays in range.
        for (size_t i = 0; parsed && i < 4; ++i) parsed = parseDouble(rgba[i], c[i]);
        if (!parsed) {
          result = fail(bad + "is not solid:CODE:R,G,B,A");
          break;
        }
        made[s] = orvo::LayerRenderer::makeSolidBuffer(ChannelFormat(uint8_t(code), false), float(c[0]), float(c[1]),
                                                       float(c[2]), float(c[3]));
        buffer = made[s].get();
      } else if (kind == "recycle" && parts.size() == 2) {
        if (!stepAt(parts[1], s, buffer)) {
          result = fail(bad + "does not name an earlier step that made a buffer");
          break;
        }
        ok = pool.recycle(SmartReference<BufferPool::Buffer>(buffer));
      } else if (kind == "allocate" && (parts.size() == 2 || parts.size() == 3)) {
        long long width = 16, height = 16;
        if (!stepAt(parts[1], s, buffer)) {
          result = fail(bad + "does not name an earlier step that made a buffer");
          break;
        }
        if (parts.size() == 3) {
          const std::vector<std::string> size = split(parts[2], 'x');
          if (size.size() != 2 || !parseNumber(size[0], width) || !parseNumber(size[1], height)) {
            result = fail(bad + "is not allocate:K[:WxH]");
            break;
          }
        }
        // Noted before allocate so that a texture made by this step can be told from one that was
        // already there.
        const bool had = buffer->hasGpuTexture();
        buffer->allocate(int32_t(width), int32_t(height));
        ok = buffer->hasGpuTexture();
        if (ok && !had) {
          // Show the cleared texel rather than the stored colour.
          std::vector<float> pixels;
          // If the texture cannot be read back, for example because texelLayout does not know its
          // format, control falls through to the general line below, which prints the stored
          // colour.
          if (readBuffer(*buffer, pixels) && pixels.size() >= 4) {
            std::printf("step=%zu buffer=%d texture=1 ok=1 color=%g,%g,%g,%g\n", s, idOf(buffer), double(pixels[0]),
                        double(pixels[1]), double(pixels[2]), double(pixels[3]));
            continue;
          }
        }
      } else if (kind == "empty" && parts.size() == 1) {
        pool.empty();
        std::printf("step=%zu buffer=0 texture=0 ok=1 color=0,0,0,0\n", s);
        continue;
      } else {
        result = fail(bad + "is not a pool step");
        break;
      }
      std::printf("step=%zu buffer=%d texture=%d ok=%d color=%g,%g,%g,%g\n", s, idOf(buffer),
                  buffer->hasGpuTexture() ? 1 : 0, ok ? 1 : 0, double(buffer->constantColor[0]),
                  double(buffer->constantColor[1]), double(buffer->constantColor[2]), double(buffer->constantColor[3]));
    }
    if (result == 0) {
      int64_t bytes = 0;
      // Sums byteSize over every buffer that was given a number, whether or not it has been
      // recycled, while textures= counts what the pool holds free.
      for (const auto& entry : ids) bytes += int64_t(entry.first->byteSize());
      std::printf("pool textures=%zu bytes=%" PRId64 " created=%" PRIu64 "\n", pool.freeCount(), bytes,
                  BufferPool::texturesCreated() - createdBefore);
    }
  }
  const bool clean = session.close();
  return result == 0 && clean ? 0 : (result ? result : 1);
}

}  // namespace

// Sends the verb in p_args[0] to its function, which is why their own argument loops start at 1 or
// later. r_handled tells an unknown or missing verb from one that ran and failed: the 1 returned
// with r_handled false is not the result of any verb.
int runLayerRenderVerb(const Args& p_args, bool& r_handled) {
  r_handled = true;
  const std::string verb = p_args.empty() ? "" : p_args[0];
  if (verb == "permutation") return runPermutation(p_args);
  if (verb == "blend") return runBlend(p_args);
  if (verb == "pool") return runPool(p_args);
  r_handled = false;
  return 1;
}

}  // namespace kvtool
