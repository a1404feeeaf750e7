// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Tool presets: the ".qxtool" file, its localised references, "refs.txt" and its previews.
#include "paint/toolpreset.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/filenamecomponent.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/knownfolders.h"
#include "gui/shell.h"
#include "gui/uiframe.h"
#include "layers/layerproject.h"
#include "core/log.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "cpr/pixelformat.h"
#include "image/resize.h"
#include "paint/brushparam.h"
#include "imagefile/imagefile.h"
#include "layers/projectchannels.h"
#include "material/materialsurface.h"
#include "paint/brushsettings.h"
#include "paint/effectpaint.h"
#include "resource/resourcefolderscope.h"

namespace orvo {

namespace {

// Turns a paint tool's brush, material and channel mask into a JSON preset on disk, and reads such
// a file back to draw its thumbnail. A save runs from saveToolPreset through an installed window
// or library saver, or a built-in fallback, and the disk and fallback routes end in
// savePresetWithOptions and writePresetFile. Previews are rendered from the finished file, so it
// has to be written first. The callbacks the application installs live in function-local statics,
// and an empty one selects the built-in route.
ToolThumbnailRenderer& toolThumbnailRendererSlot() {
  static ToolThumbnailRenderer s_renderer;
  return s_renderer;
}

// An empty folder gives the bare name, relative to the working directory; adding the slash
// regardless would point at the root.
std::string joinPresetPath(const std::string& p_folder, const std::string& p_name) {
  if (p_folder.empty()) return p_name;
  return p_folder.back() == '/' ? p_folder + p_name : p_folder + "/" + p_name;
}

bool writeTextSafely(const std::string& p_path, const std::string& p_text) {
  return writeFileSafely(p_path.c_str(), p_text.data(), int64_t(p_text.size()));
}

// Serves options whose value may be a group object, such as "Brush", which the literal test in
// presetOptionExactlyTrue would turn down.
bool presetOptionOn(const JSONNode& p_options, const char* p_key) {
  const JSONNode node = p_options.get(p_key);
  return node.isValid() && node.anyTrue();
}

// cJSON_IsTrue accepts only a literal true, so a group object fails here whatever it contains, and
// so does a missing key.
bool presetOptionExactlyTrue(const JSONNode& p_options, const char* p_key) {
  const JSONNode node = p_options.get(p_key);
  return node.item() && cJSON_IsTrue(node.item());
}

}  // namespace

const std::vector<int>& toolPresetChannelOrder() {
  // Holds each number from 0 to 23 exactly once. They are bit positions in the channel mask; one
  // left out would be missing from the saved "Active Maps" and read back as off.
  static const std::vector<int> s_order = {2, 11, 5, 4, 3, 6, 1, 12, 7, 10, 8, 9,
                                           13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0};
  return s_order;
}

JSONNode buildToolPresetOptions() {
  JSONNode options;
  options.makeObject();
  const JSONNode material = MaterialSurface::defaultJSONOptions();
  // cJSON_AddItemToObject gives the item to its new parent, which later frees it. A deep copy goes
  // in so that the source node's tree does not end up with two owners.
  if (material.item()) cJSON_AddItemToObject(options.item(), "Material", cJSON_Duplicate(material.item(), 1));
  const JSONNode brush = brushJSONOptions();
  if (brush.item()) cJSON_AddItemToObject(options.item(), "Brush", cJSON_Duplicate(brush.item(), 1));
  options.setBool("Active Maps", true);
  return options;
}

JSONNode buildToolPresetJSON(const JSONNode& p_options, const MaterialSurface& p_surface, const BrushSettings& p_brush,
                             uint32_t p_activeMaps) {
  JSONNode preset;
  preset.makeObject();
  const JSONNode brushOptions = p_options.get("Brush");
  const JSONNode brush = p_brush.toJSON(brushOptions);
  // A brush whose JSON is not an object is left out, and the preset then has no "Brush" section,
  // the same as when the option is off.
  if (presetOptionOn(p_options, "Brush") && brush.item() && cJSON_IsObject(brush.item()))
    cJSON_AddItemToObject(preset.item(), "Brush", cJSON_Duplicate(brush.item(), 1));
  if (presetOptionExactlyTrue(p_options, "Active Maps")) {
    JSONNode maps = preset.addObject("Active Maps");
    // Channels that are off are written too, as false. A mask of 0x6 gives true for channels 1 and
    // 2 and false for the other 22.
    for (int channel : toolPresetChannelOrder())
      maps.setBool(projectChannelName(channel), (p_activeMaps >> channel & 1u) != 0);
  }
  if (presetOptionOn(p_options, "Material")) {
    JSONNode material = preset.addObject("Material");
    p_surface.toJSON(material, p_options.get("Material"));
  }
  return preset;
}

// The separator before the word stays: "pack/contents/tip.png" becomes "pack/".
std::string cutLibraryReference(const std::string& p_reference) {
  const size_t at = p_reference.find("contents");
  return at == std::string::npos ? p_reference : p_reference.substr(0, at);
}

std::string presetPreviewName(const std::string& p_name, int p_size) {
  // A preset's name may fill a file name of its own: the previews' names, which add more, then
  // take a cut form of it (the same for both sizes).
  constexpr size_t kLongestFileName = 255;
  // The longer suffix has 16 characters, so a name of up to 239 bytes is kept whole and one of 240
  // is cut. Measuring with it for both sizes gives the two previews the same stem; a size of more
  // than four digits would break the limit.
  const size_t longestSuffix = std::string(".preview1024.png").size();
  const std::string stem =
      p_name.size() + longestSuffix <= kLongestFileName ? p_name : fileNamePart(p_name, kLongestFileName - longestSuffix);
  return stem + ".preview" + std::to_string(p_size) + ".png";
}

bool savePresetWithOptions(const JSONNode& p_options, const MaterialSurface& p_surface, const BrushSettings& p_brush,
                           uint32_t p_activeMaps, const std::string& p_folder, const std::string& p_filesFolder,
                           const std::string& p_name, bool p_writeRefs, bool p_writePreviews,
                           std::vector<std::string>& r_refs) {
  // The options are settled: the window that showed them goes.
  UIFrame::hideWindow("savepreset");
  JSONNode preset = buildToolPresetJSON(p_options, p_surface, p_brush, p_activeMaps);
  return writePresetFile(preset, p_folder, p_filesFolder, p_name, p_writeRefs, p_writePreviews, r_refs);
}

// Only the preset file itself decides the result: a failed copy, preview or "refs.txt" is logged
// and the call still returns true. r_refs is appended to, never cleared, and only when p_writeRefs
// is false.
bool writePresetFile(JSONNode p_preset, const std::string& p_folder, const std::string& p_filesFolder,
                     const std::string& p_name, bool p_writeRefs, bool p_writePreviews,
                     std::vector<std::string>& r_refs) {
  if (!p_preset.item()) return false;
  if (p_name.empty()) {
    // A file name that is only the extension (".qxtool").
    logError("tool preset not written to %s: its file name is empty", p_folder.c_str());
    return false;
  }
  // With no files folder given, references are looked up in the preset's own folder. When both are
  // empty the string stays empty, and the test below must check for that before calling back().
  std::string filesFolder = p_filesFolder.empty() ? p_folder : p_filesFolder;
  // The references name a file inside the folder: a folder given without its closing "/" would
  // glue its last name and the file's into one ("files" + "tip.png" gave "filestip.png").
  if (!filesFolder.empty() && filesFolder.back() != '/' && filesFolder.back() != '\\') filesFolder += '/';
  const std::string path = joinPresetPath(p_folder, p_name + ".qxtool");
  std::vector<std::string> references;
  // Collected before gatherReferencedFiles works on the same tree, so the list reflects the preset
  // as it was passed in.
  p_preset.collectLibraryReferences(references);
  // Each referenced file once beside the preset; library references stay as they are.
  const std::string destination = p_folder.empty() ? std::string("./") : p_folder;
  if (!p_preset.gatherReferencedFiles(filesFolder.c_str(), destination.c_str()))
    logWarning("tool preset %s: a referenced file could not be copied beside it", path.c_str());
  // Comes after the gathering so that the saved text carries the references as that step left
  // them.
  if (!writeTextSafely(path, p_preset.toString(true))) {
    logError("tool preset %s could not be written", path.c_str());
    return false;
  }
  if (p_writePreviews) {
    // Rendered from the file just written, so the preview shows what was saved, without the
    // sections the options left out. The small image is scaled from the large one, which spares a
    // second render.
    ImageHandle large = renderPresetThumbnail(path, 1024, 1024);
    ImageHandle small = large ? resizeImage(large, 256, 256) : ImageHandle();
    if (!large || !small) {
      logWarning("tool preset %s: no preview could be rendered", path.c_str());
    } else {
      std::string error;
      // Each size is saved on its own; a failure of the first does not stop the second.
      for (const auto& entry : {std::make_pair(large, 1024), std::make_pair(small, 256)}) {
        const std::string previewPath = joinPresetPath(p_folder, presetPreviewName(p_name, entry.second));
        if (!saveImageFile(entry.first, previewPath.c_str(), &error))
          logWarning("tool preset preview %s not written: %s", previewPath.c_str(), error.c_str());
      }
    }
  }
  if (p_writeRefs) {
    // A preset without library references gets no "refs.txt". Otherwise there is one cut reference
    // per line, and two that become equal through the cut are both listed.
    if (!references.empty()) {
      std::string text;
      for (const std::string& reference : references) text += cutLibraryReference(reference) + "\n";
      if (!writeTextSafely(joinPresetPath(p_folder, "refs.txt"), text))
        logWarning("tool preset %s: refs.txt could not be written", path.c_str());
    }
  } else {
    for (const std::string& reference : references) r_refs.push_back(cutLibraryReference(reference));
  }
  return true;
}

bool savePresetToFile(EffectPaint* p_effect, const std::string& p_path, const std::string& p_filesFolder) {
  if (!p_effect || p_path.empty()) return false;
  const PaintToolSettings& slot = p_effect->currentSlot();
  // writePresetFile appends ".qxtool" itself, so the extension has to come off here:
  // "brushes/tip.qxtool" is split into the folder and "tip".
  const std::string name = pathStripExtension(pathFileName(p_path.c_str()).c_str());
  std::string folder = pathFolder(p_path.c_str());
  std::vector<std::string> refs;
  // refs only satisfies the signature: with p_writeRefs true the references go to "refs.txt" and
  // the vector stays empty.
  return savePresetWithOptions(buildToolPresetOptions(), slot.material, slot.brush, slot.channelMask, folder,
                               p_filesFolder, name, true, true, refs);
}

namespace {

ToolPresetLibrarySaver& toolPresetLibrarySaver() {
  static ToolPresetLibrarySaver saver;
  return saver;
}

ToolPresetOptionsWindow& toolPresetOptionsWindow() {
  static ToolPresetOptionsWindow window;
  return window;
}

// Whether options[group][key] is exactly true.
bool presetSubOptionTrue(const JSONNode& p_options, const char* p_group, const char* p_key) {
  // A group stored as a plain true has no entries to ask and counts as off.
  const JSONNode group = p_options.get(p_group);
  return group.item() && cJSON_IsObject(group.item()) && presetOptionExactlyTrue(group, p_key);
}

}  // namespace

// Installing an empty function brings back the save into a numbered folder.
void setToolPresetLibrarySaver(ToolPresetLibrarySaver p_saver) { toolPresetLibrarySaver() = std::move(p_saver); }

// With an empty function, saveToolPreset goes straight to the file dialog.
void setToolPresetOptionsWindow(ToolPresetOptionsWindow p_window) { toolPresetOptionsWindow() = std::move(p_window); }

bool saveToolPresetToDisk(const JSONNode& p_options, const MaterialSurface& p_surface, const BrushSettings& p_brush,
                          uint32_t p_activeMaps, std::string* r_path) {
  std::string path;
  // A cancelled dialog and a failed write both return false, and r_path is left alone in either
  // case.
  if (!showSaveFileDialog(path, FileTypeSet(uint8_t(FILE_TYPE_QXTOOL)), "Brush", nullptr)) return false;
  const std::string name = pathStripExtension(pathFileName(path.c_str()).c_str());
  std::vector<std::string> refs;
  // The files folder is "./", so relative references are looked up from the working directory and
  // not from the folder the user picked.
  if (!savePresetWithOptions(p_options, p_surface, p_brush, p_activeMaps, pathFolder(path.c_str()), "./", name, true,
                             true, refs))
    return false;
  if (r_path) *r_path = path;
  return true;
}

bool saveToolPreset(const MaterialSurface& p_surface, const BrushSettings& p_brush, uint32_t p_activeMaps,
                    bool p_toLibrary, std::string* r_path) {
  const JSONNode options = buildToolPresetOptions();
  if (p_toLibrary) {
    // The application's library takes the preset through its asset-creation window.
    if (toolPresetLibrarySaver()) return toolPresetLibrarySaver()(options, p_surface, p_brush, p_activeMaps, "Brush");
    // Without it (tools and checks run without the editor) the preset goes into a numbered
    // folder of the user's data folder.
    const std::string base = userDataFolder() + "/Library/Brushes/";
    std::string folder = base + "Brush";
    // Takes the first free name: "Brush", then "Brush 2", "Brush 3" and so on. A folder found to
    // exist is not reused, so earlier presets are not overwritten.
    for (int n = 2; folderExists(folder.c_str()); ++n) folder = base + "Brush " + std::to_string(n);
    if (!createDirectories(folder.c_str())) {
      logError("tool preset not written: cannot create %s", folder.c_str());
      return false;
    }
    std::vector<std::string> refs;
    // The empty files folder means the new folder itself. Neither previews nor "refs.txt" are
    // written on this route, and the references returned in refs are dropped.
    if (!savePresetWithOptions(options, p_surface, p_brush, p_activeMaps, folder, "", "Brush", false, false, refs))
      return false;
    logWarning("library not available; saved to %s", folder.c_str());
    if (r_path) *r_path = folder + "/Brush.qxtool";
    return true;
  }
  if (!toolPresetOptionsWindow()) return saveToolPresetToDisk(options, p_surface, p_brush, p_activeMaps, r_path);
  // The window's handler works on copies: what the tool does meanwhile is not saved.
  auto surface = std::make_shared<MaterialSurface>(p_surface);
  // Held by shared_ptr because the handler may run after this call has returned, when the caller's
  // objects may be gone, and because std::function needs a copyable callable.
  auto brush = std::make_shared<BrushSettings>(p_brush);
  const uint32_t activeMaps = p_activeMaps;
  // True here means that the window took the request, not that a file exists. The handler is given
  // no r_path, which therefore stays untouched on this route.
  if (toolPresetOptionsWindow()(options, [surface, brush, activeMaps](const JSONNode& p_edited) {
        saveToolPresetToDisk(p_edited, *surface, *brush, activeMaps);
      }))
    return true;
  logWarning("tool preset not saved: no \"savepreset\" window");
  return false;
}

ImageHandle renderToolPresetThumbnail(const JSONNode& p_options, const MaterialSurface& p_surface,
                                      const BrushSettings& p_brush, uint32_t p_activeMaps, int p_width, int p_height) {
  // With only "Brush Projection" ticked the brush is passed as null, although the preset's "Brush"
  // option group is not empty.
  const bool withBrush = presetSubOptionTrue(p_options, "Brush", "Brush Tip");
  const bool withMaterial = presetSubOptionTrue(p_options, "Material", "Material Properties");
  return renderToolThumbnail(withBrush ? &p_brush : nullptr, withMaterial ? &p_surface : nullptr, p_activeMaps,
                             p_width, p_height);
}

bool savePresetFromTool(EffectPaint* p_effect, bool p_toLibrary, std::string* r_path) {
  if (!p_effect) return false;
  const PaintToolSettings& slot = p_effect->currentSlot();
  uint32_t mask = slot.channelMask;
  // Keeps only channels the project has as well: a slot mask of 0x66 with a project mask of 0x06
  // saves 0x06. Without a project the slot's mask stands.
  if (const LayerProject* project = p_effect->getProject()) mask &= project->channelMask;
  return saveToolPreset(slot.material, slot.brush, mask, p_toLibrary, r_path);
}

void setToolThumbnailRenderer(ToolThumbnailRenderer p_renderer) { toolThumbnailRendererSlot() = std::move(p_renderer); }

float toolThumbnailPreviewSize(const BrushSettings& p_brush) {
  // A size of 12 gives 120; from size 30 upwards the result stays at 300.
  return std::min(300.0f, p_brush.tip.param(BRUSH_SIZE).value * 10.0f);
}

std::vector<ToolThumbnailSample> toolThumbnailStroke(float p_previewSize) {
  // t is the margin before the stroke's start and after its point at u = 1, and it grows with the
  // brush. Size 300 gives 0.2, so x runs from 0.2 to 0.8 while u goes from 0 to 1.
  const double t = 0.05 + 0.0005 * double(p_previewSize);
  std::vector<ToolThumbnailSample> samples;
  // 21 divides u into steps of 0.05 and runs one step past the end: the last sample has u = 1.05,
  // which at size 300 puts x at 0.83.
  for (int i = 0; i <= 21; ++i) {
    const double u = i / 20.0;
    ToolThumbnailSample sample;
    sample.x = float((1.0 - 2.0 * t) * (u - 0.5) + 0.5);
    // Four times the cube is -0.5 at u = 0 and 0.5 at u = 1, so y covers the same span as x, while
    // the curve is level at the middle.
    sample.y = float(4.0 * (u - 0.5) * (u - 0.5) * (u - 0.5) * (1.0 - 2.0 * t) + 0.5);
    sample.u = float(u);
    samples.push_back(sample);
  }
  return samples;
}

ImageHandle renderToolThumbnail(const BrushSettings* p_brush, const MaterialSurface* p_surface, uint32_t p_activeMaps,
                                int p_width, int p_height) {
  // Refused before the choice of renderer, so an installed one is not called with an empty or
  // negative size.
  if (p_width <= 0 || p_height <= 0) return nullptr;
  const ToolThumbnailRenderer& renderer = toolThumbnailRendererSlot();
  if (renderer) return renderer(p_brush, p_surface, p_activeMaps, p_width, p_height);
  return paintToolThumbnail(p_brush, p_surface, p_activeMaps, p_width, p_height);
}

JSONNode loadToolPresetFile(const std::string& p_path, std::string* r_error) {
  auto refuse = [&](const std::string& p_why) {
    if (r_error) *r_error = p_why;
    return JSONNode();
  };
  const uint64_t size = getFileSize(p_path.c_str());
  // Checked before loading, so an oversized file is not parsed at all. A file of exactly 16 MiB
  // still passes.
  if (size > kLargestToolPresetFile)
    return refuse("tool preset " + p_path + " is larger than 16 MiB (" + std::to_string(size) + " bytes)");
  JSONNode root = loadJSONFile(p_path.c_str());
  // An array or a bare number is valid JSON but has no named sections, so it is refused as well.
  if (!root.isValid() || !root.item() || !cJSON_IsObject(root.item()))
    return refuse("tool preset " + p_path + " cannot be read as a JSON object");
  return root;
}

ImageHandle renderPresetThumbnail(const std::string& p_path, int p_width, int p_height, uint32_t* r_mask) {
  std::string error;
  JSONNode root = loadToolPresetFile(p_path, &error);
  if (!root.isValid()) {
    logWarning("%s", error.c_str());
    return nullptr;
  }
  // Stays in force until the function returns, and so covers both the reading of the sections and
  // the rendering at the end.
  ResourceFolderScope folder(pathFolder(p_path.c_str()));
  MaterialSurface surface;
  const JSONNode materialNode = root.get("Material");
  // A section that is missing or cannot be read does not fail the call; it is passed on as null
  // and the other one is still shown.
  const bool materialRead = materialNode.isValid() && surface.fromJSON(materialNode);
  uint32_t maps = 0xFFFFFFu;
  bool mapsRead = false;
  const JSONNode mapsNode = root.get("Active Maps");
  if (mapsNode.item() && cJSON_IsObject(mapsNode.item())) {
    // Starting from 0 makes the list decisive: a channel that is not named, or whose value is not
    // a literal true, is off.
    maps = 0;
    for (JSONNode member = mapsNode.firstChild(); member.isValid(); member = member.next()) {
      // Results outside 0 to 23 are skipped, which keeps the shift inside the 24-bit mask.
      const int channel = projectChannelByName(member.name().c_str());
      if (channel >= 0 && channel < 24 && member.item() && cJSON_IsTrue(member.item())) maps |= 1u << channel;
    }
    mapsRead = true;
  }
  BrushSettings brush;
  const JSONNode brushNode = root.get("Brush");
  const bool brushRead = brushNode.isValid() && brush.fromJSON(brushNode);
  // A list that was read applies with or without a material, even an empty one, which gives 0.
  // Without a list, a material gets 0x66, that is channels 1, 2, 5 and 6, and a brush alone gets
  // none.
  const uint32_t mask = materialRead ? (mapsRead ? maps : 0x66u) : (mapsRead ? maps : 0u);
  // Set before rendering, so the caller has the mask even if no image results; a file refused
  // above leaves it untouched.
  if (r_mask) *r_mask = mask;
  return renderToolThumbnail(brushRead ? &brush : nullptr, materialRead ? &surface : nullptr, mask, p_width,
                             p_height);
}

}  // namespace orvo
