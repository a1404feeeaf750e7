// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool export usd-preview: the thumbnail the asset library makes of a USD file.
//   export usd-preview FILE -o OUT.png [--size WxH] [--frames N]
//     A USD scene previewer is built, loads FILE, renders (default 256x256 and 64 frames;
//     --frames lowers the count for quick checks), the image is written to OUT and the previewer
//     released. Last line: preview=WxH format=F layers=L. Exit 1 when the load fails, the image
//     is null or OUT cannot be written; the log (the importer's messages, "evicting resource: ..."
//     at the release) goes to standard error.
// The editor whose units the preview takes is a fresh scene's (centimetres).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/logconsole.h"
#include "core/path.h"
#include "export/usdscenepreviewer.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "scene/scene.h"

namespace kvtool {

int runExportUsdPreview(const Args& p_args) {
  const char* usage = "usage: export usd-preview FILE -o OUT.png [--size WxH] [--frames N]";
  std::vector<std::string> positional;
  std::string out;
  uint32_t width = 256, height = 256;
  long long frames = 64;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool hasNext = i + 1 < p_args.size();
    if ((a == "-o" || a == "--size" || a == "--frames") && !hasNext) return fail(a + " takes a value\n" + usage);
    if (a == "-o") {
      out = p_args[++i];
    } else if (a == "--size") {
      if (!parseSize(p_args[++i], 16384, width, height))
        return fail("--size takes WxH with 1 to 16384 each, not '" + p_args[i] + "'");
    } else if (a == "--frames") {
      if (!parseInt(p_args[++i], frames) || frames < 1 || frames > 64)
        return fail("--frames takes a count from 1 to 64, not '" + p_args[i] + "'");
    } else if (a == "--validate") {
    } else if (a.size() > 1 && a[0] == '-') {
      return fail("unknown option " + a + "\n" + usage);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1 || out.empty()) return fail(usage);
  const std::string extension = orvo::pathExtension(out.c_str());
  if (extension != ".png" && extension != ".PNG") return fail("export usd-preview: OUT must end in .png");
  const std::string in = orvo::pathMakeAbsolute(positional[0].c_str(), orvo::getCurrentDirectory());
  const std::string target = orvo::pathMakeAbsolute(out.c_str(), orvo::getCurrentDirectory());

  // The previewer's own messages (the eviction at its release) are information: shown here
  // unless KV_LOG asks for less or more.
  if (!std::getenv("KV_LOG") && orvo::logConsoleLevel() > orvo::LOG_INFO) orvo::setLogConsoleLevel(orvo::LOG_INFO);
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int code = 1;
  {
    orvo::SmartReference<orvo::Scene> editor(new orvo::Scene(false));
    orvo::SmartReference<orvo::USDScenePreviewer> previewer(new orvo::USDScenePreviewer(editor.get()));
    previewer->frameCount = uint32_t(frames);
    orvo::ImageHandle image;
    if (!previewer->load(in.c_str())) {
      code = fail("export usd-preview: cannot load " + in);
    } else {
      image = previewer->render(width, height);
      if (!orvo::hasLevels(image)) code = fail("export usd-preview: the previewer gave no image");
    }
    // Released before the image is written: its eviction log comes first, as in the library.
    previewer = nullptr;
    if (orvo::hasLevels(image)) {
      std::string error;
      if (!orvo::saveImageFileConverted(image, target.c_str(), &error)) {
        code = fail("cannot write " + target + ": " + error);
      } else {
        std::printf("preview=%ux%u format=%u layers=%u\n", image->width(), image->height(), unsigned(image->format()),
                    image->layerCount());
        code = 0;
      }
    }
    image = nullptr;
    editor = nullptr;
    std::fflush(stdout);
  }
  if (!gpu.close()) code = 1;
  return code;
}

}  // namespace kvtool
