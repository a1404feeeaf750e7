#include "export/usdskyexport.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "core/filesystem.h"
#include "core/log.h"
#include "core/path.h"
#include "export/usdexportpasses.h"
#include "export/usdexportstage.h"
#include "export/usdtexturefile.h"
#include "resource/skyboxresource.h"
#include "scene/skyboxsceneobject.h"
#include "usd/usdwriter.h"

namespace orvo {

namespace {

using usd::UsdValue;

void setAsset(usd::UsdPrimSpec& r_prim, const std::string& p_path) {
  usd::setUsdAttribute(r_prim, "inputs:texture:file", "asset", UsdValue::makeText(usd::ValueKind::Asset, p_path));
}

// True when the export's target can be written: its folder exists and is writable, and an
// existing target is writable. A target that cannot be written gets no files beside it, so a
// failed export leaves nothing behind.
bool targetWritable(const std::string& p_output) {
  const std::string folder = std::filesystem::path(p_output).parent_path().string();
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) return false;
  std::error_code error;
  if (std::filesystem::is_directory(p_output, error)) return false;
  return !std::filesystem::exists(p_output, error) || ::access(p_output.c_str(), W_OK) == 0;
}

}  // namespace

float skyYawAngle(const float p_m[16]) {
  const double twoPi = 6.283185307179586;
  double a = std::atan2(-double(p_m[2]), double(p_m[0]));
  if (!(a > 1e-7)) a += twoPi;  // (-pi, 0] -> (pi, 2 pi]
  if (a > twoPi) a = twoPi;
  return float(a);
}

void exportUSDSky(SkyBoxSceneObject* p_sky, const std::string& p_path, USDExportStage& r_stage,
                  const USDExportSettings& p_settings) {
  if (!p_sky) return;
  const int64_t index = r_stage.definePrim(p_path, "DomeLight");
  if (index < 0) return;
  SkyBoxResource* sky = p_sky->getSky();
  const std::string folder = p_settings.resourcesPath + "/";
  const bool copy = p_settings.fileReferences == 1;

  // The sky name: the resource name's last component without its extension.
  std::string name = sky && sky->name() ? sky->name() : "";
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
  name = pathStripExtension(name.c_str());
  if (name.empty()) name = "defaultsky";
  name = textureFileComponent(name);

  bool writable = targetWritable(p_settings.outputPath);
  if (writable) {
    std::error_code error;
    std::filesystem::create_directories(p_settings.resourcesPath, error);
    if (!std::filesystem::is_directory(p_settings.resourcesPath, error)) {
      logError("cannot create folder %s: %s", p_settings.resourcesPath.c_str(),
               error ? error.message().c_str() : "not a folder");
      r_stage.unwrittenFiles.push_back(p_settings.resourcesPath);
      writable = false;
    }
  }
  // Sky objects showing one sky file may give it brightness values of their own: each set of
  // values gets a file of its own (name, name_2, ...), which this object's values go into.
  const USDExportStage::SkyFileValues values{sky, p_sky->brightness, p_sky->backgroundBrightness,
                                             p_sky->importanceSample};
  std::string fileName = name;
  for (uint32_t n = 2;; ++n) {
    const auto written = r_stage.skyFiles.find(fileName);
    if (written == r_stage.skyFiles.end() || written->second == values) break;
    fileName = name + "_" + std::to_string(n);
  }
  r_stage.skyFiles[fileName] = values;
  const std::string file = folder + fileName + ".qxsky";
  if (sky && writable) {
    errno = 0;
    if (p_sky->saveSkyFile(file.c_str())) {
      usd::setUsdAttribute(r_stage.prim(index), "orvoSky", "string",
                           UsdValue::makeText(usd::ValueKind::String, copy ? "./Resources/" + fileName + ".qxsky" : file),
                           true);
    } else {
      logError("cannot write %s: %s", file.c_str(), errno ? std::strerror(errno) : "the sky file could not be written");
      r_stage.unwrittenFiles.push_back(file);
    }
  }

  usd::UsdPrimSpec& prim = r_stage.prim(index);
  // The object's own brightness and heading: the sky's are those of the sky object showing it.
  const float brightness = sky ? p_sky->brightness : 1.0f;
  usd::setUsdAttribute(prim, "inputs:intensity", "float", UsdValue::makeNumber(double(brightness * 1150.0f)));

  const matrix world = p_sky->getWorldTransform();
  const float yaw = sky ? skyYawAngle(world.m) : 6.2831855f;
  const double rotation[3] = {90.0, 180.0, double(-yaw * 57.295776f)};
  usd::setUsdAttribute(prim, "xformOp:rotateYZX", "float3", usd::usdTuple(rotation, 3));
  // The map gives a sky no transform of its own: the rotation is its only operation.
  usd::setUsdAttribute(prim, "xformOpOrder", "token[]", usd::usdTextArray(usd::ValueKind::Token, {"xformOp:rotateYZX"}), false,
                       true);

  const std::string& panorama = p_sky->imagePath;
  if (!writable) {
    // Nothing is written beside a target that cannot be written; the export reports the target.
  } else if (!panorama.empty() && isFileReadable(panorama.c_str())) {
    if (!copy) {
      setAsset(prim, panorama);
    } else {
      // Through the textures' copy: a texture of this export with the panorama's file name from
      // another folder keeps its own copy.
      const std::string fileName = copyImageFileIntoFolder(panorama, p_settings.resourcesPath, &r_stage.textureEvents);
      if (!fileName.empty()) setAsset(prim, "./Resources/" + fileName);
    }
  } else if (sky && sky->reflectionTexture) {
    TextureResource& texture = *sky->reflectionTexture;
    const uint32_t w = texture.texture().getDesc().width;
    ImageHandle image = renderSkyPanorama(&texture.texture(), 4 * w, 2 * w);
    const std::string written = exportTextureFile(sky->reflectionTexture, p_settings.resourcesPath, p_sky, image,
                                                  p_settings.existingTextures, "exr", &r_stage.textureEvents);
    setAsset(prim, copy && !written.empty() ? layerAssetPath(p_settings.outputPath, written) : written);
  }

  usd::UsdPrimSpec& out = r_stage.prim(index);
  usd::setUsdAttribute(out, "orvoChildLightBrightness", "float", UsdValue::makeNumber(double(p_sky->childLightBrightness)), true);
  usd::setUsdAttribute(out, "orvoBackdropMode", "int", UsdValue::makeNumber(double(p_sky->mode)), true);
  const double color[3] = {p_sky->backgroundColor[0], p_sky->backgroundColor[1], p_sky->backgroundColor[2]};
  usd::setUsdAttribute(out, "orvoBackdropColor", "vector3f", usd::usdTuple(color, 3), true);
  usd::setUsdAttribute(out, "orvoBackdropBlur", "float", UsdValue::makeNumber(double(p_sky->blur)), true);
}

}  // namespace orvo
