// kvtool export usd: one USD export of a scene through USDExport::write, and the prim-name
// sanitiser.
//   export usd SCENE OUT [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,...]]
//              [--refs keep|copy] [--existing overwrite|skip|unique] [--resources DIR] [--library]
//     failed J of C                                per export position that failed, then
//     usd=0|1 objects=C failed=F layer=PATH package=0|1   (exit 1 for usd=0, message on stderr)
//     texture MODE SRC -> DST                      per texture file copied, written, skipped or
//                                                  made unique (MODE copy|write|skip|unique)
//     material NAME PATH                           per material written
//   export usd-name TEXT...
//     name CHANGED SANITISED                       per text
//   export pass normal IN OUT.png                  the two-channel normal-map completion of IN
//   export pass sky IN OUT.exr [--size WxH] [--cube]  IN as a sky panorama (a cube with --cube)
//     defines=NO_CUBE|none                         (sky only)
//     pass=normal|sky size=WxH format=N
// OUT's extension picks the form (".usda" text, ".usdc"/".usd" crate, ".usdz" package).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/logconsole.h"
#include "core/path.h"
#include "cpr/pixelformat.h"
#include "export/sceneexportmapusd.h"
#include "export/usdexport.h"
#include "export/usdexportpasses.h"
#include "image/cubemap.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "resource/textureresource.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_scenescript.h"
#include "scene/scene.h"

namespace kvtool {

// sanitizePrimName rewrites its argument in place and reports whether it changed, so each text is
// copied first. The exit status is 0 whether or not names changed, and no GPU session is needed.
int runExportUsdName(const Args& p_args) {
  if (p_args.size() < 2) return fail("usage: export usd-name TEXT...");
  for (size_t i = 1; i < p_args.size(); ++i) {
    std::string text = p_args[i];
    const bool changed = orvo::sanitizePrimName(text);
    std::printf("name %d %s\n", changed ? 1 : 0, text.c_str());
  }
  return 0;
}

// Writes options straight into the export settings while parsing, then opens the GPU session,
// loads the scene, resolves the selection and exports. Object names can only be checked once the
// scene is loaded, so --selected is merely collected during parsing.
int runExportUsd(const Args& p_args) {
  const char* usage =
      "usage: export usd SCENE OUT [--material NAME=FILE]... [--opt NAME=0|1]... [--selected NAME[,...]] "
      "[--refs keep|copy] [--existing overwrite|skip|unique] [--resources DIR] [--library]";
  std::vector<std::string> positional, materials, selected;
  orvo::USDExportSettings settings;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--library") {
      settings.libraryAsset = 1;
      continue;
    }
    const bool takesValue = a == "--material" || a == "--opt" || a == "--selected" || a == "--refs" ||
                            a == "--existing" || a == "--resources";
    if (takesValue) {
      if (i + 1 >= p_args.size()) return fail(a + " needs a value");
      const std::string& value = p_args[++i];
      if (a == "--material") materials.push_back(value);
      else if (a == "--opt") {
        const size_t equals = value.find('=');
        // Without an '=' this is the whole value, and the next line then yields a null flag. A
        // missing '=' and an unknown name thus share one message, and the code that uses equals +
        // 1 is reached only when an '=' was found.
        const std::string name = value.substr(0, equals);
        uint8_t* flag = equals == std::string::npos ? nullptr : settings.flag(name.c_str());
        if (!flag) return fail("export usd: unknown option " + value);
        const std::string v = value.substr(equals + 1);
        if (v != "0" && v != "1") return fail("--opt " + name + " takes 0 or 1, not '" + v + "'");
        *flag = v == "1" ? 1 : 0;
      } else if (a == "--selected") {
        // Splits on commas and appends, so "--selected A,B --selected C" selects three names. A
        // trailing comma adds an empty name, which is looked up like the others.
        size_t start = 0;
        while (true) {
          const size_t comma = value.find(',', start);
          selected.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      } else if (a == "--refs") {
        if (value != "keep" && value != "copy") return fail("--refs takes keep or copy");
        settings.fileReferences = value == "copy" ? 1 : 0;
      } else if (a == "--existing") {
        // The policy is stored as a number: 0 overwrite, 1 skip, 2 unique. Other words are
        // refused, so the setting isn't changed by a typing error.
        if (value == "overwrite") settings.existingTextures = 0;
        else if (value == "skip") settings.existingTextures = 1;
        else if (value == "unique") settings.existingTextures = 2;
        else return fail("--existing takes overwrite, skip or unique");
      } else {
        settings.resourcesPath = orvo::pathMakeAbsolute(value.c_str(), orvo::getCurrentDirectory());
      }
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return fail("unknown option " + a);
    positional.push_back(a);
  }
  if (positional.size() != 2) return fail(usage);
  settings.outputPath = orvo::pathMakeAbsolute(positional[1].c_str(), orvo::getCurrentDirectory());

  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int code = 1;
  {
    orvo::SmartReference<orvo::Scene> scene = loadRenderScene(positional[0], materials);
    if (scene) {
      // Turns false at the first name the scene lacks. The export and its report are then skipped,
      // but control still reaches the flush and gpu.close() below, with code holding fail's
      // status.
      bool known = true;
      if (!selected.empty()) {
        scene->selection.clear();
        for (const std::string& name : selected) {
          // A full path takes precedence over a plain name.
          orvo::SceneObject* object = scene->findObjectByPath(name);
          if (!object) object = scene->findObjectByName(name);
          if (!object) {
            known = false;
            code = fail("export usd: the scene has no object " + name);
            break;
          }
          scene->selection.push_back(orvo::SmartReference<orvo::SceneObject>(object));
        }
        // Set after parsing, so --selected wins over whatever an --opt did to this field.
        settings.selectedOnly = 1;
      }
      if (known) {
        settings.scene = scene.get();
        orvo::USDExportResult result;
        // The export's information lines ("Generated N usd objects") go to standard error too.
        const int32_t level = orvo::logConsoleLevel();
        // Taking the minimum can only lower the threshold: a console already at or below LOG_INFO
        // keeps its level. The old level is put back right after the write, so the change covers
        // the export alone.
        orvo::setLogConsoleLevel(std::min(level, int32_t(orvo::LOG_INFO)));
        const bool ok = orvo::USDExport::write(settings, &result);
        orvo::setLogConsoleLevel(level);
        // The report is printed whether or not the export succeeded, so a failed run still shows
        // which positions failed and which textures and materials were recorded.
        for (const uint32_t j : result.failedPositions) std::printf("failed %u of %u\n", j, result.objects);
        for (const orvo::TextureFileEvent& event : result.textures)
          std::printf("texture %s %s -> %s\n", event.mode.c_str(), event.source.c_str(), event.target.c_str());
        for (const auto& material : result.materials)
          std::printf("material %s %s\n", material.first.c_str(), material.second.c_str());
        std::printf("usd=%d objects=%u failed=%zu layer=%s package=%d\n", ok ? 1 : 0, result.objects,
                    result.failedPositions.size(), result.layerPath.c_str(), result.package ? 1 : 0);
        // Only write's own result decides the status here; a non-zero failed= count doesn't change
        // it by itself.
        code = ok ? 0 : 1;
      }
    }
    std::fflush(stdout);
  }
  // Runs after the block has dropped the scene reference. A failed close overrides a successful
  // export with exit status 1.
  if (!gpu.close()) code = 1;
  return code;
}

// Runs one image pass by itself: decode the input, convert it to the format the pass needs, upload
// it as a texture, render, and save the result. Both passes share the path and differ in upload
// format, render call and file writer. code starts at 1 and becomes 0 only after the output is
// saved.
int runExportPass(const Args& p_args) {
  const char* usage = "usage: export pass normal IN OUT.png | export pass sky IN OUT.exr [--size WxH] [--cube]";
  std::vector<std::string> positional;
  uint32_t width = 0, height = 0;
  bool cube = false;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    if (a == "--cube") {
      cube = true;
    } else if (a == "--size") {
      if (i + 1 >= p_args.size()) return fail("--size needs a value");
      unsigned w = 0, h = 0;
      char extra = 0;
      // The trailing %c catches leftover text: "640x480" converts two items and is accepted,
      // "640x480k" converts three and "640" only one, and both are refused.
      if (std::sscanf(p_args[++i].c_str(), "%ux%u%c", &w, &h, &extra) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)
        return fail("--size takes WxH with 1 to 16384 each, not '" + p_args[i] + "'");
      width = w;
      height = h;
    } else if (a == "--validate") {
    } else if (a.size() > 1 && a[0] == '-') {
      return fail("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  // The pass name counts as a positional argument, hence three: pass, input and output.
  if (positional.size() != 3 || (positional[0] != "normal" && positional[0] != "sky")) return fail(usage);
  const bool sky = positional[0] == "sky";
  // Testing width alone is enough to detect --size, because it sets both numbers and neither can
  // be 0.
  if (!sky && (width || cube)) return fail("--size and --cube are for the sky pass");
  const std::string in = orvo::pathMakeAbsolute(positional[1].c_str(), orvo::getCurrentDirectory());
  const std::string out = orvo::pathMakeAbsolute(positional[2].c_str(), orvo::getCurrentDirectory());
  std::string error;
  // Reading the input before the GPU session opens lets a bad file be reported without needing a
  // device.
  orvo::ImageHandle source = orvo::loadImageFile(in.c_str(), true, &error);
  if (!orvo::hasLevels(source)) return fail("export pass: cannot read " + in + (error.empty() ? "" : ": " + error));

  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int code = 1;
  {
    cpr::TextureDesc desc;
    desc.width = uint16_t(source->width());
    desc.height = uint16_t(source->height());
    orvo::ImageHandle upload;
    if (sky) {
      upload = orvo::convertImageFormat(source, cpr::RGBA_FLOAT32);
      // The conversion may yield no image, so it is checked before the cube step uses it.
      if (cube && orvo::hasLevels(upload)) upload = orvo::panoramaToCube(upload);
      if (orvo::hasLevels(upload)) {
        // Takes the size from the converted image, because a cube's dimensions need not match the
        // panorama's. The description must agree with the image uploaded with it.
        desc.width = uint16_t(upload->width());
        desc.height = uint16_t(upload->height());
      }
      desc.type = cube ? cpr::TEXTURE_CUBE : cpr::TEXTURE_2D;
      desc.format = cpr::RGBA_FLOAT32;
    } else {
      // Only the red and green components are kept: the map is uploaded as a two-channel texture.
      upload = orvo::convertImageFormat(source, cpr::RG8);
      desc.format = cpr::RG8;
    }
    orvo::SmartReference<orvo::TextureResource> texture;
    // With nothing to upload texture stays null, so a failed conversion and a failed creation end
    // in the same message below.
    if (orvo::hasLevels(upload)) texture = orvo::createTextureResource(desc, upload, 0);
    orvo::ImageHandle result;
    if (!texture) {
      code = fail("export pass: cannot make a texture of " + in);
    } else if (sky) {
      // Without --size both dimensions come from the input's width, even with --cube: an input
      // 1024 wide gives 4096x2048. Each is capped at 16384, the same limit --size has.
      const uint32_t w = width ? width : std::min<uint32_t>(16384, source->width() * 4);
      const uint32_t h = height ? height : std::min<uint32_t>(16384, source->width() * 2);
      result = orvo::renderSkyPanorama(&texture->texture(), w, h);
      // Describes the most recent panorama render, so it must be read after renderSkyPanorama. It
      // is printed even when that render produced no image.
      const std::string defines = orvo::lastSkyPanoramaDefines();
      std::printf("defines=%s\n", defines.empty() ? "none" : defines.c_str());
    } else {
      result = orvo::completeNormalMap(texture);
    }
    // The texture test avoids a second message when creating the texture has already been reported
    // as failed.
    if (texture && !orvo::hasLevels(result)) code = fail("export pass: the pass produced no image");
    if (orvo::hasLevels(result)) {
      // The sky result goes through the EXR writer that keeps alpha, whatever OUT's extension; the
      // normal map goes through the general image writer.
      const bool saved = sky ? orvo::saveEXRFileWithAlpha(result, out.c_str(), &error)
                             : orvo::saveImageFileConverted(result, out.c_str(), &error);
      if (!saved) {
        code = fail("cannot write " + out + ": " + error);
      } else {
        std::printf("pass=%s size=%ux%u format=%u\n", sky ? "sky" : "normal", result->width(), result->height(),
                    result->format());
        code = 0;
      }
    }
    std::fflush(stdout);
  }
  // The texture and images belong to the block above, so they are released before the session
  // closes.
  if (!gpu.close()) code = 1;
  return code;
}

}  // namespace kvtool
