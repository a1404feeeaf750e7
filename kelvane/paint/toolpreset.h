// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Tool presets: what a paint tool paints with (its brush, its material fill and its active
// maps) as a ".qxtool" JSON file, with the referenced files copied beside it, "refs.txt" for
// library references and preview images named after the preset.
//
//   buildToolPresetOptions   the options record, every option on
//   savePresetWithOptions    the preset JSON from the options, then writePresetFile
//   writePresetFile          localises the references and writes the file, previews, refs
//   savePresetToFile         the current tool slot with every option on, to a path
//   renderPresetThumbnail    the thumbnail of a preset file (null when it is not a JSON object)
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "image/image.h"

namespace orvo {

class BrushSettings;
class EffectPaint;
class LayerProject;
class MaterialSurface;
class SubMeshSceneObject;

// Preset and package files above this size are refused.
constexpr uint64_t kLargestToolPresetFile = uint64_t(16) << 20;

// {"Material": {...}, "Brush": {"Brush Tip": true, "Brush Projection": true}, "Active Maps": true}.
JSONNode buildToolPresetOptions();

// The 24 channels in the order presets list them under "Active Maps".
const std::vector<int>& toolPresetChannelOrder();

// The preset JSON of these settings under the options ("Brush", "Active Maps", "Material").
JSONNode buildToolPresetJSON(const JSONNode& p_options, const MaterialSurface& p_surface, const BrushSettings& p_brush,
                             uint32_t p_activeMaps);

bool savePresetWithOptions(const JSONNode& p_options, const MaterialSurface& p_surface, const BrushSettings& p_brush,
                           uint32_t p_activeMaps, const std::string& p_folder, const std::string& p_filesFolder,
                           const std::string& p_name, bool p_writeRefs, bool p_writePreviews,
                           std::vector<std::string>& r_refs);

// False when the preset file could not be written (then no previews and no references either).
bool writePresetFile(JSONNode p_preset, const std::string& p_folder, const std::string& p_filesFolder,
                     const std::string& p_name, bool p_writeRefs, bool p_writePreviews,
                     std::vector<std::string>& r_refs);

// The current tool slot with every option on; the slot's mask as it stands. False without an
// effect or when the file could not be written.
bool savePresetToFile(EffectPaint* p_effect, const std::string& p_path, const std::string& p_filesFolder);

// The current tool slot (its mask limited to the project's channels) saved to disk or to the
// library (savePresetFromTool: false without an effect). In the program the options are shown
// first, in the "savepreset" window for the disk (its Save asks for the file) or inside the
// library's asset-creation window, and the groups left ticked are written when the user
// confirms there; the call does not wait for that and returns true once the window is up. Without
// those windows (tools) the disk save asks for the file at once and the library save writes a
// numbered folder of the user's data folder, each with every option on, and return whether the
// file was written; r_path (when given) then gets the preset file.
bool savePresetFromTool(EffectPaint* p_effect, bool p_toLibrary, std::string* r_path = nullptr);
bool saveToolPreset(const MaterialSurface& p_surface, const BrushSettings& p_brush, uint32_t p_activeMaps,
                    bool p_toLibrary, std::string* r_path = nullptr);
// The disk save of these settings under the options (as the user left them): the save dialog
// for a ".qxtool" file named "Brush" by default, then the preset, its files and its previews
// there. False when cancelled or not written.
bool saveToolPresetToDisk(const JSONNode& p_options, const MaterialSurface& p_surface, const BrushSettings& p_brush,
                          uint32_t p_activeMaps, std::string* r_path = nullptr);

// The application's "savepreset" window (its class lies above painting): shows the options as
// check boxes and, when Save is pressed, runs p_save with a copy of the options as left there.
// False when the program has no such window.
using ToolPresetOptionsWindow =
    std::function<bool(const JSONNode& p_options, std::function<void(const JSONNode& p_edited)> p_save)>;
void setToolPresetOptionsWindow(ToolPresetOptionsWindow p_window);

// The library's saver of tool presets, installed by the application: the options shown in the
// asset-creation window under the default name; the asset written from these settings (copies)
// with the options as left there when the window saves.
using ToolPresetLibrarySaver = std::function<bool(const JSONNode& p_options, const MaterialSurface& p_surface,
                                                  const BrushSettings& p_brush, uint32_t p_activeMaps,
                                                  const std::string& p_name)>;
void setToolPresetLibrarySaver(ToolPresetLibrarySaver p_saver);
// The thumbnail of a preset saved under the options: the brush only when "Brush"."Brush Tip" is
// on, the material only when "Material"."Material Properties" is on (renderToolThumbnail).
ImageHandle renderToolPresetThumbnail(const JSONNode& p_options, const MaterialSurface& p_surface,
                                      const BrushSettings& p_brush, uint32_t p_activeMaps, int p_width, int p_height);
// A library reference cut before its first "contents" (the whole text when it has none).
std::string cutLibraryReference(const std::string& p_reference);

// The file names of a preset's previews: "NAME.preview1024.png" and "NAME.preview256.png".
// A name too long for those to fit a file name is cut (fileNamePart) to fit.
std::string presetPreviewName(const std::string& p_name, int p_size);

// One sample of the thumbnail's S-shaped stroke: canvas position (x, y in 0..1) and the stroke
// parameter u.
struct ToolThumbnailSample {
  float x = 0.0f;
  float y = 0.0f;
  float u = 0.0f;
};
// The brush's preview size: its size times 10, at most 300.
float toolThumbnailPreviewSize(const BrushSettings& p_brush);
// The 22 samples of the S-stroke for that preview size (t = 0.05 + 0.0005 x size).
std::vector<ToolThumbnailSample> toolThumbnailStroke(float p_previewSize);

// The side of the temporary project a tool thumbnail paints into.
constexpr int32_t kToolThumbnailProjectSize = 2048;

// The scene a thumbnail that shows a material renders: a temporary texture project on a
// preview mesh with a preview material linked to it. Made for one thumbnail and dropped after.
class ToolThumbnailScene {
 public:
  virtual ~ToolThumbnailScene() = default;
  virtual LayerProject* project() = 0;
  // The sub-meshes the painter paints on (the preview mesh).
  virtual std::vector<SubMeshSceneObject*> paintMeshes() = 0;
  // The scene rendered into a width x height image (top row first); null when it cannot be.
  virtual ImageHandle render(int p_width, int p_height) = 0;
};
// The maker of thumbnail scenes (set by the layers above this one that own the previewer):
// (channel mask, whether a material is shown) -> scene, or null.
using ToolThumbnailSceneFactory = std::function<std::unique_ptr<ToolThumbnailScene>(uint32_t, bool)>;
void setToolThumbnailSceneFactory(ToolThumbnailSceneFactory p_factory);

// The thumbnail of tool settings through the layer painter: a brush paints the S-stroke (into a
// paint mask, read back as grey levels, when no material is given), a material alone is filled
// in; with a material the thumbnail scene renders the result. Null when nothing can be shown.
ImageHandle paintToolThumbnail(const BrushSettings* p_brush, const MaterialSurface* p_surface, uint32_t p_activeMaps,
                               int p_width, int p_height);

// The tool-settings thumbnail renderer (the S-stroke or the material fill); either pointer may be
// null. Null when nothing can be rendered. A renderer set here replaces paintToolThumbnail.
using ToolThumbnailRenderer =
    std::function<ImageHandle(const BrushSettings*, const MaterialSurface*, uint32_t, int, int)>;
void setToolThumbnailRenderer(ToolThumbnailRenderer p_renderer);
ImageHandle renderToolThumbnail(const BrushSettings* p_brush, const MaterialSurface* p_surface, uint32_t p_activeMaps,
                                int p_width, int p_height);

// Reads the file's sections into default settings and renders them; null when the file does not
// parse as a JSON object or is too large. r_mask (when given) gets the channel mask used.
ImageHandle renderPresetThumbnail(const std::string& p_path, int p_width, int p_height, uint32_t* r_mask = nullptr);

// The preset file as a JSON object; an invalid node (with r_error) when it is missing, above
// kLargestToolPresetFile or not a JSON object.
JSONNode loadToolPresetFile(const std::string& p_path, std::string* r_error = nullptr);

}  // namespace orvo
