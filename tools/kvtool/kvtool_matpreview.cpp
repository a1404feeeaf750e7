// kvtool mat preview: a material swatch as the palette renders it.
//
//   mat preview FILE --size N -o OUT.png [--channel C] [--mesh K] [--linear] [--validate]
//
// FILE is a material file (".qxmat" text). The material previewer renders it on its preview
// object (--mesh K: 0 ball, 1 square, 2 smart-material model; default 0) into an N x N 8-bit
// output ("Hejl" tone curve, or "Linear" with --linear), written upright as OUT.png. With
// --channel C (0-23) the picture is instead channel C of a default material surface filled
// from FILE (a surface's JSON form when FILE ends in ".json", else the material file as the
// surface's material), rendered by the fill pass as the surface previewer renders each shown
// channel. Prints
// "wrote OUT.png NxN", last "preview=1"; a file that is no material, a bad switch or a failed
// render exits 1 with a message.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "editor/materialpreviewer.h"
#include "editor/materialsurfacepreviewer.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_matverbs.h"
#include "core/json.h"
#include "core/path.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "material/materialsurface.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"
#include "resource/textureresource.h"

namespace kvtool {

namespace {

const char* kUsage = "usage: mat preview FILE --size N -o OUT.png [--channel C] [--mesh K] [--linear]";

// The output's pixels as an image in the read-back's row order (a post-processed frame comes
// upright; p_flip turns a fill target's rows over); null when they cannot be read.
orvo::ImageHandle readBack(cpr::Output& r_output, uint32_t p_size, bool p_flip = false) {
  orvo::ImageDesc desc;
  desc.width = desc.height = p_size;
  desc.format = cpr::BGRA8;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!orvo::hasLevels(image)) return nullptr;
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&r_output);
  const bool read = cpr::Render::copyOutputToMemory(image->level(0, 0).data,
                                                    cpr::Rect{0, 0, int32_t(p_size), int32_t(p_size)}, 0);
  cpr::Render::setOutput(previous);
  if (!read) return nullptr;
  if (p_flip) orvo::flipImageVertical(image);
  return image;
}

// The 2N x 2N BGRA8 image brought down to N x N by 2 x 2 means (a smaller source is copied).
orvo::ImageHandle halve(const orvo::ImageHandle& p_image, uint32_t p_size) {
  const orvo::ImageLevel& from = p_image->level(0, 0);
  orvo::ImageDesc desc;
  desc.width = desc.height = p_size;
  desc.format = cpr::BGRA8;
  orvo::ImageHandle out = orvo::createImage(desc);
  if (!orvo::hasLevels(out)) return nullptr;
  const uint32_t step = from.width >= 2 * p_size ? 2 : 1;
  const uint8_t* src = from.data;
  uint8_t* dst = out->level(0, 0).data;
  for (uint32_t y = 0; y < p_size; ++y)
    for (uint32_t x = 0; x < p_size; ++x)
      for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < step; ++dy)
          for (uint32_t dx = 0; dx < step; ++dx) {
            const uint32_t sx = std::min(from.width - 1, x * step + dx), sy = std::min(from.height - 1, y * step + dy);
            sum += src[(size_t(sy) * from.width + sx) * 4 + c];
          }
        dst[(size_t(y) * p_size + x) * 4 + c] = uint8_t((sum + step * step / 2) / (step * step));
      }
  return out;
}

}  // namespace

int runMatPreview(const Args& p_args) {
  if (p_args.empty() || p_args[0].rfind("--", 0) == 0) return fail(kUsage);
  const std::string file = p_args[0];
  std::string text, out;
  long long size = 0, channel = -1, mesh = 0;
  if (!option(p_args, "--size", text) || !parseInt(text, size) || size < 1 || size > 4096)
    return fail(std::string("mat preview: --size N (1-4096) required\n") + kUsage);
  if (!option(p_args, "-o", out) || out.empty()) return fail(std::string("mat preview: -o OUT.png required\n") + kUsage);
  if (option(p_args, "--channel", text) && (!parseInt(text, channel) || channel < 0 || channel > 23))
    return fail("mat preview: --channel takes 0 to 23");
  if (option(p_args, "--mesh", text) && (!parseInt(text, mesh) || mesh < 0 || mesh > 2))
    return fail("mat preview: --mesh takes 0, 1 or 2");
  bool linear = false;
  for (const std::string& arg : p_args) linear |= arg == "--linear";
  std::string materialText;
  if (!readInputText(file, materialText)) return fail("mat preview: cannot read " + file);
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    const bool surfaceFile = channel >= 0 && orvo::pathExtension(file.c_str()) == ".json";
    // The file's texture paths are relative to its own folder, as the palette reads them, not
    // to the working folder.
    orvo::ResourceFolderScope fileFolder(orvo::pathFolder(orvo::pathMakeAbsolute(file.c_str(), orvo::getCurrentDirectory()).c_str()));
    orvo::SmartReference<orvo::MaterialResource> material;
    if (!surfaceFile) material = orvo::createMaterial("Preview", materialText.c_str(), false);
    if (!surfaceFile && !material) {
      result = fail("mat preview: " + file + " is no material");
    } else if (channel >= 0) {
      // A default surface filled from the file: a surface's JSON, or a material file as the
      // surface's material.
      orvo::MaterialSurface surface;
      if (surfaceFile) {
        const orvo::JSONNode json = orvo::loadJSONFile(file.c_str());
        if (!json.isValid() || !surface.fromJSON(json)) result = fail("mat preview: " + file + " holds no material surface");
      } else {
        surface.setMaterial(material, true);
      }
      // The surface previewer fills each shown channel at twice the target's width; the
      // picture is that channel brought down to N x N (2 x 2 means).
      orvo::SmartReference<orvo::TextureResource> target;
      orvo::ImageHandle picture;
      if (result == 0) {
        cpr::TextureDesc desc;
        desc.width = desc.height = uint16_t(size);
        desc.format = cpr::BGRA8;
        desc.sRGB = 1;
        desc.renderTarget = 1;
        target = orvo::createTextureResource(desc, orvo::ImageHandle(), 0);
        orvo::SmartReference<orvo::MaterialSurfacePreviewer> previewer(new orvo::MaterialSurfacePreviewer());
        previewer->toneMapped = channel != 0;
        cpr::Output output;
        if (target) previewer->render(target, surface, nullptr, 1u << channel, 1);
        orvo::TextureResource* filled = target ? previewer->channelTexture(int32_t(channel)) : nullptr;
        if (filled && output.createFromTexture(&filled->texture(), nullptr)) {
          const uint32_t twice = filled->desc().width;
          orvo::ImageHandle full = readBack(output, twice, true);
          picture = full ? halve(full, uint32_t(size)) : nullptr;
        }
      }
      if (result != 0) {
      } else if (!picture) {
        result = fail("mat preview: channel " + std::to_string(channel) + " of the surface draws nothing");
      } else if (std::string error; !orvo::saveImageFileConverted(picture, out.c_str(), &error)) {
        result = fail("mat preview: " + error);
      }
    } else {
      cpr::TextureDesc desc;
      desc.width = desc.height = uint32_t(size);
      desc.format = cpr::BGRA8;
      desc.sRGB = 1;
      desc.renderTarget = 1;
      cpr::Texture texture;
      cpr::Output output;
      if (!texture.createWithData(desc, nullptr) || !output.createFromTexture(&texture, nullptr)) {
        result = fail("mat preview: cannot create the preview target");
      } else {
        orvo::SmartReference<orvo::MaterialPreviewer> previewer(new orvo::MaterialPreviewer());
        previewer->toneMapped = !linear;
        if (mesh != 0) previewer->setPreviewMesh(int32_t(mesh));
        previewer->render(material, &output, false);
        orvo::ImageHandle picture = readBack(output, uint32_t(size));
        if (!picture) result = fail("mat preview: the preview could not be read back");
        else if (std::string error; !orvo::saveImageFileConverted(picture, out.c_str(), &error))
          result = fail("mat preview: " + error);
      }
    }
    if (result == 0) std::printf("wrote %s %lldx%lld\n", out.c_str(), size, size);
    cpr::Render::finish(0);
  }
  orvo::releaseAllResources();
  if (!session.close()) result = 1;
  if (result == 0) std::printf("preview=1\n");
  return result;
}

}  // namespace kvtool
