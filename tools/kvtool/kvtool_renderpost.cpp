// kvtool render post: one image through the post-processing renderer.
//   render post IN -o OUT [--preset FILE] [--set KEY=V[,V...]]... [--change K:KEY=V[,V...]]...
//               [--region RX,RY] [--dither] [--force-alpha] [--frames N] [--print-config]
//               [--print-grain] [--validate]
// IN (any image file the program reads; 8-bit files are decoded from sRGB, others taken as
// linear) becomes an RGBA_FLOAT16 render-target texture. The effect of frame K is fromString of
// the preset's text (empty without), then a line "KEY V ..." per --set and per --change whose
// K is at most the frame's (filmGrainSeed is 1 unless a line sets it). Each frame renders the
// input again (a clarity frame rewrites it, so it is uploaded per frame) into an output of the
// input's size: OUT ".png" is an 8-bit sRGB target (the display picture), ".pfm"/".exr" a float
// target (the linear values written). With "%d" in OUT every frame is written, else the last.
// Prints per frame with --print-config "frame=K rebuilt=0|1 groups=G,... defines=D,...", with
// --print-grain "dirt=N", "shuffle=I,..." (128) and "transform=M" (16 numbers, column-major,
// as uploaded); last "posted=WxH frames=N".
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_renderverbs.h"
#include "core/path.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "render/postrender.h"
#include "render/posteffect.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"

namespace kvtool {

namespace {

struct PostRun {
  std::string input, output, presetText;
  std::vector<std::string> sets;                         // lines "KEY V ..."
  std::vector<std::pair<uint32_t, std::string>> changes;  // from frame K on
  float region[2] = {1.0f, 1.0f};
  bool dither = false, forceAlpha = false, printConfig = false, printGrain = false;
  uint32_t frames = 1;
};

// "KEY=V,V" -> "KEY V V"; false without '='.
bool settingLine(const std::string& p_text, std::string& r_line) {
  const size_t equals = p_text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  std::string values = p_text.substr(equals + 1);
  for (char& c : values)
    if (c == ',') c = ' ';
  r_line = p_text.substr(0, equals) + " " + values;
  return true;
}

bool readText(const std::string& p_path, std::string& r_text) {
  std::ifstream file(p_path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  r_text = text.str();
  return true;
}

int parse(const Args& p_args, PostRun& r_run) {
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool hasValue = i + 1 < p_args.size();
    if (a == "--validate") continue;
    if (a == "--dither") {
      r_run.dither = true;
    } else if (a == "--force-alpha") {
      r_run.forceAlpha = true;
    } else if (a == "--print-config") {
      r_run.printConfig = true;
    } else if (a == "--print-grain") {
      r_run.printGrain = true;
    } else if ((a == "-o" || a == "--preset" || a == "--set" || a == "--change" || a == "--region" ||
                a == "--frames") && !hasValue) {
      return fail(a + " needs a value");
    } else if (a == "-o") {
      r_run.output = p_args[++i];
    } else if (a == "--preset") {
      if (!readText(p_args[++i], r_run.presetText)) return fail("cannot read preset " + p_args[i]);
    } else if (a == "--set") {
      std::string line;
      if (!settingLine(p_args[++i], line)) return fail("--set takes KEY=V[,V...], not " + p_args[i]);
      r_run.sets.push_back(line);
    } else if (a == "--change") {
      const std::string& text = p_args[++i];
      const size_t colon = text.find(':');
      std::string line;
      char* end = nullptr;
      const unsigned long frame = colon == std::string::npos ? 0 : std::strtoul(text.c_str(), &end, 10);
      if (colon == std::string::npos || end != text.c_str() + colon || !settingLine(text.substr(colon + 1), line))
        return fail("--change takes K:KEY=V[,V...], not " + text);
      r_run.changes.push_back({uint32_t(frame), line});
    } else if (a == "--region") {
      if (std::sscanf(p_args[++i].c_str(), "%f,%f", &r_run.region[0], &r_run.region[1]) != 2 ||
          !(r_run.region[0] > 0.0f && r_run.region[0] <= 1.0f && r_run.region[1] > 0.0f && r_run.region[1] <= 1.0f))
        return fail("--region takes RX,RY in (0, 1], not " + p_args[i]);
    } else if (a == "--frames") {
      char* end = nullptr;
      const long frames = std::strtol(p_args[++i].c_str(), &end, 10);
      if (*end != '\0' || frames < 1 || frames > 100000) return fail("--frames takes a count from 1, not " + p_args[i]);
      r_run.frames = uint32_t(frames);
    } else if (r_run.input.empty() && a.compare(0, 1, "-") != 0) {
      r_run.input = a;
    } else {
      return fail("unknown render post argument " + a);
    }
  }
  if (r_run.input.empty() || r_run.output.empty())
    return fail("usage: render post IN -o OUT [--preset FILE] [--set KEY=V[,V...]]... [--change K:KEY=V[,V...]]... "
                "[--region RX,RY] [--dither] [--force-alpha] [--frames N] [--print-config] [--print-grain] "
                "[--validate]");
  const std::string extension = orvo::pathExtension(r_run.output.c_str());
  if (extension != ".png" && extension != ".pfm" && extension != ".exr")
    return fail("render post writes .png, .pfm or .exr, not " + r_run.output);
  return 0;
}

// The input as RGBA_FLOAT16 texels: 8-bit images decoded from sRGB, others as they are.
orvo::ImageHandle loadInput(const std::string& p_path, std::string& r_error) {
  orvo::ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &r_error);
  if (!orvo::hasLevels(image)) return nullptr;
  const uint32_t format = image->desc().format;
  const bool eightBit = format == cpr::BGRA8 || format == cpr::R8 || format == cpr::RG8;
  orvo::ImageHandle wide = orvo::convertImageFormat(image, cpr::RGBA_FLOAT32);
  if (!orvo::hasLevels(wide)) {
    r_error = "cannot convert " + p_path + " to float";
    return nullptr;
  }
  if (eightBit) {
    // The exact sRGB decoding of the colour channels; alpha stays as it is.
    float* texels = reinterpret_cast<float*>(wide->level(0, 0).data);
    const uint64_t count = uint64_t(wide->desc().width) * wide->desc().height;
    for (uint64_t i = 0; i < count * 4; ++i) {
      if (i % 4 == 3) continue;
      const double s = texels[i];
      texels[i] = float(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
    }
  }
  orvo::ImageHandle half = orvo::convertImageFormat(wide, cpr::RGBA_FLOAT16);
  if (!orvo::hasLevels(half)) r_error = "cannot convert " + p_path + " to half floats";
  return half;
}

std::string joined(const std::vector<std::string>& p_names) {
  std::string text;
  for (const std::string& name : p_names) text += (text.empty() ? "" : ",") + name;
  return text;
}

void printConfig(uint32_t p_frame, const orvo::PostRender& p_post) {
  std::vector<std::string> groups, defines;
  for (const orvo::ShaderDefineGroup& group : p_post.postDefines().groups) groups.push_back(group.name);
  for (const orvo::ShaderDefine& define : p_post.postDefines().defines) defines.push_back(define.name);
  std::printf("frame=%u rebuilt=%d groups=%s defines=%s\n", p_frame, p_post.lastConfigureRebuilt() ? 1 : 0,
              joined(groups).c_str(), joined(defines).c_str());
}

void printGrain(const orvo::FilmGrainFrame& p_grain) {
  std::printf("dirt=%d\nshuffle=", p_grain.dirtCount);
  for (uint32_t i = 0; i < 128; ++i) std::printf(i ? ",%u" : "%u", p_grain.shuffle[i]);
  std::printf("\ntransform=");
  for (uint32_t i = 0; i < 16; ++i) std::printf(i ? ",%.9g" : "%.9g", double(p_grain.transform[i]));
  std::printf("\n");
}

// The output's pixels upright as an image: BGRA8 bytes or RGBA floats.
orvo::ImageHandle readOutput(uint32_t p_width, uint32_t p_height, bool p_float) {
  orvo::ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = p_float ? cpr::RGBA_FLOAT32 : cpr::BGRA8;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!orvo::hasLevels(image)) return nullptr;
  if (!cpr::Render::copyOutputToMemory(image->level(0, 0).data, cpr::Rect{0, 0, int32_t(p_width), int32_t(p_height)}, 0))
    return nullptr;
  // Rows come back bottom-up.
  orvo::flipImageVertical(image);
  return image;
}

std::string framePath(const std::string& p_pattern, uint32_t p_frame) {
  const size_t at = p_pattern.find("%d");
  if (at == std::string::npos) return p_pattern;
  return p_pattern.substr(0, at) + std::to_string(p_frame) + p_pattern.substr(at + 2);
}

int renderFrames(const PostRun& p_run, orvo::ImageHandle p_input) {
  const uint32_t width = p_input->desc().width, height = p_input->desc().height;
  if (width > 16384 || height > 16384) return fail("the input is larger than a texture can be");
  cpr::TextureDesc inputDesc;
  inputDesc.width = uint16_t(width);
  inputDesc.height = uint16_t(height);
  inputDesc.format = cpr::RGBA_FLOAT16;
  inputDesc.renderTarget = 1;
  inputDesc.loadStore = 1;
  inputDesc.sampler.wrap[0] = inputDesc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  const bool floatOutput = orvo::pathExtension(p_run.output.c_str()) != ".png";
  cpr::TextureDesc outputDesc = inputDesc;
  outputDesc.loadStore = 0;
  outputDesc.format = floatOutput ? cpr::RGBA_FLOAT32 : cpr::BGRA8;
  outputDesc.sRGB = floatOutput ? 0 : 1;
  cpr::Texture input, target;
  cpr::Output output;
  if (!input.createWithData(inputDesc, p_input->level(0, 0).data) || !target.createWithData(outputDesc, nullptr) ||
      !output.createFromTexture(&target, nullptr))
    return fail("cannot create the render targets");

  orvo::SmartReference<orvo::PostRender> post(new orvo::PostRender());
  const bool everyFrame = p_run.output.find("%d") != std::string::npos;
  for (uint32_t frame = 0; frame < p_run.frames; ++frame) {
    std::string text = p_run.presetText + "\n";
    for (const std::string& line : p_run.sets) text += line + "\n";
    for (const auto& [from, line] : p_run.changes)
      if (from <= frame) text += line + "\n";
    orvo::PostEffect effect;
    effect.filmGrainSeed = 1;
    effect.fromString(text);
    if (frame > 0) input.createWithData(inputDesc, p_input->level(0, 0).data);
    orvo::PostRenderParams params;
    params.input = &input;
    params.output = &output;
    params.rect[2] = width;
    params.rect[3] = height;
    params.regionX = p_run.region[0];
    params.regionY = p_run.region[1];
    params.dither = p_run.dither;
    params.forceAlphaToOne = p_run.forceAlpha;
    post->render(params, effect);
    if (p_run.printConfig) printConfig(frame, *post);
    if (p_run.printGrain) printGrain(post->lastGrainFrame());
    if (everyFrame || frame + 1 == p_run.frames) {
      cpr::Render::setOutput(&output);
      orvo::ImageHandle picture = readOutput(width, height, floatOutput);
      cpr::Render::setOutput(nullptr);
      std::string error;
      const std::string path = framePath(p_run.output, frame);
      if (!picture) return fail("cannot read the output back");
      if (!orvo::saveImageFileConverted(picture, path.c_str(), &error)) return fail(error);
    }
  }
  std::printf("posted=%ux%u frames=%u\n", width, height, p_run.frames);
  return 0;
}

}  // namespace

bool postProcessToPng(cpr::Texture& r_input, const std::string& p_presetPath, const std::string& p_outPath) {
  std::string text;
  if (!readText(p_presetPath, text)) return fail("cannot read preset " + p_presetPath) == 0;
  const cpr::TextureDesc& inputDesc = r_input.getDesc();
  cpr::TextureDesc desc;
  desc.width = inputDesc.width;
  desc.height = inputDesc.height;
  desc.format = cpr::BGRA8;
  desc.sRGB = 1;
  desc.renderTarget = 1;
  cpr::Texture target;
  cpr::Output output;
  if (!target.createWithData(desc, nullptr) || !output.createFromTexture(&target, nullptr))
    return fail("cannot create the post-processing target") == 0;
  orvo::PostEffect effect;
  effect.filmGrainSeed = 1;
  effect.fromString(text);
  orvo::PostRenderParams params;
  params.input = &r_input;
  params.output = &output;
  params.rect[2] = desc.width;
  params.rect[3] = desc.height;
  params.forceAlphaToOne = true;
  {
    orvo::SmartReference<orvo::PostRender> post(new orvo::PostRender());
    post->render(params, effect);
  }
  cpr::Render::setOutput(&output);
  orvo::ImageHandle picture = readOutput(desc.width, desc.height, false);
  cpr::Render::setOutput(nullptr);
  if (!picture) return fail("cannot read the post-processed picture back") == 0;
  // A rendered frame's rows are bottom row first on the GPU, as the read-back's: readOutput's
  // flip (made for pictures uploaded top row first) is undone so the picture stands upright.
  orvo::flipImageVertical(picture);
  std::string error;
  if (!orvo::saveImageFileConverted(picture, p_outPath.c_str(), &error)) return fail(error) == 0;
  return true;
}

int runRenderPost(const Args& p_args) {
  PostRun run;
  if (parse(p_args, run) != 0) return 1;
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    std::string error;
    orvo::ImageHandle input = loadInput(run.input, error);
    result = input ? renderFrames(run, input) : fail(error.empty() ? "cannot read " + run.input : error);
    std::fflush(stdout);
    orvo::releaseAllResources();
  }
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
