// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The brush editor's clipboard and presets: Copy Brush and Paste Brush through the "Brush"
// payload (the brush's blocks, then, when a paint layer was selected, "ProjMaps" {actChan} and
// the current tool's material), and tool preset files saved, imported and dropped.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/actionnames.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/missingfiles.h"
#include "core/serializer.h"
#include "gui/clipboard.h"
#include "gui/contextmenu.h"
#include "gui/shell.h"
#include "layers/layer.h"
#include "layers/layerclipboard.h"
#include "layers/layerproject.h"
#include "paint/effectpaint.h"
#include "paint/toolpreset.h"
#include "tools/brusheditor.h"

namespace orvo {

namespace {

// Whether the bytes are whole serializer blocks from start to end: a block whose header claims
// more than the bytes hold makes the payload unusable.
bool payloadBlocksWhole(const std::vector<uint8_t>& p_bytes) {
  size_t at = 0;
  while (at < p_bytes.size()) {
    if (p_bytes.size() - at < sizeof(Serializer::BlockHeader)) return false;
    Serializer::BlockHeader header;
    std::memcpy(&header, p_bytes.data() + at, sizeof(header));
    const uint64_t length = sizeof(header) + uint64_t(header.fieldCount) * 16 + header.dataSize;
    if (header.name == 0 || length > p_bytes.size() - at) return false;
    at += size_t(length);
  }
  return true;
}

// The payload's project folder as a search folder for the paste: texture names written by the
// copying project are looked for inside it, and nowhere above it.
class PayloadSearchScope {
 public:
  explicit PayloadSearchScope(const std::string& p_folder) {
    if (p_folder.empty() || !isPayloadFolderUsable(p_folder)) return;
    char resolved[PATH_MAX];
    if (!realpath(p_folder.c_str(), resolved)) return;
    std::string folder = resolved;
    if (folder.back() != '/') folder += '/';
    enterSearchPathScope((folder + "payload").c_str());
    m_entered = true;
  }
  ~PayloadSearchScope() {
    if (m_entered) popSearchPathScope();
  }
  PayloadSearchScope(const PayloadSearchScope&) = delete;
  PayloadSearchScope& operator=(const PayloadSearchScope&) = delete;

 private:
  bool m_entered = false;
};

}  // namespace

void BrushEditor::copyBrush() {
  CopyPayload payload("Brush");
  Serializer serializer(&payload.stream(), 0);
  brush.writeChunks(serializer);
  if (EffectPaint* layer = brushEditorPaintLayer()) {
    const PaintToolSettings& tool = layer->tools.activeTool();
    Serializer::WriteBlock maps("ProjMaps", serializer);
    maps.addU32("actChan", tool.channelMask);
    maps.finish();
    tool.material.write(serializer);
  }
  // The clipboard holds the brush alone.
  clearClipboard();
  payload.copyToClipboard();
}

bool BrushEditor::canPasteBrush(int) {
  for (const std::string& type : clipboardPayloadTypes())
    if (type == "Brush") return true;
  return false;
}

void BrushEditor::pasteBrush() {
  std::unique_ptr<PastePayload> payload = pasteFromClipboard("Brush");
  if (!payload) return;
  if (!payloadBlocksWhole(payload->bytes())) {
    logWarning("the clipboard's brush is damaged; nothing was pasted");
    return;
  }
  PayloadSearchScope scope(payload->projectFolder());
  MemoryReadStream& stream = payload->stream();
  stream.seek(0);
  Serializer serializer(&stream, 0);
  BrushSettings pasted;
  pasted.readChunks(serializer);
  setBrush(pasted);
  if (EffectPaint* layer = brushEditorPaintLayer()) {
    const int index = layer->tools.activeSlot;
    PaintToolSettings tool = layer->tools.activeTool();
    // The brush's blocks were read; the maps and the material follow them when the copy had a
    // paint layer. Absent fields keep the tool's values.
    bool found = false;
    {
      Serializer::ReadBlock maps("ProjMaps", serializer);
      found = maps.found();
      if (found) {
        uint32_t mask = tool.channelMask;
        maps.readBlockU32("actChan", &mask);
        tool.channelMask = mask & PAINT_TOOL_ALL_CHANNELS;
      }
    }
    if (found) {
      tool.material.read(serializer, false);
      tool.material.finishTextureLoads();
      if (index >= 0 && index < PaintToolPalette::SLOTS) {
        layer->tools.setMaterial(index, tool.material);
        layer->tools.setChannelMask(index, tool.channelMask);
        layer->markProjectDirty();
      }
    }
  }
  syncFromActiveLayer();
  applyToActiveLayer();
}

ContextMenu* BrushEditor::buildContextMenu() {
  ContextMenu* menu = new ContextMenu();
  menu->addItem("Copy Brush", [this](Control*) { copyBrush(); });
  const int paste = menu->addItem("Paste Brush", [this](Control*) { pasteBrush(); });
  // Read once, as the menu opens: the check runs every frame the menu is drawn, and with a window
  // system each run fetched and split the whole clipboard text.
  const bool available = canPasteBrush(paste);
  if (Menu::MenuItem* item = menu->item(paste)) item->isEnabled.set([available](int) { return available; });
  menu->addItem("Import Preset From Disk...", [this](Control*) { importPreset(); });
  menu->addItem("Save Preset to Library...", [this](Control*) { savePreset(true); });
  menu->addItem("Save Preset to Disk...", [this](Control*) { savePreset(false); });
  return menu;
}

void BrushEditor::savePreset(bool p_toLibrary) {
  EffectPaint* layer = brushEditorPaintLayer();
  if (!layer) return;
  const PaintToolSettings tool = layer->tools.activeTool();
  uint32_t mask = tool.channelMask;
  if (const LayerProject* project = layer->getProject()) mask &= project->channelMask;
  saveToolPreset(tool.material, tool.brush, mask, p_toLibrary);
}

bool BrushEditor::loadPreset(const std::string& p_path) {
  EffectPaint* layer = brushEditorPaintLayer();
  if (!layer) return false;
  const bool loaded = layer->applyToolPreset(p_path);
  syncFromActiveLayer();
  return loaded;
}

void BrushEditor::importPreset() {
  std::vector<std::string> paths;
  if (!showOpenFileDialog(FileTypeSet({FILE_TYPE_QXTOOL, FILE_TYPE_JSON}), false, paths) || paths.empty()) return;
  // A refused file names no step: nothing changed.
  if (brushEditorPaintLayer() && loadPreset(paths.front())) setPendingActionNameIfNone("Load Brush");
}

}  // namespace orvo
