// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "editor/materialpaletteselection.h"

#include <memory>
#include <sstream>
#include <vector>

#include "core/log.h"
#include "core/serializer.h"
#include "editor/materialpalette.h"
#include "gui/autowindow.h"
#include "gui/clipboard.h"
#include "material/materialevents.h"
#include "material/materialresource.h"

namespace orvo {

namespace {

// Answers which material is selected, with or without a registered palette, and pastes one slot of
// a copied material into another. A registered palette is asked for its own selection; s_selected
// answers only while there is none, though the setter records into it either way. A slot paste
// works on text: the copied text and the target's own are split into sections by slot, joined with
// one slot exchanged, and read back. Both pointers here are plain and keep nothing alive, hence
// the unregister and forget calls.
MaterialResource* s_selected = nullptr;
MaterialPalette* s_palette = nullptr;

// slot stays -1 when the name after "@Sub" is no known slot; a paste still carries such a section
// of the target over.
struct Section {
  int32_t slot = -1;
  std::string text;  // "@Sub" through "@End", with its line ends
};

// The sections of a material text, by slot; lines outside sections are dropped.
std::vector<Section> splitSections(const std::string& p_text) {
  std::vector<Section> sections;
  std::istringstream in(p_text);
  std::string line;
  Section* open = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    const std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
    // "@Sub" must stand alone or be followed by a blank, so a longer word that starts the same
    // opens no section.
    if (trimmed.rfind("@Sub", 0) == 0 && (trimmed.size() == 4 || trimmed[4] == ' ' || trimmed[4] == '\t')) {
      std::string name = trimmed.substr(4);
      const size_t equals = name.find('=');
      // Only the part before '=' names the slot: "@Sub Albedo = X" is looked up as "Albedo".
      if (equals != std::string::npos) name.resize(equals);
      const size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
      name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
      int32_t slot = -1;
      sections.push_back({MaterialResource::findSlotByName(name, slot) ? slot : -1, line + "\n"});
      // push_back may move the elements, so the pointer is taken anew after each one.
      open = &sections.back();
      continue;
    }
    if (!open) continue;
    open->text += line + "\n";
    if (trimmed.rfind("@End", 0) == 0) {
      open->text += "\n";
      open = nullptr;
    }
  }
  return sections;
}

}  // namespace

void registerMaterialPalette(MaterialPalette* p_palette) { s_palette = p_palette; }
void unregisterMaterialPalette(MaterialPalette* p_palette) {
  // A palette that goes after another has registered must not clear the newer one.
  if (s_palette == p_palette) s_palette = nullptr;
}
MaterialPalette* activeMaterialPalette() { return s_palette; }
void paletteSelectionChanged(MaterialResource* p_material) { s_selected = p_material; }

MaterialResource* paletteSelectedMaterial() {
  if (s_palette) return s_palette->getSelectedMaterial().get();
  return s_selected;
}

void setPaletteSelectedMaterial(MaterialResource* p_material) {
  s_selected = p_material;
  // The palette's own panel records its material here while the palette shows it.
  if (!s_palette || s_palette->getSelectedMaterial().get() == p_material) return;
  if (!p_material) {
    s_palette->clearSelection();
    s_palette->showSelection();
    return;
  }
  if (s_palette->findEntry(p_material) < 0) s_palette->rebuild();
  const int32_t index = s_palette->findEntry(p_material);
  if (index < 0) return;
  s_palette->selectedGroup = -1;
  s_palette->selectedMaterial = index;
  s_palette->showSelection();
}

void materialPaletteForget(MaterialResource* p_material) {
  if (s_selected == p_material) s_selected = nullptr;
}

bool clipboardMaterialText(std::string& r_text) {
  std::unique_ptr<PastePayload> payload = pasteFromClipboard("Material");
  if (!payload) return false;
  Serializer serializer(&payload->stream());
  Serializer::ReadBlock block("Mat", serializer);
  // Without a payload r_text keeps its old value; from here on a failed read no longer leaves old
  // text behind.
  r_text.clear();
  return block.found() && block.readBlockString("str", &r_text);
}

bool materialPalettePasteSlot(MaterialResource* p_material, int32_t p_slot) {
  std::string clip;
  if (!p_material || p_slot < 0 || p_slot >= int32_t(MATERIAL_SLOT_COUNT) || !clipboardMaterialText(clip) ||
      clip.empty())
    return false;
  const Section* pasted = nullptr;
  const std::vector<Section> source = splitSections(clip);
  for (const Section& s : source)
    if (s.slot == p_slot && !pasted) pasted = &s;
  // The slot's own block replaces the slot; without one the slot ends up empty.
  std::string text;
  // Sections keep their slot order. Pasting slot 3 into slots 0, 2, 5 copies 0 and 2, then puts
  // the new text ahead of 5; with only 0 and 2 it goes in after the loop.
  bool placed = !pasted;
  for (const Section& s : splitSections(p_material->toString())) {
    if (!placed && s.slot >= p_slot) {
      text += pasted->text;
      placed = true;
    }
    if (s.slot != p_slot) text += s.text;
  }
  if (!placed) text += pasted->text;
  // Settings that would leave the material without a merge section are refused whole.
  const std::string before = p_material->toString();
  // A failed read may have altered the material already, so the text taken before is read back.
  if (!p_material->fromString(text.c_str())) {
    p_material->fromString(before.c_str());
    logWarning("MaterialPalette::pasteSlotSettings - the pasted settings do not parse");
    return false;
  }
  postMaterialChange(p_material, 1u << p_slot, false, true, false);
  return true;
}

}  // namespace orvo
