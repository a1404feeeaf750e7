// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint stamp / preset-thumb: the texture-folder import into a tool preset and the
// thumbnail of a preset file.
//   paint stamp FOLDER OUT.qxtool [--files FOLDER]
//       a new 256 x 256 project with one selected paint layer takes the folder and saves its
//       tool; prints per image "stamp file=NAME map=M channel=C|none", then
//       "stamp tip=FILE|none", last "stamp wrote=OUT ok=0|1" (exit 1 when not written)
//   paint preset-thumb FILE.qxtool W H -o OUT.png
//       prints "thumb wrote=OUT WxH", or "thumb=null" when no thumbnail can be made
#include <cstdio>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/path.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "paint/effectpaint.h"
#include "paint/stampimport.h"
#include "paint/toolpreset.h"

int runPaintStamp(const kvtool::Args& p_args);        // called by kvtool_paint.cpp
int runPaintPresetThumb(const kvtool::Args& p_args);  // called by kvtool_paint.cpp

namespace {

using orvo::SmartReference;

// The project the stamp goes into: 256 x 256, one paint layer, selected and current.
SmartReference<orvo::LayerProject> makeStampProject() {
  SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
  orvo::ProjectMapOptions options = project->mapOptions;
  options.projectWidth = 256;
  options.projectHeight = 256;
  project->setMapOptions(options);
  SmartReference<orvo::Layer> layer = project->newEffectLayer(orvo::effectTag("PINT"));
  if (!layer) return nullptr;
  project->insertAndSelect(layer);
  return project;
}

}  // namespace

int runPaintStamp(const kvtool::Args& p_args) {
  if (p_args.size() < 3 || p_args[1].rfind("-", 0) == 0 || p_args[2].rfind("-", 0) == 0)
    return kvtool::fail("paint stamp: use 'paint stamp FOLDER OUT.qxtool [--files FOLDER]'");
  const std::string& folder = p_args[1];
  const std::string& output = p_args[2];
  std::string files;
  kvtool::option(p_args, "--files", files);
  if (!orvo::folderExists(folder.c_str()))
    return kvtool::fail("paint stamp: '" + folder + "' is not a folder");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  bool ok = false;
  {
    SmartReference<orvo::LayerProject> project = makeStampProject();
    if (!project) return kvtool::fail("paint stamp: the paint layer cannot be made");
    orvo::setCurrentProject(project.get());
    std::vector<orvo::StampFileResult> results;
    std::string tip;
    ok = orvo::importStampFolder(folder, output, files, nullptr, &results, &tip);
    for (const orvo::StampFileResult& result : results) {
      std::printf("stamp file=%s map=%s channel=", orvo::pathFileName(result.path.c_str()).c_str(),
                  result.mapName.c_str());
      if (result.channel >= 0)
        std::printf("%d\n", result.channel);
      else
        std::printf("none\n");
    }
    std::printf("stamp tip=%s\n", tip.empty() ? "none" : orvo::pathFileName(tip.c_str()).c_str());
    std::printf("stamp wrote=%s ok=%d\n", output.c_str(), ok ? 1 : 0);
    orvo::setCurrentProject(nullptr);
  }
  if (!session.close()) return 1;
  return ok ? 0 : 1;
}

int runPaintPresetThumb(const kvtool::Args& p_args) {
  std::string output;
  long long width = 0;
  long long height = 0;
  if (p_args.size() < 4 || !kvtool::option(p_args, "-o", output) || !kvtool::parseInt(p_args[2], width) ||
      !kvtool::parseInt(p_args[3], height) || width < 1 || height < 1 || width > 8192 || height > 8192)
    return kvtool::fail("paint preset-thumb: use 'paint preset-thumb FILE.qxtool W H -o OUT.png' (W, H 1..8192)");
  const std::string& path = p_args[1];
  std::string problem;
  if (!kvtool::checkInputFile(path, problem)) return kvtool::fail("paint preset-thumb: " + problem);
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  orvo::ImageHandle image = orvo::renderPresetThumbnail(path, int(width), int(height));
  std::string error;
  bool written = false;
  if (image) written = orvo::saveImageFile(image, output.c_str(), &error);
  if (!session.close()) return 1;
  if (!image) {
    std::printf("thumb=null\n");
    return 0;
  }
  if (!written) return kvtool::fail("paint preset-thumb: cannot write '" + output + "': " + error);
  std::printf("thumb wrote=%s %lldx%lld\n", output.c_str(), width, height);
  return 0;
}
