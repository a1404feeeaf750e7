// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Texture-folder import into the first tool slot of a paint layer and the stamp export.
#include "paint/stampimport.h"

#include <cctype>

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/path.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "paint/effectpaint.h"
#include "paint/toolpreset.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"

namespace orvo {

namespace {

// Turns a folder of images into the material and brush tip of a paint effect's first tool slot,
// then saves the tool as a preset. importStampFolder finds the selected paint effect and hands it
// to importBrushFolder, which goes through the folder twice: once for the material maps, once for
// the tip. Both passes get the map name from the file name through stampMapName. A file that has
// no usable name or does not load is logged and passed over, so it does not stop the import.
struct StampMapRow {
  const char* name;
  int channel;
};

// Names are compared exactly, so they must be upper case here. Channels index the 24 texture slots
// and must stay below 24; -1 marks a known name that fills no slot and causes no warning.
constexpr StampMapRow kStampMapRows[] = {{"ALBEDO", 2}, {"ROUGHNESS", 5}, {"METAL", 6}, {"NORMAL", 1},
                                         {"AO", 7},     {"HEIGHT", 10},   {"CURVE", -1}};

void warnNoUnderscore(const std::string& p_path) {
  logWarning("Couldn't find a _ in %s.  Skipping this one.", p_path.c_str());
}

}  // namespace

int stampChannelOfMapName(const std::string& p_upperMapName) {
  for (const StampMapRow& row : kStampMapRows)
    if (p_upperMapName == row.name) return row.channel;
  return -2;
}

bool stampMapName(const std::string& p_path, std::string& r_upperMapName) {
  // Cutting the path to its file name first keeps an underscore in a folder name from counting.
  // "maps/Rock_Wall_albedo.png" gives ALBEDO; a stem ending in "_" gives an empty name and still
  // returns true.
  const std::string stem = pathStripExtension(pathFileName(p_path.c_str()).c_str());
  const size_t underscore = stem.rfind('_');
  if (underscore == std::string::npos) return false;
  std::string name = stem.substr(underscore + 1);
  // The cast matters because toupper is undefined for negative char values, which non-ASCII bytes
  // can be.
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  r_upperMapName = name;
  return true;
}

std::vector<std::string> stampFolderImages(const std::string& p_folder) {
  const FileTypeSet images({uint8_t(FILE_TYPE_TGA), uint8_t(FILE_TYPE_BMP), uint8_t(FILE_TYPE_DDS),
                            uint8_t(FILE_TYPE_PSD), uint8_t(FILE_TYPE_PSB), uint8_t(FILE_TYPE_TIFF),
                            uint8_t(FILE_TYPE_PNG), uint8_t(FILE_TYPE_JPEG), uint8_t(FILE_TYPE_PFM),
                            uint8_t(FILE_TYPE_HDR), uint8_t(FILE_TYPE_EXR), uint8_t(FILE_TYPE_ZPIC)});
  std::vector<std::string> entries;
  listFolder(p_folder.c_str(), images, entries);
  std::vector<std::string> files;
  for (std::string& entry : entries) {
    toForwardSlashes(entry);
    // Drops folders whose own name ends like an image file.
    if (!folderExists(entry.c_str())) files.push_back(entry);
  }
  return files;
}

bool loadMaterialTextureFolder(const std::string& p_folder, SmartReference<TextureResource> r_slots[24],
                               std::vector<StampFileResult>* r_results) {
  for (const std::string& path : stampFolderImages(p_folder)) {
    StampFileResult result;
    result.path = path;
    std::string mapName;
    if (!stampMapName(path, mapName)) {
      warnNoUnderscore(path);
      if (r_results) r_results->push_back(result);
      continue;
    }
    result.mapName = mapName;
    const int channel = stampChannelOfMapName(mapName);
    if (channel == -2)
      logWarning("Couldn't suss out a channel ID from %s (mapname found was %s)", path.c_str(), mapName.c_str());
    // A slot changes only when its texture loads, so a later file that fails leaves the earlier
    // texture in place, and its result keeps channel -1.
    if (channel >= 0) {
      SmartReference<TextureResource> texture =
          getTextureResource(path.c_str(), cpr::TextureDesc(), TEXTURE_FLAG_MIPS, false);
      if (!texture) {
        logWarning("Unable to load texture %s", path.c_str());
      } else {
        r_slots[channel] = texture;
        releaseResource(texture.get());
        result.channel = channel;
      }
    }
    if (r_results) r_results->push_back(result);
  }
  return true;
}

bool importBrushFolder(EffectPaint* p_effect, const std::string& p_folder, std::vector<StampFileResult>* r_results,
                       std::string* r_tip) {
  if (!p_effect || p_effect->typeTag() != effectTag("PINT")) return false;
  // A mistyped or vanished folder would empty the tool's material and tip: the tool stays as it is.
  if (!folderExists(p_folder.c_str())) {
    logError("texture folder %s is not a folder; the paint tool is left as it was", p_folder.c_str());
    return false;
  }
  SmartReference<TextureResource> slots[24];
  loadMaterialTextureFolder(p_folder, slots, r_results);
  PaintToolSettings first = p_effect->tools.slots[0];
  MaterialSurface material(first.material);
  // All 24 channels are set, including those for which the folder had no file, so textures of the
  // previous material do not remain mixed with the new ones.
  for (int channel = 0; channel < 24; ++channel) material.setChannelTexture(channel, slots[channel]);
  p_effect->tools.setMaterial(0, material);

  // Edits go to a copy of the brush; the tool sees them only at setBrush, after the whole folder
  // has been read.
  BrushSettings brush = first.brush;
  SmartReference<TextureResource> tip;
  std::string tipPath;
  for (const std::string& path : stampFolderImages(p_folder)) {
    std::string mapName;
    if (!stampMapName(path, mapName)) {
      warnNoUnderscore(path);
      continue;
    }
    if (mapName != "BRUSH") continue;
    // A later tip replaces an earlier one, also when it does not load.
    tip = getTextureResource(path.c_str(), cpr::TextureDesc(), 0, false);
    tipPath.clear();
    if (tip) {
      releaseResource(tip.get());
      brush.tip.texFrames = 1;
      tipPath = path;
    } else {
      logWarning("Couldn't open brush tip texture %s", path.c_str());
    }
  }
  // With no BRUSH file, tip is still empty here, so the old tip texture is removed while texFrames
  // keeps its value.
  if (tip != brush.tip.tipTexture) brush.tip.tipTexture = tip;
  p_effect->tools.setBrush(0, brush);
  if (r_tip) *r_tip = tipPath;
  return true;
}

// The tag is tested before the cast, and the cast can still give null, so callers have to check
// the result.
EffectPaint* selectedPaintEffect() {
  LayerProject* project = currentProject();
  Effect* effect = project ? project->selectedEffect() : nullptr;
  if (!effect || effect->typeTag() != effectTag("PINT")) return nullptr;
  return dynamic_cast<EffectPaint*>(effect);
}

bool importStampFolder(const std::string& p_inputFolder, const std::string& p_outputPath,
                       const std::string& p_filesFolder, Scene* p_scene, std::vector<StampFileResult>* r_results,
                       std::string* r_tip) {
  // With no project active the scene's first texture project is picked as the user would pick
  // it: selected in the scene (replacing the selection), which makes its project the current one.
  if (!currentProject() && p_scene) {
    // Both the search and the cast may yield null; in that case nothing is selected and the lookup
    // below decides.
    if (auto* object = dynamic_cast<PainterSceneObject*>(p_scene->findObjectOfType(fourCC("PNTO")))) {
      SceneOutline(*p_scene).selectObject(object, false, false);
      if (object->project()) setCurrentProject(object->project());
    }
  }
  EffectPaint* paint = selectedPaintEffect();
  if (!paint) {
    logError("Don't forget to select a paint layer!");
    return false;
  }
  if (!importBrushFolder(paint, p_inputFolder, r_results, r_tip)) return false;
  // The effect is looked up again after the import, and the preset is saved from what is selected
  // now. A false from here on means the save did not succeed, although the tool slot has already
  // been changed.
  paint = selectedPaintEffect();
  return paint && savePresetToFile(paint, p_outputPath, p_filesFolder);
}

}  // namespace orvo
