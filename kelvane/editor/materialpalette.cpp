// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The palette's lists, cache scan, layout, drawing, selection, keys and renaming.
#include "editor/materialpalette.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "editor/materialpaletteselection.h"
#include "editor/materialpreviewer.h"
#include "gui/autowindow.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/textbox.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "material/materialanimator.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/sceneevents.h"

namespace orvo {

namespace {

// Least time between two cache scans, in the unit of guiCurrentTime(); animateSelf() keeps the
// schedule.
constexpr double kScanInterval = 0.125;
constexpr float kHeaderHeight = 16.0f;

const char* const kSkinImages[16] = {
    "imageboxframe.tga",          "materialgroupframe.tga",          "materialgroupframehover.tga",
    "materialgroupframeselected.tga", "materialgroupexpand.tga",     "materialgroupcollapse.tga",
    "materiallabel.tga",          "materiallabelhover.tga",          "materiallabelselected.tga",
    "materiallabelsmall.tga",     "materiallabelhoversmall.tga",     "materiallabelselectedsmall.tga",
    "materialhighlight.tga",      "materialhighlightempty.tga",      "materialhighlightsmall.tga",
    "materialhighlightemptysmall.tga"};
// The values index both kSkinImages and m_images, and drawSelf() does arithmetic on them: from
// IMG_LABEL, +1 is hovered, +2 selected and +3 the small set of the list mode; from IMG_HIGHLIGHT,
// +1 is without focus and +2 small. A selected label in the list is 6 + 3 + 2 = 11,
// materiallabelselectedsmall.tga. Reordering one list without the other shows wrong images.
enum SkinImage {
  IMG_FRAME = 0, IMG_GROUP = 1, IMG_GROUP_HOVER = 2, IMG_GROUP_SELECTED = 3, IMG_EXPAND = 4, IMG_COLLAPSE = 5,
  IMG_LABEL = 6, IMG_HIGHLIGHT = 12
};

// Both the drawn icon and the left edge of the group label use this width, and pressAt() takes
// everything left of that label as the collapse button, so picture and click zone stay together.
// 16 is used when the image is not loaded.
float collapseIconWidth(const SmartReference<TextureResource>& p_icon) {
  return p_icon ? float(p_icon->texture().getDesc().width) : 16.0f;
}

// Everything of the material that a swatch shows: its text, and per texture field the texture
// object and whether it is enabled (project maps have no text of their own).
std::string thumbnailState(const MaterialResource& p_material) {
  std::string state = p_material.toString();
  char word[64];
  std::snprintf(word, sizeof(word), "|%016llx", static_cast<unsigned long long>(p_material.computeHash()));
  state += word;
  for (uint32_t slot = 0; slot < MATERIAL_SLOT_COUNT; ++slot) {
    SmartReference<MaterialSubroutine> subroutine = p_material.getSubroutine(int32_t(slot));
    if (!subroutine) continue;
    for (const SmartReference<MatField>& field : subroutine->fields()) {
      if (!field || field->getTypeCode() != MATFIELD_TEXTURE) continue;
      const TextureBoxState& box = static_cast<const MatFieldTexture&>(*field).box();
      // The texture's address stands for its identity, so putting another texture object in the
      // field changes the string even if the material's text stays the same.
      std::snprintf(word, sizeof(word), "|%u:%p:%d", slot, static_cast<const void*>(box.texture()),
                    box.isTextureEnabled() ? 1 : 0);
      state += word;
    }
  }
  return state;
}

}  // namespace

// A strict order, as sorting needs: equal names give false both ways, which is why the end of p_b
// is tested first. Case is ignored until a position holds the same letter in different case, and
// that position then decides by byte value: "Ab" sorts before "aa", because 'A' is less than 'a'.
// A name that is the start of another comes first. The unsigned casts keep bytes above 127 valid
// for tolower.
bool compareMaterialNames(const std::string& p_a, const std::string& p_b) {
  for (size_t i = 0;; ++i) {
    if (i >= p_b.size()) return false;
    if (i >= p_a.size()) return true;
    const unsigned char a = static_cast<unsigned char>(p_a[i]), b = static_cast<unsigned char>(p_b[i]);
    const int la = std::tolower(a), lb = std::tolower(b);
    if (la != lb) return la < lb;
    if (a != b) return a < b;
  }
}

MaterialPalette::MaterialPalette(AutoWindow* p_hostPanel, std::function<Scene*()> p_scene)
    : m_host(p_hostPanel), m_scene(std::move(p_scene)) {
  setStretch(true, true);
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  // Without an initialised GUIDraw the images stay null, and drawSelf() falls back to plain
  // coloured quads and outlines.
  if (GUIDraw::isInitialized())
    for (int i = 0; i < 16; ++i) m_images[i] = loadControlImage(kSkinImages[i], desc);
  m_renameBox = SmartReference<TextBox>(new TextBox());
  m_renameBox->bindString(&m_renameText);
  m_renameBox->setHidden(true);
  // The box's commit (Enter, or leaving it with an edited text) renames; Escape only closes it.
  m_renameBox->onEnter = [this](Control*) { onRenameCommitted(); };
  // Enter and the commit of an edited text can both arrive for one rename. The first hides the
  // box, so the second finds renaming() false and changes nothing.
  m_renameBox->onChange = [this](Control*) { onRenameCommitted(); };
  m_renameBox->onCancel = [this](Control*) {
    // Hidden before the focus moves, so a commit raised by the box losing focus finds it closed
    // and the edited text is dropped.
    m_renameBox->setHidden(true);
    if (m_renameBox->hasFocus(false)) setKeyboardFocus(SmartReference<Control>(this));
  };
  addChild(SmartReference<Control>(m_renameBox.get()));
  registerMaterialPalette(this);
}

MaterialPalette::~MaterialPalette() {
  unregisterMaterialPalette(this);
  // The callbacks hold a bare pointer to the palette, while another reference, such as the
  // keyboard focus, may keep the box alive longer. Clearing them stops a late commit from reaching
  // a destroyed palette.
  if (m_renameBox) {
    m_renameBox->onEnter = nullptr;
    m_renameBox->onChange = nullptr;
    m_renameBox->onCancel = nullptr;
  }
  materials.clear();
  groups.clear();
  m_previewer = nullptr;
}

MaterialPreviewer* MaterialPalette::previewer() {
  // Created at the first swatch render, so a palette that renders none never makes a previewer.
  if (!m_previewer) m_previewer = SmartReference<MaterialPreviewer>(new MaterialPreviewer());
  return m_previewer.get();
}

// ---- Lists ----

int32_t MaterialPalette::findEntry(const MaterialResource* p_material) const {
  // Matches the object and not its name, so an entry is found again after its material was
  // registered under another name.
  for (size_t i = 0; i < materials.size(); ++i)
    if (materials[i]->material.get() == p_material) return int32_t(i);
  return -1;
}

int32_t MaterialPalette::findEntryByName(const std::string& p_name) const {
  for (size_t i = 0; i < materials.size(); ++i)
    if (materials[i]->name == p_name) return int32_t(i);
  return -1;
}

// An ungrouped material has a null group and so matches the first block, which rebuild() makes
// without a group. A material whose group is not in the scene's list gives -1: it stays in
// materials but has no place in the layout and no cell.
int32_t MaterialPalette::blockOf(const MaterialRef& p_entry) const {
  MaterialGroup* group = p_entry.material ? p_entry.material->getMaterialGroup() : nullptr;
  for (size_t b = 0; b < groups.size(); ++b)
    if (groups[b]->group.get() == group) return int32_t(b);
  return -1;
}

// Builds groups anew but only appends to materials, so entry indices such as selectedMaterial stay
// valid and known swatches are not rendered again. It never removes an entry; a caller that must
// drop vanished materials clears the lists first.
void MaterialPalette::rebuild() {
  // 1.
  groups.clear();
  // This block exists even without a scene, and it is the only one without a header.
  groups.push_back(makeReference<GroupRef>());
  if (Scene* s = scene())
    for (const SmartReference<MaterialGroup>& group : s->materialGroups) {
      SmartReference<GroupRef> block = makeReference<GroupRef>();
      block->group = group;
      groups.push_back(block);
    }
  // 2.
  SmartReference<ResourceCacheIterator> it;
  const char* name = nullptr;
  std::vector<SmartReference<MaterialRef>> fresh;
  while (Resource* resource = nextResource(it, &name)) {
    if (resource->typeCode() != RESOURCE_MATERIAL) continue;
    auto* material = static_cast<MaterialResource*>(resource);
    const int32_t index = findEntry(material);
    SmartReference<MaterialRef> entry;
    if (index >= 0) {
      entry = materials[size_t(index)];
    } else {
      entry = makeReference<MaterialRef>();
      entry->name = name ? name : "";
      entry->material = SmartReference<MaterialResource>(material);
      fresh.push_back(entry);
      materials.push_back(entry);
    }
    const int32_t block = blockOf(*entry);
    // The entry is shared by both lists. Only the block's list is sorted by name, while materials
    // keeps the order of arrival, so an entry's index says nothing about where it is shown;
    // displayPosition() and cellRects() translate.
    if (block >= 0) groups[size_t(block)]->entries.push_back(entry);
  }
  // The iterator is let go before the new swatches are rendered, so that rendering, which may
  // compile materials, does not run in the middle of a walk through the cache.
  it = nullptr;
  for (const SmartReference<MaterialRef>& entry : fresh) refreshThumbnail(*entry);
  // 3.
  for (const SmartReference<GroupRef>& block : groups)
    std::stable_sort(block->entries.begin(), block->entries.end(),
                     [](const SmartReference<MaterialRef>& a, const SmartReference<MaterialRef>& b) {
                       return compareMaterialNames(a->name, b->name);
                     });
  // 4.
  requestLayout();
}

// The indices go to -1 and the panel is refreshed while the entries still exist, so the panel and
// the selection listeners have left the material before the palette lets go of it.
void MaterialPalette::resetLists() {
  selectedGroup = selectedMaterial = -1;
  hoveredGroup = hoveredMaterial = -1;
  showSelection();
  materials.clear();
  groups.clear();
}

void MaterialPalette::setSizeMode(int32_t p_mode) {
  sizeMode = std::clamp(p_mode, 0, 3);
  // Copied into a string, because the returned pointer refers to the entry's own name and
  // resetLists() lets go of the entry. Starting from empty lists makes each entry new, which
  // renders its swatch in the new size; the selection is then found again by name, since its index
  // may differ.
  const std::string name = getSelectedMaterialName() ? getSelectedMaterialName() : "";
  resetLists();
  rebuild();
  if (!name.empty()) selectMaterialByName(name.c_str());
}

// Compares the cache with materials in one walk: present has one flag per entry, in the same
// order. With three entries and the second gone from the cache it ends as true, false, true, which
// forces a full rebuild; a material without an entry only sets appeared, which lets rebuild() add
// it and keep the rest.
void MaterialPalette::scanResourceCache() {
  // 1.
  std::vector<bool> present(materials.size(), false);
  bool appeared = false;
  SmartReference<ResourceCacheIterator> it;
  while (Resource* resource = nextResource(it)) {
    if (resource->typeCode() != RESOURCE_MATERIAL) continue;
    const int32_t index = findEntry(static_cast<MaterialResource*>(resource));
    if (index >= 0) present[size_t(index)] = true;
    else appeared = true;
  }
  it = nullptr;
  // 2.
  const std::string remembered = getSelectedMaterialName() ? getSelectedMaterialName() : "";
  // 3.
  bool changed = appeared;
  // One vanished material is enough to empty both lists, because rebuild() cannot remove single
  // entries. The remaining materials get new entries and new swatches.
  if (std::find(present.begin(), present.end(), false) != present.end()) {
    selectedGroup = selectedMaterial = -1;
    hoveredGroup = hoveredMaterial = -1;
    showSelection();
    materials.clear();
    groups.clear();
    changed = true;
  }
  // 4-5.
  if (changed) {
    rebuild();
    // The old index may now belong to another entry, so the selection is restored by name. If the
    // selected material was the one that vanished, its name is usually not found and nothing stays
    // selected.
    if (!remembered.empty()) selectMaterialByName(remembered.c_str());
  } else {
    // With the lists unchanged, only swatches marked as pending are rendered.
    for (const SmartReference<MaterialRef>& entry : materials)
      if (entry->thumbnailPending) refreshThumbnail(*entry);
  }
}

// The pending flag is cleared on every path, failures included, so a swatch that cannot be made is
// not tried again at each scan.
void MaterialPalette::refreshThumbnail(MaterialRef& r_entry) {
  if (!renderThumbnails || !r_entry.material || !cpr::Render::isInitialized()) {
    r_entry.thumbnailPending = false;
    return;
  }
  // 1.
  const uint32_t size = uint32_t(std::max(1.0f, std::floor(thumbnailSize() * GUIDraw::getScale())));
  // The size is in real pixels: an 18 unit swatch at GUI scale 1.25 gives floor(22.5) = 22, and
  // never less than 1. Texture and output are reused until that number changes.
  if (!r_entry.thumbnail.valid() || r_entry.thumbnail.getDesc().width != size) {
    // The output was created from this texture, so it is released before the texture is replaced.
    r_entry.output = cpr::Output();
    r_entry.thumbnail = cpr::Texture();
    cpr::TextureDesc desc;
    desc.width = desc.height = size;
    desc.format = cpr::BGRA8;
    desc.sRGB = 1;
    desc.renderTarget = 1;
    if (!r_entry.thumbnail.createWithData(desc, nullptr) ||
        !r_entry.output.createFromTexture(&r_entry.thumbnail, nullptr)) {
      r_entry.thumbnailPending = false;
      return;
    }
  }
  // 2. The previewer compiles what it needs as it renders.
  r_entry.thumbnailPending = false;
  ++thumbnailRenders;
  r_entry.rendered = true;
  // The event count, the texture generation and the state are noted before rendering. A change
  // posted while render() runs then has a higher serial than the one noted, and thumbnailCurrent()
  // does not mistake the swatch for one that already shows it.
  r_entry.renderedEvents = postedEventCount();
  r_entry.renderedTexels = textureContentsGeneration();
  r_entry.renderedState = thumbnailState(*r_entry.material);
  MaterialPreviewer* p = previewer();
  p->render(r_entry.material, &r_entry.output, false);
}

// Decides whether a change notice still needs a render, so several notices about one edit cost a
// single one. With renderedEvents at 40, a change with serial 38 is already drawn and one with 41
// is not. A serial of 0 says nothing about order, so such a notice is judged by its flags and then
// by comparing state.
bool MaterialPalette::thumbnailCurrent(const MaterialRef& p_entry, const EventMaterialChange& p_change) const {
  if (!p_entry.rendered || !p_entry.material || !p_entry.thumbnail.valid()) return false;
  // A swatch of another size (the GUI scale changed) is drawn again.
  const uint32_t size = uint32_t(std::max(1.0f, std::floor(thumbnailSize() * GUIDraw::getScale())));
  if (p_entry.thumbnail.getDesc().width != size) return false;
  // The render began after the change was made and announced: it drew the changed material.
  if (p_change.serial != 0 && p_change.serial <= p_entry.renderedEvents) return true;
  // A notice that names no edit (links made again, maps composited) while nothing that the
  // render read has changed since.
  if (p_change.live || p_change.subroutineReplaced || p_change.fieldChanged) return false;
  // The generation is compared first because it is cheap; thumbnailState() writes out the whole
  // material as text.
  return p_entry.renderedTexels == textureContentsGeneration() && p_entry.renderedState == thumbnailState(*p_entry.material);
}

// ---- Selection ----

SmartReference<MaterialResource> MaterialPalette::getSelectedMaterial() const {
  if (selectedMaterial < 0 || size_t(selectedMaterial) >= materials.size()) return nullptr;
  return materials[size_t(selectedMaterial)]->material;
}

const char* MaterialPalette::getSelectedMaterialName() const {
  if (selectedMaterial < 0 || size_t(selectedMaterial) >= materials.size()) return nullptr;
  return materials[size_t(selectedMaterial)]->name.c_str();
}

// Null both when no block is selected and when the selected block is the one of ungrouped
// materials.
MaterialGroup* MaterialPalette::selectedBlockGroup() const {
  if (selectedGroup < 0 || size_t(selectedGroup) >= groups.size()) return nullptr;
  return groups[size_t(selectedGroup)]->group.get();
}

// A selected header wins; otherwise the answer is the group of the selected material, which is
// null for an ungrouped one.
SmartReference<MaterialGroup> MaterialPalette::getSelectedGroup() const {
  if (MaterialGroup* group = selectedBlockGroup()) return SmartReference<MaterialGroup>(group);
  if (SmartReference<MaterialResource> material = getSelectedMaterial())
    return SmartReference<MaterialGroup>(material->getMaterialGroup());
  return nullptr;
}

// An unknown name leaves the selection as it was. r_outTop is written only if the entry has a
// cell, so for a material in a collapsed group it keeps the caller's value although the call
// returns true.
bool MaterialPalette::selectMaterialByName(const char* p_name, float* r_outTop) {
  if (!p_name) return false;
  const int32_t index = findEntryByName(p_name);
  if (index < 0) return false;
  selectedGroup = -1;
  selectedMaterial = index;
  showSelection();
  CellRects rects;
  if (r_outTop && cellRects(index, rects)) *r_outTop = rects.cell.y0;
  return true;
}

void MaterialPalette::selectGroup(MaterialGroup* p_group) {
  for (size_t b = 0; b < groups.size(); ++b)
    if (groups[b]->group.get() == p_group) {
      selectedGroup = int32_t(b);
      selectedMaterial = -1;
      showSelection();
      return;
    }
}

// Changes the indices only; the host panel and the selection listeners follow at the next
// showSelection().
void MaterialPalette::clearSelection() { selectedGroup = selectedMaterial = -1; }

// Refills the host panel from the current indices, so it must run after they are set. The
// listeners are told even without a host panel, with null when no material is selected.
void MaterialPalette::showSelection() {
  if (m_host) {
    if (SmartReference<MaterialResource> material = getSelectedMaterial()) {
      m_host->clear();
      material->placeGUI(*m_host);
      m_host->layout();
    } else if (showNoSelection) {
      showNoSelection(m_host);
    } else {
      m_host->clear();
      m_host->layout();
    }
  }
  paletteSelectionChanged(getSelectedMaterial().get());
}

// Gives the entry's block and its place in that block's sorted list. False for an entry under a
// collapsed group, so the arrow keys do not move away from a selection that is not visible.
bool MaterialPalette::displayPosition(int32_t p_entry, size_t& r_block, size_t& r_position) const {
  if (p_entry < 0 || size_t(p_entry) >= materials.size()) return false;
  const MaterialRef* entry = materials[size_t(p_entry)].get();
  for (size_t b = 0; b < groups.size(); ++b) {
    const GroupRef& block = *groups[b];
    if (block.group && block.group->collapsed) continue;
    for (size_t i = 0; i < block.entries.size(); ++i)
      if (block.entries[i].get() == entry) {
        r_block = b;
        r_position = i;
        return true;
      }
  }
  return false;
}

// The arrow keys may land only in such a block. The callers take front(), back() or size() - 1 of
// its entries, which needs at least one.
static bool blockUsable(const MaterialPalette::GroupRef& p_block) {
  return !p_block.entries.empty() && !(p_block.group && p_block.group->collapsed);
}

void MaterialPalette::selectAdjacent(int p_direction) {
  size_t b = 0, i = 0;
  if (!displayPosition(selectedMaterial, b, i)) return;
  const MaterialRef* choice = nullptr;
  if (p_direction < 0) {
    if (i > 0) choice = groups[b]->entries[i - 1].get();
    // The test comes before the decrement, so the unsigned index stops at 0 without wrapping: from
    // b = 2 the blocks 1 and 0 are tried, from b = 0 none.
    for (size_t k = b; !choice && k-- > 0;)
      if (blockUsable(*groups[k])) choice = groups[k]->entries.back().get();
  } else {
    if (i + 1 < groups[b]->entries.size()) choice = groups[b]->entries[i + 1].get();
    for (size_t k = b + 1; !choice && k < groups.size(); ++k)
      if (blockUsable(*groups[k])) choice = groups[k]->entries.front().get();
  }
  if (choice) {
    const std::string name = choice->name;
    selectMaterialByName(name.c_str());
  }
  showSelection();
}

void MaterialPalette::selectVertical(int p_direction) {
  size_t b = 0, i = 0;
  if (!displayPosition(selectedMaterial, b, i)) return;
  // The list shows one entry per row whatever the width, while columns() would count how many 18
  // unit swatches fit side by side.
  const size_t c = size_t(sizeMode == 0 ? 1 : columns());
  const size_t n = groups[b]->entries.size();
  const MaterialRef* choice = nullptr;
  if (p_direction < 0) {
    if (i >= c) {
      choice = groups[b]->entries[i - c].get();
    } else {
      for (size_t k = b; !choice && k-- > 0;) {
        if (!blockUsable(*groups[k])) continue;
        const size_t m = groups[k]->entries.size();
        size_t j = std::min(i % c, m - 1);
        // Moves down to the lowest cell of the same column. With 7 entries in 3 columns, column 0
        // gives 7 - (6 % 3) - 1 = 6; column 2, which the last row lacks, gives 7 - (4 % 3) - 1 =
        // 5, one row higher. A block with a single row keeps j as clamped above.
        if (c + j < m) j = m - ((m - j - 1) % c) - 1;
        choice = groups[k]->entries[j].get();
      }
    }
  } else {
    // Only a cell directly below counts. With 7 entries in 3 columns, index 5 would need index 8,
    // so Down goes on to the first row of the next usable block, in the same column or at that
    // block's last entry if it is shorter.
    if (i + c < n) {
      choice = groups[b]->entries[i + c].get();
    } else {
      for (size_t k = b + 1; !choice && k < groups.size(); ++k)
        if (blockUsable(*groups[k]))
          choice = groups[k]->entries[std::min(i % c, groups[k]->entries.size() - 1)].get();
    }
  }
  if (choice) {
    const std::string name = choice->name;
    selectMaterialByName(name.c_str());
  }
  showSelection();
}

// An arrow counts as handled even when no entry lies that way. With no material selected or a
// modifier held the key is left to the caller.
bool MaterialPalette::arrowKey(int32_t p_key, bool p_modifier) {
  if (selectedMaterial < 0 || p_modifier) return false;
  switch (p_key) {
    case Input::KEY_LEFT: selectAdjacent(-1); return true;
    case Input::KEY_RIGHT: selectAdjacent(1); return true;
    case Input::KEY_UP: selectVertical(-1); return true;
    case Input::KEY_DOWN: selectVertical(1); return true;
    default: return false;
  }
}

bool MaterialPalette::onKeyDown(const Input& p_input) {
  bool modifier = false;
  for (int32_t key : {Input::KEY_SHIFT, Input::KEY_CTRL, Input::KEY_ALT, Input::KEY_CMD})
    modifier |= p_input.key(key).down;
  // Only the first pressed arrow in this order is handled in a call.
  for (int32_t key : {Input::KEY_LEFT, Input::KEY_RIGHT, Input::KEY_UP, Input::KEY_DOWN})
    if (p_input.key(key).pressed) return arrowKey(key, modifier);
  return false;
}

// ---- Geometry ----

float MaterialPalette::thumbnailSize() const {
  static const float kSizes[4] = {18.0f, 50.0f, 86.0f, 132.0f};
  return kSizes[std::clamp(sizeMode, 0, 3)];
}

// Each column takes the swatch plus a gap of 4: a width of 300 with 50 unit swatches gives
// floor(300 / 54) = 5. The minimum of 1 matters, as the layout and selectVertical() divide by this
// number.
int32_t MaterialPalette::columns() const {
  const float s = thumbnailSize();
  return std::max(1, int32_t(std::floor(m_width / (s + 4.0f))));
}

// Must use the same header height and row pitch as cellRects(), since the tops of all later blocks
// are sums of these heights; a difference would move cells away from their blocks. In the list,
// three entries under a header take 3 * 18 + 8 + 16 = 78.
float MaterialPalette::blockHeight(size_t p_block) const {
  if (p_block >= groups.size()) return 0.0f;
  const GroupRef& block = *groups[p_block];
  if (block.group && block.group->collapsed) return 20.0f;
  const float h = block.group ? kHeaderHeight : 0.0f;
  const size_t n = block.entries.size();
  if (sizeMode == 0) return n ? float(n) * 18.0f + 8.0f + h : 4.0f + h;
  const size_t c = size_t(columns());
  // Rounds up to whole rows: 7 entries in 5 columns give (7 + 4) / 5 = 2, so a grouped block of 50
  // unit swatches is 2 * 72 + 4 + 16 = 164 high.
  const size_t rows = (n + c - 1) / c;
  return float(rows) * (thumbnailSize() + 22.0f) + 4.0f + h;
}

// Rectangles are in palette coordinates, with y running down from the top edge. A block without a
// group gets an empty header and label, so callers check the group before they test the header.
bool MaterialPalette::blockRects(size_t p_block, Rects& r_rects) const {
  if (p_block >= groups.size()) return false;
  float top = 0.0f;
  for (size_t b = 0; b < p_block; ++b) top += blockHeight(b);
  r_rects = Rects();
  r_rects.block = {0.0f, top, m_width, top + blockHeight(p_block)};
  if (const MaterialGroup* group = groups[p_block]->group.get()) {
    r_rects.header = {1.0f, top, m_width - 1.0f, top + kHeaderHeight};
    const float left = 1.0f + collapseIconWidth(m_images[IMG_COLLAPSE]) + 4.0f;
    const float textWidth = const_cast<MaterialPalette*>(this)->getTextStyle().font
                                ? measureTextWidth(const_cast<MaterialPalette*>(this)->getTextStyle(), group->name.c_str())
                                : float(group->name.size()) * 7.0f;
    // At least 24 wide, so that a group with a very short or empty name still has a label to click
    // for renaming.
    r_rects.label = {left, top, left + std::max(24.0f, textWidth), top + kHeaderHeight};
  }
  return true;
}

// False when the entry has no visible cell: index out of range, group collapsed, or no block that
// holds it. Drawing, hovering and clicking all rely on this one answer, so a hidden material can
// be neither seen nor hit.
bool MaterialPalette::cellRects(int32_t p_entry, CellRects& r_rects) const {
  if (p_entry < 0 || size_t(p_entry) >= materials.size()) return false;
  const int32_t b = blockOf(*materials[size_t(p_entry)]);
  if (b < 0) return false;
  const GroupRef& block = *groups[size_t(b)];
  if (block.group && block.group->collapsed) return false;
  size_t p = 0;
  for (; p < block.entries.size(); ++p)
    if (block.entries[p].get() == materials[size_t(p_entry)].get()) break;
  if (p == block.entries.size()) return false;
  float top = 0.0f;
  for (int32_t k = 0; k < b; ++k) top += blockHeight(size_t(k));
  const float h = block.group ? kHeaderHeight : 0.0f;
  const float s = thumbnailSize();
  if (sizeMode == 0) {
    const float y = top + h + 4.0f + float(p) * 18.0f;
    r_rects.thumbnail = {4.0f, y, 22.0f, y + 18.0f};
    r_rects.label = {22.0f, y, m_width - 4.0f, y + 18.0f};
    r_rects.cell = {4.0f, y, m_width - 4.0f, y + 18.0f};
  } else {
    const size_t c = size_t(columns());
    // Position p fills the rows from the left. With 5 columns of 50 unit swatches, p = 6 is column
    // 1, row 1: x = 54 + 4 = 58, and y lies 4 + 72 below the header.
    const float x = float(p % c) * (s + 4.0f) + 4.0f;
    const float y = top + h + 4.0f + float(p / c) * (s + 22.0f);
    r_rects.thumbnail = {x, y, x + s, y + s};
    r_rects.label = {x, y + s, x + s, y + s + 18.0f};
    r_rects.cell = {x, y, x + s, y + s + 18.0f};
  }
  return true;
}

void MaterialPalette::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  float height = 0.0f;
  for (size_t b = 0; b < groups.size(); ++b) height += blockHeight(b);
  r_width = quad.width() > 0.0f ? quad.width() : m_width;
  r_height = height;
  r_stretchX = r_stretchY = true;
}

void MaterialPalette::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  // An empty quad does not overwrite the last usable width, which columns() and the block heights
  // depend on.
  if (p_quad.width() > 0.0f) m_width = p_quad.width();
}

void MaterialPalette::toPaletteLocal(float& r_x, float& r_y) const {
  toLocal(this, r_x, r_y);
  // Turns y around to run down from the top, as the rectangles expect: in a quad 200 high, 180
  // becomes 20.
  r_y = quad.height() - r_y;
}

// ---- Frame work ----

void MaterialPalette::animateSelf() {
  const float dt = guiFrameTime();
  const float k = 0.2f * std::exp(-6.0f * dt);
  // The glow moves by the fraction k of its remaining distance, toward 0.2 on the hovered entry
  // and toward 0 on the others. As k stays below 1, it approaches the target without passing it.
  for (size_t i = 0; i < materials.size(); ++i) {
    float& g = materials[i]->hoverGlow;
    g = int32_t(i) == hoveredMaterial ? g + (0.2f - g) * k : g - g * k;
  }
  const double now = guiCurrentTime();
  if (now >= nextScanTime) {
    // Counted from now and not from the missed due time, so a long pause is followed by one scan
    // instead of a burst.
    nextScanTime = now + kScanInterval;
    scanResourceCache();
  }
}

void MaterialPalette::drawSelf() {
  // Palette boxes run down from the top, GUI quads run up, so a box's y1 becomes the quad's lower
  // edge. The passed colour of a plate matters only when its image is missing.
  const float ox = quad.left(), top = quad.top();
  auto toQuad = [&](const Box& p_box) { return GUIQuad::rect(ox + p_box.x0, top - p_box.y1, ox + p_box.x1, top - p_box.y0); };
  auto plate = [&](int p_image, const Box& p_box, float p_r, float p_g, float p_b, float p_a) {
    if (m_images[p_image]) {
      GUIDraw::drawSkin(m_images[p_image].get(), toQuad(p_box));
      return;
    }
    GUIQuad q = toQuad(p_box);
    q.setColour(p_r, p_g, p_b, p_a);
    GUIDraw::bindProgram(nullptr, 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  };
  // Material names are shortened to their label; group names have a label as wide as they are.
  auto text = [&](const std::string& p_text, const Box& p_box, float p_r, float p_g, float p_b, bool p_elide = true) {
    if (!textStyle.font) return;
    TextStyle style = textStyle;
    style.setColor(p_r, p_g, p_b, 1.0f);
    const std::string shown = p_elide ? elideText(style, p_text, p_box.x1 - p_box.x0 - 2.0f) : p_text;
    cpr::Mat::push();
    // Rounded down to whole units, so that the glyphs do not sit between pixels.
    cpr::Mat::translate2D(std::floor(ox + p_box.x0 + 2.0f), std::floor(top - p_box.y1 + 1.0f));
    drawFormattedText(style, "%s", shown.c_str());
    cpr::Mat::pop();
  };
  const float* base = textStyle.getColor();
  // 1. Group headers.
  for (size_t b = 0; b < groups.size(); ++b) {
    const MaterialGroup* group = groups[b]->group.get();
    if (!group) continue;
    Rects r;
    blockRects(b, r);
    const bool selected = int32_t(b) == selectedGroup, hovered = int32_t(b) == hoveredGroup;
    plate(selected ? IMG_GROUP_SELECTED : hovered ? IMG_GROUP_HOVER : IMG_GROUP, r.header, 0.25f, 0.25f, 0.25f, 1.0f);
    Box icon = r.header;
    icon.x1 = icon.x0 + collapseIconWidth(m_images[IMG_COLLAPSE]);
    if (m_images[group->collapsed ? IMG_EXPAND : IMG_COLLAPSE])
      GUIDraw::drawSkin(m_images[group->collapsed ? IMG_EXPAND : IMG_COLLAPSE].get(), toQuad(icon));
    if (selected) text(group->name, r.label, 1, 1, 1, false);
    else if (hovered) text(group->name, r.label, 0.9f, 0.9f, 0.9f, false);
    else text(group->name, r.label, base[0], base[1], base[2], false);
  }
  // 2. Cells.
  const int list = sizeMode == 0 ? 3 : 0;
  for (size_t i = 0; i < materials.size(); ++i) {
    CellRects r;
    // Entries without a visible cell, such as those in collapsed groups, are skipped.
    if (!cellRects(int32_t(i), r)) continue;
    const MaterialRef& entry = *materials[i];
    if (entry.thumbnail.valid()) {
      GUIQuad q = toQuad(r.thumbnail);
      const float g = entry.hoverGlow;
      // The glow zooms into the swatch by trimming each side by half its value: at 0.2 the
      // coordinates run from 0.1 to 0.9, the middle 80 percent of the picture.
      const float u0 = 0.5f * g, u1 = 1.0f - 0.5f * g;
      const bool flip = cpr::Render::isInitialized() && cpr::Render::getPlatformInfo().flipVertical;
      // A rendered swatch is stored bottom row first where render targets flip.
      q.setUV(u0, flip ? u0 : u1, u1, flip ? u1 : u0);
      GUIDraw::bindProgram(&entry.thumbnail, 0);
      GUIDraw::addQuad(q);
      GUIDraw::flush();
    }
    if (m_images[IMG_FRAME]) GUIDraw::drawSkin(m_images[IMG_FRAME].get(), toQuad(r.thumbnail));
    const bool selected = int32_t(i) == selectedMaterial, hovered = int32_t(i) == hoveredMaterial;
    plate(IMG_LABEL + list + (selected ? 2 : hovered ? 1 : 0), r.label, selected ? 0.35f : 0.2f, selected ? 0.35f : 0.2f,
          selected ? 0.35f : 0.2f, 1.0f);
    if (selected) {
      const int outline = IMG_HIGHLIGHT + (sizeMode == 0 ? 2 : 0) + (hasFocus(false) ? 0 : 1);
      if (m_images[outline]) GUIDraw::drawSkin(m_images[outline].get(), toQuad(r.cell));
      else GUIDraw::addRectOutline(toQuad(r.cell), 1.0f, 1, 1, 1, hasFocus(false) ? 1.0f : 0.5f);
      GUIDraw::flush();
    }
    if (selected) text(entry.name, r.label, 1, 1, 1);
    else if (hovered) text(entry.name, r.label, 0.9f, 0.9f, 0.9f);
    else text(entry.name, r.label, base[0], base[1], base[2]);
  }
}

namespace {

// True when a texture field of the material holds a texture loaded from one of the files.
bool usesTextureFile(const MaterialResource& p_material, const std::vector<std::string>& p_files) {
  for (uint32_t slot = 0; slot < MATERIAL_SLOT_COUNT; ++slot) {
    SmartReference<MaterialSubroutine> subroutine = p_material.getSubroutine(int32_t(slot));
    if (!subroutine) continue;
    for (const SmartReference<MatField>& field : subroutine->fields()) {
      if (!field || field->getTypeCode() != MATFIELD_TEXTURE) continue;
      const TextureResource* texture = static_cast<const MatFieldTexture&>(*field).box().texture();
      // The texture's name must equal one of the paths exactly; a texture without a name never
      // matches.
      if (texture && texture->name() && *texture->name() &&
          std::find(p_files.begin(), p_files.end(), texture->name()) != p_files.end())
        return true;
    }
  }
  return false;
}

}  // namespace

void MaterialPalette::handleEvent(Event* p_event) {
  // Texture files changed on disk were reloaded: the swatches that show them are drawn again.
  if (auto* reload = dynamic_cast<EventResourceChange*>(p_event)) {
    // A reload skips the thumbnailCurrent() test: every swatch that uses one of the files is
    // rendered.
    if (!reload->texturesChanged) return;
    for (const SmartReference<MaterialRef>& entry : materials)
      if (entry->material && usesTextureFile(*entry->material, reload->paths)) refreshThumbnail(*entry);
    return;
  }
  auto* change = dynamic_cast<EventMaterialChange*>(p_event);
  if (!change || !change->material) return;
  const int32_t index = findEntry(change->material.get());
  // A material without an entry needs no work here; once a scan finds it in the cache, rebuild()
  // adds it and renders its first swatch.
  if (index < 0) return;
  MaterialRef& entry = *materials[size_t(index)];
  if (!thumbnailCurrent(entry, *change)) refreshThumbnail(entry);
}

// ---- Mouse ----

void MaterialPalette::pressAt(MouseButton p_button, float p_x, float p_y, double p_now) {
  // 1.
  const int32_t before = selectedMaterial;
  const bool left = p_button == LEFT;
  // These flags are worked out against the selection as it was before the press and acted on after
  // it has changed. That is how a first click selects, a second on the label renames, and a quick
  // second on the swatch activates.
  bool consumed = false, groupRename = false, materialRename = false, doubleClick = false;
  // 2.
  int32_t hitBlock = -1;
  Rects r;
  for (size_t b = 0; b < groups.size(); ++b)
    if (blockRects(b, r) && groups[b]->group && r.header.contains(p_x, p_y)) {
      hitBlock = int32_t(b);
      break;
    }
  if (hitBlock >= 0) {
    blockRects(size_t(hitBlock), r);
    // Left of the label is the collapse button: it toggles the group and leaves the selection
    // alone, and consumed keeps the press from reaching the cells.
    if (p_x < r.label.x0) {
      // The flag is saved with the scene, so the toggle is a history step of its own: named,
      // where it showed as an unnamed action.
      MaterialGroup& group = *groups[size_t(hitBlock)]->group;
      group.collapsed = !group.collapsed;
      setPendingActionNameIfNone(group.collapsed ? "Collapse Material Group" : "Expand Material Group");
      requestLayout();
      consumed = true;
    } else {
      // Must be read before selectedGroup is assigned, otherwise the first click on a label would
      // already start a rename.
      groupRename = r.label.contains(p_x, p_y) && selectedGroup == hitBlock;
      selectedGroup = hitBlock;
    }
  } else {
    selectedGroup = -1;
  }
  // 3.
  if (!consumed) {
    if (selectedGroup >= 0) {
      selectedMaterial = -1;
    } else {
      int32_t hit = -1;
      CellRects c;
      for (size_t i = 0; i < materials.size() && hit < 0; ++i)
        if (cellRects(int32_t(i), c) && c.cell.contains(p_x, p_y)) hit = int32_t(i);
      if (hit >= 0) {
        cellRects(hit, c);
        if (c.label.contains(p_x, p_y)) {
          materialRename = hit == selectedMaterial;
        } else {
          // A negative lastClickTime means no earlier press. Presses at 10.0 and 10.3 on the same
          // swatch are 0.3 apart, under the limit of 0.5, and count as a double click.
          doubleClick = left && hit == selectedMaterial && lastClickTime >= 0.0 && p_now - lastClickTime < 0.5;
        }
        selectedMaterial = hit;
      } else {
        selectedMaterial = -1;
      }
    }
    // 4.
    if (SmartReference<MaterialResource> material = getSelectedMaterial())
      if (MaterialAnimator* animator = material->getAnimator()) animator->verifyActiveSubRoutines();
  }
  // 5-6.
  if (left) {
    // The panel is filled before activation or renaming starts, so both begin with the new
    // selection shown. Other buttons refresh it only when the selected material changed.
    showSelection();
    if (!consumed) {
      if (selectedMaterial >= 0 && doubleClick && onActivate) onActivate(this);
      else if (selectedMaterial >= 0 && materialRename) startRename(false);
      else if (selectedGroup >= 0 && groupRename) startRename(true);
    }
    lastClickTime = p_now;
  }
  // 7.
  if (selectedMaterial != before && !left) showSelection();
}

void MaterialPalette::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  toPaletteLocal(p_x, p_y);
  // Timed by the press's own time, so that a slow pass neither splits nor makes a double click.
  pressAt(p_button, p_x, p_y, p_input.pressTime(p_button));
}

void MaterialPalette::onMouseUp(MouseButton, float, float, const Input&) { dragHover = false; }

void MaterialPalette::onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy,
                                  const Input& p_input) {
  if (p_button != LEFT) return;
  dragHover = true;
  onMouseMove(p_x, p_y, p_dx, p_dy, p_input);
}

// During a drag the whole area of a block counts, even of the one without a header, and no
// material is hovered, so the result is a group to drop on. Otherwise a header is looked for first
// and then a cell.
void MaterialPalette::hoverAt(float p_x, float p_y) {
  hoveredGroup = hoveredMaterial = -1;
  Rects r;
  for (size_t b = 0; b < groups.size() && hoveredGroup < 0; ++b)
    if (blockRects(b, r) && ((groups[b]->group && r.header.contains(p_x, p_y)) || (dragHover && r.block.contains(p_x, p_y))))
      hoveredGroup = int32_t(b);
  if (hoveredGroup >= 0 || dragHover) return;
  CellRects c;
  for (size_t i = 0; i < materials.size(); ++i)
    if (cellRects(int32_t(i), c) && c.cell.contains(p_x, p_y)) {
      hoveredMaterial = int32_t(i);
      return;
    }
}

void MaterialPalette::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  toPaletteLocal(p_x, p_y);
  hoverAt(p_x, p_y);
}

void MaterialPalette::setHovered(bool p_hovered) {
  Control::setHovered(p_hovered);
  // Nothing of the palette lies under a cursor that left it: a group header kept its hover
  // plate until the cursor came back.
  if (!p_hovered) hoveredMaterial = hoveredGroup = -1;
}

// ---- Renaming ----

bool MaterialPalette::renaming() const { return m_renameBox && !m_renameBox->isHidden(); }

void MaterialPalette::startRename(bool p_group) {
  Box box;
  if (p_group) {
    Rects r;
    // A selectedGroup of -1 turns into a huge size_t, which blockRects() refuses before groups is
    // indexed.
    if (!blockRects(size_t(selectedGroup), r) || !groups[size_t(selectedGroup)]->group) return;
    box = r.label;
    // The edit box reaches to the end of the header, leaving room for a name longer than the
    // present one.
    box.x1 = r.header.x1;
    m_renameText = groups[size_t(selectedGroup)]->group->name;
  } else {
    CellRects c;
    if (!cellRects(selectedMaterial, c)) return;
    box = c.label;
    m_renameText = materials[size_t(selectedMaterial)]->name;
  }
  m_renamingGroup = p_group;
  const float top = quad.top();
  m_renameBox->setQuad(GUIQuad::rect(quad.left() + box.x0, top - box.y1, quad.left() + box.x1, top - box.y0));
  // The box takes the new text now (its own tick would take it later and drop the selection).
  m_renameBox->animateSelf();
  m_renameBox->setHidden(false);
  setKeyboardFocus(SmartReference<Control>(m_renameBox.get()));
  m_renameBox->selectAll();
}

// A passed text renames whether or not the box is open. Without one, the box's own text is used,
// and only if the box was still showing.
void MaterialPalette::onRenameCommitted(const char* p_text) {
  // 1.
  const bool shown = renaming();
  if (shown) {
    // Hidden before the focus changes, because losing the focus may raise another commit, which
    // must find the rename already finished.
    m_renameBox->setHidden(true);
    if (m_renameBox->hasFocus(false)) setKeyboardFocus(SmartReference<Control>(this));
  }
  const std::string text = p_text ? std::string(p_text) : m_renameText;
  if (shown || p_text) {
    if (SmartReference<MaterialResource> material = getSelectedMaterial()) {
      // 2.
      // A name of blanks only would show as no name under the swatch: it is refused as the
      // empty name is.
      const bool blank = text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
      // A name already in use is refused, since resources are looked up by name. The unchanged
      // name stops here as well, because the material itself is registered under it.
      if (!blank && !findResource(text.c_str())) {
        setPendingActionNameIfNone("Rename Material");
        MaterialRef& entry = *materials[size_t(selectedMaterial)];
        const std::string oldName = entry.name;
        // The cache entry is replaced by releasing the material and registering it again; the
        // local reference keeps the object alive in between.
        releaseResource(material.get());
        // Set before rebuild(), which keeps the known entry without reading its name again and
        // sorts by what stands here.
        entry.name = text;
        registerResource(material.get(), text.c_str());
        rebuild();
        selectMaterialByName(text.c_str());
        // Posted last, when cache, lists and selection already carry the new name; oldName lets
        // receivers find what they stored under the former one.
        SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(material.get());
        event->nameChanged = true;
        event->oldName = oldName;
        postEvent(std::move(event));
      }
    } else if (MaterialGroup* group = selectedBlockGroup()) {
      // 3.
      setPendingActionNameIfNone("Rename Material Group");
      group->name = text;
      requestLayout();
    }
  }
}

}  // namespace orvo
