// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint convert / readback / pad: the painting support passes on the machine's Vulkan
// device.
//   paint convert IN.png --format F [--rt-source] -o OUT
//   paint readback IN.png --format F [--keep] [--rt 0|1] [--cube] -o OUT.png
//   paint pad MESH --size N --smear K --image PAINT.png -o OUT.png [--lut LUT.png] [--dst-plain]
// Images are in texture order: row 0 of a file's image (its bottom row) is the texture's row 0.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bc/blockcompression.h"
#include "cpr/pixelformat.h"
#include "cpr/texturedesc.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "kvtool_scenescript.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

int runPaintSupport(const kvtool::Args& p_args);  // called by kvtool_paint.cpp

namespace {

using orvo::ImageHandle;
using orvo::SmartReference;
using orvo::TextureResource;

// Compares whole arguments, so a switch may stand anywhere on the line, before or after the input
// file.
bool hasSwitch(const kvtool::Args& p_args, const char* p_flag) {
  for (const std::string& arg : p_args)
    if (arg == p_flag) return true;
  return false;
}

// The arguments that are neither options nor their values (flags take none).
std::vector<std::string> plainArguments(const kvtool::Args& p_args, const std::vector<std::string>& p_flags) {
  // Collects what is left once options and their values are taken out; callers require exactly one
  // entry and use it as the input path.
  std::vector<std::string> out;
  // Starts at 1 because p_args[0] is the verb.
  for (size_t i = 1; i < p_args.size(); ++i) {
    // A lone "-" has size 1 and counts as a plain argument; anything longer with a leading "-" is
    // an option.
    if (p_args[i].size() > 1 && p_args[i][0] == '-') {
      bool flag = false;
      for (const std::string& name : p_flags) flag = flag || p_args[i] == name;
      // An option that is not in p_flags takes the next argument with it. In "convert in.png
      // --format 13 --rt-source -o out.png" the 13 and out.png are skipped as values while
      // --rt-source skips only itself, which leaves in.png. A new switch without a value must
      // therefore be added to its caller's p_flags, or the argument after it disappears from the
      // list.
      if (!flag) ++i;
      continue;
    }
    out.push_back(p_args[i]);
  }
  return out;
}

// A missing option, text that is not a number and a number outside p_low..p_high (both ends
// allowed) all give false. r_value may already hold the rejected number by then, so use it only
// after true.
bool intArgument(const kvtool::Args& p_args, const char* p_name, long long p_low, long long p_high, long long& r_value) {
  std::string text;
  if (!kvtool::option(p_args, p_name, text)) return false;
  return kvtool::parseInt(text, r_value) && r_value >= p_low && r_value <= p_high;
}

// The file as BGRA8, or empty with the reason.
ImageHandle loadColourImage(const std::string& p_path, std::string& r_error) {
  // When the path check fails, r_error keeps the text that check put there.
  if (!kvtool::checkInputFile(p_path, r_error)) return nullptr;
  kvtool::HeldLogErrors held;
  std::string reason;
  ImageHandle image = orvo::loadImageFile(p_path.c_str(), true, &reason);
  // The converted image replaces the loaded one, so the single test below catches a failed load
  // and a failed conversion. After a failed conversion, reason holds just what the load left in
  // it.
  if (orvo::hasLevels(image) && image->format() != cpr::BGRA8) image = orvo::convertImageFormat(image, cpr::BGRA8);
  if (!orvo::hasLevels(image)) {
    held.reported();
    r_error = "cannot load '" + kvtool::printable(p_path) + "' as an image: " + reason;
    return nullptr;
  }
  return image;
}

// The casts narrow: sides go to 16 bits and the format to 8. Callers run fitsTexture() first and
// limit the format code to 255 or below, so nothing is cut off. Fields not set here keep the
// defaults of TextureDesc.
cpr::TextureDesc textureDescOf(const ImageHandle& p_image, uint32_t p_format, bool p_renderTarget) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_image->width());
  desc.height = uint16_t(p_image->height());
  desc.format = uint8_t(p_format);
  desc.renderTarget = p_renderTarget ? 1 : 0;
  return desc;
}

// The limit applies to each side and 16384 itself passes. It also keeps the uint16_t casts in
// textureDescOf() exact; a width of 65537 would otherwise arrive there as 1.
bool fitsTexture(const ImageHandle& p_image) { return p_image->width() <= 16384 && p_image->height() <= 16384; }

// Bits per channel of the file as it reads back.
int writtenBits(const std::string& p_path) {
  // The finished file is loaded again instead of relying on the requested format, so the number
  // tells what the file really holds. A file that cannot be loaded gives 0.
  kvtool::HeldLogErrors held;
  ImageHandle image = orvo::loadImageFile(p_path.c_str(), false);
  if (!orvo::hasLevels(image)) return 0;
  const uint32_t format = image->format();
  if (format == cpr::RGBA16 || format == cpr::R16 || format == cpr::RG16) return 16;
  if (format == cpr::RGBA_FLOAT32 || format == cpr::R_FLOAT32 || format == cpr::RG_FLOAT32) return 32;
  // Formats not listed above are reported as 8.
  return 8;
}

// Uploads the file as a BGRA8 texture, converts it on the GPU into a render target of the asked
// format and saves that target. Arguments and image are checked before the GPU session is opened,
// so bad input fails without needing a device.
int runPaintConvert(const kvtool::Args& p_args) {
  const std::string use = "paint convert: use 'paint convert IN.png --format F [--rt-source] -o OUT'";
  const std::vector<std::string> files = plainArguments(p_args, {"--rt-source"});
  std::string output;
  long long format = 0;
  if (files.size() != 1 || !kvtool::option(p_args, "-o", output)) return kvtool::fail(use);
  if (!intArgument(p_args, "--format", 0, 255, format) ||
      (format != cpr::BGRA8 && format != cpr::RGBA16 && format != cpr::R8 && format != cpr::R16 && format != cpr::RG8 &&
       format != cpr::RG16))
    return kvtool::fail("paint convert: --format takes 0, 1, 13, 14, 15 or 16");
  std::string error;
  ImageHandle image = loadColourImage(files[0], error);
  if (!image) return kvtool::fail("paint convert: " + error);
  if (!fitsTexture(image)) return kvtool::fail("paint convert: the image is larger than 16384 texels");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  {
    // From here failures are stored in error instead of returned, so control reaches
    // session.close(). The enclosing block ends the life of both texture references before that
    // call. The texture gets a duplicate, and image itself still supplies the size printed at the
    // end.
    SmartReference<TextureResource> source =
        orvo::createTextureResource(textureDescOf(image, cpr::BGRA8, hasSwitch(p_args, "--rt-source")), orvo::duplicateImage(image), 0);
    // The target is a render target whatever --rt-source says, and starts without an image because
    // the conversion supplies its content.
    SmartReference<TextureResource> target =
        orvo::createTextureResource(textureDescOf(image, uint32_t(format), true), ImageHandle(), 0);
    if (!source || !target) error = "paint convert: cannot make the textures";
    if (error.empty()) {
      orvo::LayerPaintSupport::convertTexture(source.get(), target.get());
      // Read directly after the conversion it describes, before any other paint support call.
      const orvo::LayerPaintSupport::Conversion& c = orvo::LayerPaintSupport::lastConversion();
      std::printf("convert shader=%s u16In=%d u16Out=%d multiIn=%d multiOut=%d seed=%.6f,%.6f\n",
                  c.copy ? "copy" : "convert", c.u16In, c.u16Out, c.multiChannelIn, c.multiChannelOut,
                  double(c.ditherSeed[0]), double(c.ditherSeed[1]));
      // saveTexture() puts its reason into error, and the next line wraps that reason in the full
      // message. Error is then non-empty even if no reason was given.
      if (!orvo::LayerPaintSupport::saveTexture(output, target.get(), &error))
        error = "paint convert: cannot write '" + kvtool::printable(output) + "': " + error;
    }
  }
  // close() stands first in the condition so that it runs after a failure too. An earlier error
  // wins and is printed below; a failed close alone ends with status 1.
  if (!session.close() && error.empty()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  std::printf("wrote %s %ux%u bits=%d\n", output.c_str(), image->width(), image->height(), writtenBits(output));
  return 0;
}

// The image in the texture format (block formats compressed), six faces for a cube map.
ImageHandle readbackTexels(const ImageHandle& p_image, uint32_t p_format, bool p_cube) {
  // The input is the BGRA8 image from loadColourImage(), so BGRA8 needs only a duplicate. BC4 and
  // BC5 go through the block compressor, whose flag is true for BC5.
  ImageHandle image;
  if (p_format == cpr::BC4 || p_format == cpr::BC5)
    image = orvo::compressImageBC4or5(p_image, p_format == cpr::BC5);
  else
    image = p_format == cpr::BGRA8 ? orvo::duplicateImage(p_image) : orvo::convertImageFormat(p_image, p_format);
  // Without a cube map the result is passed on as it is, so the caller has to check it.
  if (!orvo::hasLevels(image) || !p_cube) return image;
  orvo::ImageDesc desc;
  desc.width = image->width();
  desc.height = image->height();
  desc.layers = 6;
  desc.format = uint8_t(p_format);
  ImageHandle cube = orvo::createImage(desc);
  if (!orvo::hasLevels(cube)) return nullptr;
  // All six faces receive the same texels. The cube image has the face's size and format, so the
  // face's byteSize is also the right amount for each layer. Only level 0 is filled.
  const orvo::ImageLevel& face = image->level(0, 0);
  for (uint32_t layer = 0; layer < 6; ++layer) std::memcpy(cube->level(layer, 0).data, face.data, size_t(face.byteSize));
  return cube;
}

// Level 0 of layer 0 as an image of its own.
ImageHandle firstLevelOf(const ImageHandle& p_image) {
  // Copies into a new image whose layer count stays at the default, so a six-layer cube map
  // becomes a single picture for the file writer. p_image must have levels, which the caller
  // checks first.
  orvo::ImageDesc desc;
  desc.width = p_image->width();
  desc.height = p_image->height();
  desc.format = uint8_t(p_image->format());
  ImageHandle image = orvo::createImage(desc);
  if (!orvo::hasLevels(image)) return nullptr;
  // The byte count comes from the new image; it has the same width, height and format as the
  // source level.
  std::memcpy(image->level(0, 0).data, p_image->level(0, 0).data, size_t(image->level(0, 0).byteSize));
  return image;
}

// Sends an image through a texture and back: file, texels in the asked format, texture, image in
// memory, file. Each step runs only while error is empty, and the block releases the texture
// before the session closes.
int runPaintReadback(const kvtool::Args& p_args) {
  const std::string use =
      "paint readback: use 'paint readback IN.png --format F [--keep] [--rt 0|1] [--cube] -o OUT.png'";
  const std::vector<std::string> files = plainArguments(p_args, {"--keep", "--cube"});
  std::string output;
  long long format = 0, rt = 0;
  if (files.size() != 1 || !kvtool::option(p_args, "-o", output)) return kvtool::fail(use);
  // Codes from DEPTH16 upwards are refused, so this test depends on the colour formats being
  // numbered below it.
  if (!intArgument(p_args, "--format", 0, 255, format) || format >= cpr::DEPTH16)
    return kvtool::fail("paint readback: --format takes a colour pixel format code");
  std::string rtText;
  // option() is asked first because intArgument() also returns false for a missing option. Without
  // --rt the value stays 0, while --rt with anything but 0 or 1 is an error.
  if (kvtool::option(p_args, "--rt", rtText) && !intArgument(p_args, "--rt", 0, 1, rt))
    return kvtool::fail("paint readback: --rt takes 0 or 1");
  const bool cube = hasSwitch(p_args, "--cube");
  if (rt && cpr::isBlockCompressedFormat(uint32_t(format)))
    return kvtool::fail("paint readback: a block-compressed texture cannot be a render target");
  std::string error;
  ImageHandle image = loadColourImage(files[0], error);
  if (!image) return kvtool::fail("paint readback: " + error);
  if (!fitsTexture(image)) return kvtool::fail("paint readback: the image is larger than 16384 texels");
  if (cube && image->width() != image->height()) return kvtool::fail("paint readback: a cube map needs a square image");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  {
    ImageHandle texels = readbackTexels(image, uint32_t(format), cube);
    if (!texels) error = "paint readback: cannot make the texels of format " + std::to_string(format);
    SmartReference<TextureResource> texture;
    if (error.empty()) {
      cpr::TextureDesc desc = textureDescOf(image, uint32_t(format), rt != 0);
      // Has to agree with readbackTexels(), which made six layers under the same flag.
      if (cube) desc.type = cpr::TEXTURE_CUBE;
      texture = orvo::createTextureResource(desc, texels, 0);
      if (!texture) error = "paint readback: cannot make the texture";
    }
    ImageHandle readBack;
    if (error.empty()) {
      readBack = orvo::LayerPaintSupport::textureToImage(texture.get(), hasSwitch(p_args, "--keep"));
      if (!orvo::hasLevels(readBack)) error = "paint readback: the texture could not be read back";
    }
    if (error.empty()) {
      std::printf("readback %ux%u format=%u layers=%u\n", readBack->width(), readBack->height(), readBack->format(),
                  unsigned(readBack->desc().layers));
      // The line above prints the layer count of the whole readback, but the file receives only
      // the first layer.
      ImageHandle first = firstLevelOf(readBack);
      std::string reason;
      if (!first || !orvo::saveImageFileConverted(first, output.c_str(), &reason))
        error = "paint readback: cannot write '" + kvtool::printable(output) + "': " + reason;
    }
  }
  if (!session.close() && error.empty()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  return 0;
}

// A mesh file becomes a scene of that one mesh; anything else is read as a scene or a script.
SmartReference<orvo::Scene> loadPadScene(const std::string& p_path, std::string& r_error) {
  // The lowered copy serves only to compare extensions; the file is opened through p_path, since
  // case can matter in a path.
  std::string lower = p_path;
  // The cast is needed because tolower() is undefined for negative values other than EOF, and char
  // may be signed.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kModels[] = {".obj", ".fbx", ".gltf", ".glb", ".ply", ".stl", ".dae", ".abc", ".usd", ".usda", ".usdc"};
  for (const char* extension : kModels) {
    const size_t n = std::strlen(extension);
    // The length test must come first, or lower.size() - n would wrap around for a short name.
    // "Body.FBX" becomes "body.fbx", 8 characters long, and its last 4 match ".fbx".
    if (lower.size() < n || lower.compare(lower.size() - n, n, extension) != 0) continue;
    if (!kvtool::checkInputFile(p_path, r_error)) return nullptr;
    SmartReference<orvo::Scene> scene(new orvo::Scene(true));
    // The mesh is added by running a "mesh" scene line, the same way for every listed extension.
    if (!kvtool::runSceneLineOn(scene, {"mesh", "Mesh", p_path}, r_error)) return nullptr;
    return scene;
  }
  SmartReference<orvo::Scene> scene = kvtool::loadRenderScene(p_path, {});
  if (!scene) r_error = "cannot load the scene '" + kvtool::printable(p_path) + "'";
  return scene;
}

// Builds a padding table from the scene's sub-meshes, then pads the painted image through it into
// a second texture and saves that one. --size sets only the table's size; both textures take the
// size of the image.
int runPaintPad(const kvtool::Args& p_args) {
  const std::string use =
      "paint pad: use 'paint pad MESH --size N --smear K --image PAINT.png -o OUT.png [--lut LUT.png] [--dst-plain]'";
  const std::vector<std::string> files = plainArguments(p_args, {"--dst-plain"});
  std::string output, imagePath, lutPath;
  long long size = 0, smear = 0;
  if (files.size() != 1 || !kvtool::option(p_args, "-o", output) || !kvtool::option(p_args, "--image", imagePath))
    return kvtool::fail(use);
  // The bounds keep the later int32_t casts exact: 1 << 30 is 1073741824, below the limit of
  // 2147483647.
  if (!intArgument(p_args, "--size", 0, 1 << 30, size)) return kvtool::fail("paint pad: --size takes a texel count");
  if (!intArgument(p_args, "--smear", 0, 4096, smear)) return kvtool::fail("paint pad: --smear takes 0 to 4096 passes");
  const bool lut = kvtool::option(p_args, "--lut", lutPath);
  std::string error;
  ImageHandle image = loadColourImage(imagePath, error);
  if (!image) return kvtool::fail("paint pad: " + error);
  if (!fitsTexture(image)) return kvtool::fail("paint pad: the image is larger than 16384 texels");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  {
    // The scene, its sub-meshes and the textures all live inside this block, so these references
    // are gone before session.close().
    SmartReference<orvo::Scene> scene = loadPadScene(files[0], error);
    if (!scene) error = "paint pad: " + error;
    std::vector<SmartReference<orvo::SubMeshSceneObject>> subMeshes;
    if (scene)
      scene->visitSceneObjects([&](orvo::SceneObject& r_object) {
        // The type code is compared first because static_cast does no check of its own at run
        // time.
        if (r_object.getTypeCode() == orvo::fourCC("SMHO"))
          subMeshes.emplace_back(static_cast<orvo::SubMeshSceneObject*>(&r_object));
      });
    SmartReference<TextureResource> table;
    if (error.empty()) {
      // The list is handed over even when the scene has no sub-meshes; a null table is what counts
      // as failure here.
      table = orvo::LayerPaintSupport::buildPaddingLUT(int32_t(size), int32_t(size), int32_t(smear), subMeshes);
      if (!table) error = "paint pad: the padding table could not be built";
    }
    if (error.empty()) {
      std::printf("lut %lldx%lld passes=%lld\n", size, size, smear);
      if (lut) {
        // The table is read back only on request, and if it cannot be written the padding below is
        // skipped.
        ImageHandle lutImage = orvo::LayerPaintSupport::textureToImage(table.get(), true);
        std::string reason;
        if (!orvo::hasLevels(lutImage) || !orvo::saveImageFileConverted(lutImage, lutPath.c_str(), &reason))
          error = "paint pad: cannot write '" + kvtool::printable(lutPath) + "': " + reason;
      }
    }
    if (error.empty()) {
      const bool plain = hasSwitch(p_args, "--dst-plain");
      SmartReference<TextureResource> source =
          orvo::createTextureResource(textureDescOf(image, cpr::BGRA8, false), orvo::duplicateImage(image), 0);
      // A plain destination starts as the painted image, so that a refused pad shows.
      SmartReference<TextureResource> destination = orvo::createTextureResource(
          textureDescOf(image, cpr::BGRA8, !plain), plain ? orvo::duplicateImage(image) : ImageHandle(), 0);
      if (!source || !destination) error = "paint pad: cannot make the textures";
      if (error.empty()) {
        orvo::LayerPaintSupport::padTexture(source.get(), destination.get(), table.get());
        // The number follows from --dst-plain alone: 1 for a render target destination, 0 for a
        // plain one.
        std::printf("pad=%d\n", plain ? 0 : 1);
        // Flushed so that the line is out before the save and any message that follows on stderr.
        std::fflush(stdout);
        if (!orvo::LayerPaintSupport::saveTexture(output, destination.get(), &error))
          error = "paint pad: cannot write '" + kvtool::printable(output) + "': " + error;
      }
    }
  }
  if (!session.close() && error.empty()) return 1;
  if (!error.empty()) return kvtool::fail(error);
  return 0;
}

}  // namespace

// p_args must not be empty. Any verb other than convert and readback runs pad, so the caller has
// to filter out unknown verbs.
int runPaintSupport(const kvtool::Args& p_args) {
  const std::string& verb = p_args[0];
  if (verb == "convert") return runPaintConvert(p_args);
  if (verb == "readback") return runPaintReadback(p_args);
  return runPaintPad(p_args);
}
