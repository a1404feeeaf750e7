#include "export/usdexport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "core/log.h"
#include "core/safefilewriter.h"
#include "core/path.h"
#include "core/uniquename.h"
#include "export/sceneexportmapusd.h"
#include "export/usdexportstage.h"
#include "export/usdsceneexportprim.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"
#include "usd/usdwriter.h"

namespace orvo {

namespace {

const char* const kFlagNames[USDExportSettings::kFlagCount] = {
    "normals", "tangents",  "uvs",         "vertexColors", "animations",   "materials",   "models",      "cameras",
    "lights",  "skies",     "others",      "triangulate",  "subdivisions", "displacement", "selectedOnly", "embedAssets",
    "weldVertices"};

// A path's extension in lower case: USD readers pick a layer's format by its extension in any
// case ("scene.USDA" is a text layer to them).
std::string lowerExtension(const std::string& p_path) {
  std::string extension = pathExtension(p_path.c_str());
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return extension;
}

bool readWholeFile(const std::string& p_path, std::string& r_bytes) {
  std::ifstream in(p_path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  r_bytes = buffer.str();
  return !in.bad();
}

// The files a package takes with it: every asset path of the layer. A relative path is taken
// from the output's folder under that name; any other path is copied in below "Resources/" and
// the value is rewritten to point there.
void collectPackageAssets(usd::UsdLayer& r_layer, const std::string& p_folder, std::vector<usd::UsdPackageEntry>& r_entries) {
  // The file each entry was read from: files of one name from two folders get two entries.
  std::map<std::string, std::string> sources;
  auto take = [&](std::string& r_asset) {
    if (r_asset.empty()) return;
    const bool inside = !isAbsolutePath(r_asset.c_str()) && r_asset.find("..") == std::string::npos;
    std::string name = r_asset;
    if (name.rfind("./", 0) == 0) name = name.substr(2);
    const std::string source = inside ? p_folder + name : r_asset;
    if (!inside) name = "Resources/" + pathFileName(r_asset.c_str());
    const auto taken = sources.find(name);
    if (taken != sources.end() && taken->second != source) {
      const std::string stem = pathStripExtension(name.c_str()), extension = pathExtension(name.c_str());
      uint64_t next = 0;
      name = makeUniqueNameCountingOn(
                 stem, 1024,
                 [&](const std::string& p_candidate) {
                   const auto other = sources.find(p_candidate + extension);
                   return other == sources.end() || other->second == source;
                 },
                 false, " ", next) +
             extension;
    }
    for (const usd::UsdPackageEntry& entry : r_entries)
      if (entry.name == name) {
        r_asset = name;
        return;
      }
    sources[name] = source;
    usd::UsdPackageEntry entry;
    entry.name = name;
    if (!readWholeFile(source, entry.bytes)) {
      logWarning("USD package: cannot read %s, left out", source.c_str());
      return;
    }
    r_entries.push_back(std::move(entry));
    r_asset = name;
  };
  for (usd::UsdPrimSpec& prim : r_layer.prims) {
    for (usd::UsdPropertySpec& property : prim.properties) {
      usd::UsdValue& value = property.defaultValue;
      if (value.kind == usd::ValueKind::Asset) take(value.text);
      if (value.kind == usd::ValueKind::TextArray && value.textKind == usd::ValueKind::Asset)
        for (std::string& text : value.texts) take(text);
    }
  }
}

}  // namespace

uint8_t* USDExportSettings::flag(const char* p_name) {
  for (uint32_t i = 0; i < kFlagCount; ++i)
    if (p_name && std::string(p_name) == kFlagNames[i]) return flags() + i;
  return nullptr;
}

const char* USDExportSettings::flagName(uint32_t p_index) { return p_index < kFlagCount ? kFlagNames[p_index] : nullptr; }

bool USDExport::serializeLayer(const usd::UsdLayer& p_layer, const std::string& p_path, std::string& r_bytes,
                               std::string& r_error) {
  (void)r_error;
  r_bytes = lowerExtension(p_path) == ".usda" ? usd::writeUsdaText(p_layer) : usd::writeUsdcBytes(p_layer);
  return true;
}

bool USDExport::write(const USDExportSettings& p_settings, USDExportResult* r_result) {
  USDExportResult scratch;
  USDExportResult& result = r_result ? *r_result : scratch;
  result = USDExportResult();
  auto failWith = [&](const std::string& p_message) {
    result.error = p_message;
    logError("%s", p_message.c_str());
    return false;
  };
  Scene* scene = p_settings.scene;
  if (!scene || !scene->root) return failWith("USD export: no scene to export");
  if (p_settings.outputPath.empty()) return failWith("Invalid path for USD export");

  // The form by the extension, in any case: ".usda" a text layer, ".usdc" and ".usd" a crate
  // layer, ".usdz" a package. A file of any other name is no USD file to readers, which pick
  // the format by the extension.
  const std::string& output = p_settings.outputPath;
  const std::string extension = lowerExtension(output);
  if (extension != ".usda" && extension != ".usdc" && extension != ".usd" && extension != ".usdz")
    return failWith("Invalid path for USD export");
  result.package = extension == ".usdz";
  const std::string folder = pathFolder(output.c_str());
  result.layerPath = result.package ? pathFileName(pathStripExtension(output.c_str()).c_str()) + ".usdc" : output;

  // The layer's folder is made first, with its parents, as creating the stage makes it: the
  // objects are then exported into a folder that exists whatever they write beside the layer
  // (the sky looked for it before the texture copies made it, and was left out).
  {
    const std::string parent = folder.empty() ? std::string(".") : folder;
    std::error_code error;
    if (!std::filesystem::is_directory(parent, error)) {
      std::filesystem::create_directories(parent, error);
      if (!std::filesystem::is_directory(parent, error))
        return failWith("cannot write " + output + ": " +
                        (error ? error.message() : std::string(std::strerror(ENOTDIR))));
    }
  }

  // The output is tried before anything is exported: a layer that cannot be written (a folder
  // in its place, a folder that takes no files) leaves no texture, sky or map copies beside it.
  {
    SafeFileWriter probe;
    if (!probe.open(output.c_str(), FILE_OPEN_NO_MACROS)) {
      const int code = probe.lastError();
      return failWith("cannot write " + output + ": " + std::strerror(code ? code : EIO));
    }
    probe.discard();
  }

  USDExportSettings settings = p_settings;
  if (settings.resourcesPath.empty()) settings.resourcesPath = folder + "Resources";

  USDExportStage stage;
  usd::UsdLayer& layer = stage.layer;
  layer.metadata.set("defaultPrim", usd::UsdValue::makeText(usd::ValueKind::Token, "World"));
  layer.metadata.set("documentation", usd::UsdValue::makeText(usd::ValueKind::String, "Exported from Pellivar Kelvane 4.06."));
  float metres = 1.0f;
  if (scene->document) metres = float(unitMetres(scene->document->sceneUnits)) * scene->document->scale;
  layer.metadata.set("metersPerUnit", usd::UsdValue::makeNumber(double(metres)));
  layer.metadata.set("upAxis", usd::UsdValue::makeText(usd::ValueKind::Token, "Y"));
  if (stage.definePrim("/World", "Xform") < 0) return failWith("Invalid path for USD export");

  SceneExportMapUSD map;
  ExportMapOptions& options = map.exportMap.options;
  options.models = settings.models;
  options.lights = settings.lights;
  options.cameras = settings.cameras;
  options.skies = settings.skies;
  options.materials = 1;
  options.uvmaps = 1;
  options.embedassets = 0;
  options.selectedOnly = settings.selectedOnly;
  options.includeHidden = 1;
  options.triangulate = settings.triangulate;
  options.applySubdivision = settings.subdivisions;
  options.applyDisplacement = settings.displacement;
  options.weldVertices = 1;

  if (!map.init(scene->root, &stage, settings)) {
    logWarning("USDExport::write - !sceneExportMapUSD.init");
  } else {
    const uint32_t c = uint32_t(map.exportMap.exportIndices.size());
    result.objects = c;
    for (uint32_t j = 0; j < c; ++j) {
      if (!map.configureExportPosition(j)) {
        logWarning("USDExport::write - !configureExportNodeUSD for %i of %i", int(j), int(c));
        result.failedPositions.push_back(j);
      }
    }
    if (result.failedPositions.empty()) logInfo("Generated %i usd objects", int(c));
  }
  result.textures = stage.textureEvents;
  result.materials = stage.materialEvents;
  result.libraryFolders = stage.libraryAssetFolders;
  if (stage.arrayTooLarge) return failWith("USD export: array too large");
  result.unwritten = stage.unwrittenFiles;
  for (const TextureFileEvent& event : stage.textureEvents)
    if (event.mode == "failed") result.unwritten.push_back(event.target);
  // The layer is written whole even when files beside it are missing (a full disk), but the
  // export does not count as done: the layer names files that are not there.
  auto finish = [&]() {
    if (result.unwritten.empty()) return true;
    std::string text = "USD export incomplete: cannot write " + result.unwritten[0];
    if (result.unwritten.size() > 1)
      text += " and " + std::to_string(result.unwritten.size() - 1) + (result.unwritten.size() == 2 ? " more file" : " more files");
    return failWith(text);
  };

  std::string error;
  if (!result.package) {
    std::string bytes;
    if (!serializeLayer(layer, output, bytes, error)) return failWith(error);
    if (!usd::writeUsdFileBytes(output, bytes.data(), bytes.size(), error)) return failWith(error);
    return finish();
  }
  std::vector<usd::UsdPackageEntry> entries(1);
  entries[0].name = result.layerPath;
  collectPackageAssets(layer, folder, entries);
  if (!serializeLayer(layer, result.layerPath, entries[0].bytes, error)) return failWith(error);
  const std::string archive = usd::buildUsdzArchive(entries);
  if (!usd::writeUsdFileBytes(output, archive.data(), archive.size(), error)) return failWith(error);
  return finish();
}

}  // namespace orvo
