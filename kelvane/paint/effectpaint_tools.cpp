// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// EffectPaint's tool slots: tool presets applied to the current slot and the reset of all three.
#include <cjson/cJSON.h>

#include <cstring>

#include "core/json.h"
#include "core/log.h"
#include "core/path.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"
#include "material/materialsurface.h"
#include "paint/effectpaint.h"
#include "paint/toolpreset.h"
#include "resource/resource.h"
#include "resource/resourcefolderscope.h"

namespace orvo {

namespace {

int paintChannelOfName(const std::string& p_name) {
  const int project = projectChannelByName(p_name.c_str());
  if (project >= 0 && project < EffectPaint::kChannels) return project;
  const int material = channelFromName(p_name.c_str());
  return material >= 0 && material < EffectPaint::kChannels ? material : -1;
}

// The "Active Maps" member: the channels named in an array (names, or objects with an "id"),
// or the members of an object whose value is true. False for any other form.
bool readPaintActiveMaps(const JSONNode& p_node, uint32_t& r_mask) {
  if (!p_node.isValid()) return false;
  uint32_t mask = 0;
  if (p_node.isArray()) {
    for (int i = 0; i < p_node.childCount(); ++i) {
      const JSONNode entry = p_node.child(i);
      cJSON* item = entry.item();
      std::string name;
      if (item && cJSON_IsString(item) && item->valuestring)
        name = item->valuestring;
      else if (!entry.getString("id", name))
        continue;
      const int channel = paintChannelOfName(name);
      if (channel >= 0) mask |= 1u << channel;
    }
  } else if (p_node.item() && cJSON_IsObject(p_node.item())) {
    for (JSONNode member = p_node.firstChild(); member.isValid(); member = member.next()) {
      if (!member.item() || !cJSON_IsTrue(member.item())) continue;
      const int channel = paintChannelOfName(member.name());
      if (channel >= 0) mask |= 1u << channel;
    }
  } else {
    return false;
  }
  r_mask = mask;
  return true;
}

}  // namespace

Function<void()>& brushEditorSyncHook() {
  static Function<void()> hook;
  return hook;
}

void syncBrushEditor() {
  if (!brushEditorSyncHook().empty()) brushEditorSyncHook()();
}

bool EffectPaint::applyToolPreset(const std::string& p_path) {
  std::string error;
  JSONNode root = loadToolPresetFile(p_path, &error);
  if (!root.isValid()) {
    logWarning("%s", error.c_str());
    return false;
  }
  // Relative resource paths inside the preset resolve against its folder; the previous folder
  // comes back when the scope ends.
  ResourceFolderScope folder(pathFolder(p_path.c_str()));
  PaintToolSettings& slot = tools.activeTool();
  BrushSettings brush = slot.brush;
  MaterialSurface material(slot.material);
  uint32_t mask = slot.channelMask;
  const JSONNode materialNode = root.get("Material");
  const bool materialRead = materialNode.isValid() && material.fromJSON(materialNode);
  const JSONNode maps = root.get("Active Maps");
  const bool mapsRead = maps.isValid() && readPaintActiveMaps(maps, mask);
  if (mapsRead) {
    if (const LayerProject* project = getProject()) mask &= project->channelMask;
  }
  const JSONNode brushNode = root.get("Brush");
  // A preset's values are held to what the brush editor's boxes allow, whichever slot it
  // lands in.
  const bool brushRead = brushNode.isValid() && brush.fromJSON(brushNode);
  if (brushRead) brush.validate();
  // An object with none of the three (or none of the right form) loads nothing: refused, so
  // that no step is named for it.
  if (!materialRead && !mapsRead && !brushRead) {
    logWarning("tool preset %s holds no brush, material or active maps to load", p_path.c_str());
    return false;
  }
  if (isMaskEffect()) tools.setAllMasksToFirstChannel(true);
  if (tools.activeSlot >= 0 && tools.activeSlot < PaintToolPalette::SLOTS) {
    tools.setBrush(tools.activeSlot, brush);
    tools.setMaterial(tools.activeSlot, material);
    tools.setChannelMask(tools.activeSlot, mask & 0x00FFFFFFu);
  }
  markProjectDirty();
  syncBrushEditor();
  return true;
}

void EffectPaint::resetToolSettings() {
  PaintToolPalette fresh;
  for (PaintToolSettings& slot : fresh.slots) slot.material.refreshDefaults(ALL_CHANNELS_MASK, false);
  for (int i = 0; i < PaintToolPalette::SLOTS; ++i) tools.setTool(i, fresh.slots[i]);
  tools.activeSlot = fresh.activeSlot;
  for (int c = 0; c < kChannels; ++c) {
    colourGradients.gradients[c].resetToDefault();
    GradientData& alpha = alphaGradients.gradients[c];
    alpha.resetToDefault();
    if (GradientHandle* first = alpha.getHandle(0))
      for (int k = 0; k < 4; ++k) first->color[k] = 1.0f;
  }
  markProjectDirty();
}

}  // namespace orvo
