// Copy and paste of layers through the clipboard, within a project, between projects and
// between running instances. Three pairs of commands, each with its payload type and a
// dependency payload that carries the materials and textures the copied layers use:
//
//   copyLayers / pasteLayers                  "Layers"          "Layer-Deps"
//   copyLayerSettings / pasteLayerSettings    "Layer-Contents"  "Layer-Contents-Deps"
//   copyMaskStack / pasteMaskStack            "Layer-Mask"      "Layer-Mask-Deps"
//
// Payload bytes are serializer blocks: "Layers" is a "Meta" block ("count", "first") and the
// layer records; "Layer-Contents" a "Meta" block ("type") and one record without children or
// masks (read without its name); "Layer-Mask" one record without children or content effect;
// a dependency payload a "Deps" block ("count") and one "dep" block ("str", "name", "type")
// per material (MATL) or texture (TEXR).
//
// Pasted bytes are untrusted: a stored count is bounded by the records present, a record cut
// short makes the whole payload refused ("clipboard payload 'TYPE' is damaged", nothing
// changed), a dependency material is made only when no resource of its name exists, and its
// texture references are confined to the copying project's folder (dropped when that folder is
// missing or a system folder). Pasted layers never reuse the identities stored in the payload.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class CopyPayload;
class Layer;
class LayerProject;
class PastePayload;

// The topmost selected layers of the current project ("Layers" and "Layer-Deps"); the clicked
// layer, when given, also goes on the clipboard as a bitmap. False when nothing was copied.
bool copyLayers(Layer* p_clicked);
bool copyLayers(LayerProject& r_project, Layer* p_clicked);
bool copyLayerSettings(Layer* p_layer);
// Needs a layer with a mask base effect.
bool copyMaskStack(Layer* p_layer);

// Layers after the target (first in an expanded target's own list; first in the root's list
// without a target); false when there was nothing to paste or the payload is damaged.
bool pasteLayers(Layer* p_target);
bool pasteLayers(LayerProject& r_project, Layer* p_target);
// Blend modes, opacities, multiplier and channel mask; the content effect too when both sides
// have one of the same type. The target keeps its identity, name, masks and children.
bool pasteLayerSettings(Layer* p_target);
// The payload's mask base effect replaces the target's; its masks go after the target's own.
bool pasteMaskStack(Layer* p_target);

// The Layers window's captions: "Copy Layers" for several selected layers, else "Copy Group"
// or "Copy Layer" by the row's layer; "Paste Layers" when the clipboard's "Layers" payload
// holds two or more, else "Paste Group" or "Paste Layer" by its first record's kind ("" when
// there is nothing to paste).
std::string copyLayersCaption(const LayerProject& p_project, const Layer* p_row);
std::string pasteLayersCaption();
// Whether a payload of the type is on the clipboard; r_value takes its "Meta" block's 32-bit
// field when the block and the field are there (else it keeps what it held).
bool clipboardMetaField(const char* p_type, const char* p_field, uint32_t& r_value);

// The dependency payload of the layers (topmost only): with p_wholeSubtree the resources of
// each whole subtree, else of each layer's content effect. Null for an empty list.
std::unique_ptr<CopyPayload> buildLayerDepsPayload(const std::vector<Layer*>& p_layers, bool p_wholeSubtree,
                                                   const char* p_typeName);
// Creates the payload's materials that are not there yet; false when it is damaged (nothing
// is created then). A null payload does nothing.
bool readLayerDepsPayload(std::unique_ptr<PastePayload> p_payload);

// Whether the folder exists and is not one of the system's own (/, /etc, /usr, ...): only such a
// folder is searched for the relative paths of a pasted payload.
bool isPayloadFolderUsable(const std::string& p_folder);

}  // namespace orvo
