/*
 * Builds, lays out and draws one layer's row and answers its clicks. The constructor ties the
 * child controls to the layer; relayout() then fixes the row's place in the tree as depthLeft,
 * from which setQuad() places the thumbnails again when the width changes. Clicks change flags of
 * the layer, name the undo step and go through select(), which pairs press and release by
 * pressSelected. Drawing takes two passes, drawSelf() for background and tree lines and
 * drawOverlay() for frames, the group bracket and drag marks, and it reads neighbours through
 * rowAbove, rowBelow and chinRow. Drag and drop calls are handed on to the functions of
 * rowdragdrop.h.
 */
#include "layerui/rowitem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/actionnames.h"
#include "core/datafolder.h"
#include "cpr/mat.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/discloseable.h"
#include "gui/guidraw.h"
#include "gui/previewbutton.h"
#include "gui/textdraw.h"
#include "gui/theme.h"
#include "layers/bufferpool.h"
#include "effects/effectfill.h"
#include "layers/effect.h"
#include "layers/layerpreview.h"
#include "layers/layerproject.h"
#include "layerui/chin.h"
#include "layerui/grouppreviewbutton.h"
#include "layerui/rowvisbox.h"
#include "layers/storedchannelcolor.h"
#include "gui/guiclock.h"
#include "layerui/layerrowmenu.h"
#include "layerui/rowdragdrop.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

// The contents number of the scene holding the project (0 without one): another scene opened
// meanwhile may hold a project of the same owner uid with layers of the same uids.
uint64_t sceneContentsOf(const LayerProject* p_project) {
  const Scene* scene = p_project && p_project->owner ? p_project->owner->getScene() : nullptr;
  return scene ? scene->contents : 0;
}

// A control image when the data folder has it, else null (callers draw a plain shape instead).
SmartReference<TextureResource> optionalImage(const char* p_name) {
  // With an error code passed in, a failing file system query counts as a missing image instead of
  // throwing.
  std::error_code error;
  if (!std::filesystem::exists(dataFilePath((std::string("data/gui/control/") + p_name).c_str()), error)) return nullptr;
  return loadControlImageClamped(p_name);
}

struct RowImages {
  SmartReference<TextureResource> adjustment, maskDisabled, clipArrow, selectedActive, selectedInactive, unselected;
  SmartReference<TextureResource> visibility, hidden;
  SmartReference<TextureResource> expand[6];
};

// Loaded once for every row.
const RowImages& rowImages() {
  static RowImages images = [] {
    RowImages i;
    i.adjustment = optionalImage("layeradjustment.tga");
    i.maskDisabled = optionalImage("layermaskdisabled.tga");
    i.clipArrow = optionalImage("layerwindowcliparrow.tga");
    i.selectedActive = optionalImage("layerstackselectedactive.tga");
    i.selectedInactive = optionalImage("layerstackselectedinactive.tga");
    i.unselected = optionalImage("layerstackunselected.tga");
    i.visibility = optionalImage("outlinevisibility.tga");
    i.hidden = optionalImage("outlinevisibilityhidden.tga");
    // Idle off and on, hovered off and on, pressed off and on; the plain pair where the
    // hovered and pressed looks are missing.
    const char* const names[6] = {"materialgroupexpandleft.tga",      "materialgroupcollapseup.tga",
                                  "materialgroupexpandlefthover.tga", "materialgroupcollapseuphover.tga",
                                  "materialgroupexpandleftpressed.tga", "materialgroupcollapseuppressed.tga"};
    SmartReference<TextureResource> plain[2] = {optionalImage("materialgroupexpand.tga"),
                                                optionalImage("materialgroupcollapse.tga")};
    for (int k = 0; k < 6; ++k) {
      i.expand[k] = optionalImage(names[k]);
      // Even slots are the off looks and odd ones the on looks, so k & 1 picks the matching plain
      // image: a missing slot 3, hovered and on, takes plain[1]. The slot stays null when that
      // image is missing too.
      if (!i.expand[k]) i.expand[k] = plain[k & 1];
    }
    return i;
  }();
  return images;
}

// Decodes one sRGB byte to a linear value from 0 to 1. For 0x40, 64 / 255 is 0.251, above the
// straight part of the curve, and gives about 0.051.
float srgbToLinear(int p_byte) {
  const float c = float(p_byte) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// A null parent gives false, so callers may pass layer->parent unchecked and dereference it after
// a true result.
bool isMaskOf(const Layer* p_layer, const Layer* p_parent) {
  return p_parent && std::any_of(p_parent->masks.begin(), p_parent->masks.end(),
                                 [&](const SmartReference<Layer>& p_mask) { return p_mask.get() == p_layer; });
}

// The list a layer's expand toggle opens: the mask stack for a group or while the mask stack is
// the editing target, else the content children.
const std::vector<SmartReference<Layer>>& expandedList(const Layer& p_layer) {
  return p_layer.isGroup() || p_layer.maskMode ? p_layer.masks : p_layer.children;
}

// Names the step by the new state (as the expand toggle does) for an expand flag just changed.
void nameExpandStep(const Layer& p_layer) {
  const bool open = p_layer.masksExpanded;
  if (p_layer.isGroup())
    setPendingActionNameIfNone(open ? "Expand Group Mask" : "Collapse Group Mask");
  else
    setPendingActionNameIfNone(open ? "Expand Layer" : "Collapse Layer");
}

// For double clicks on the thumbnails. The expand box is bound to the same flag and only needs
// nameExpandStep().
void toggleExpanded(Layer& r_layer) {
  r_layer.masksExpanded = !r_layer.masksExpanded;
  nameExpandStep(r_layer);
}

// Ends its own batch with a flush, unlike fillRect(), which leaves its quad queued so that several
// fills can share one flush by the caller.
void drawImage(TextureResource* p_image, const GUIQuad& p_rect) {
  if (!p_image) return;
  GUIQuad q;
  q.setRect(p_rect.left(), p_rect.bottom(), p_rect.right(), p_rect.top());
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

void fillRect(float p_x0, float p_y0, float p_x1, float p_y1, float p_r, float p_g, float p_b, float p_a) {
  GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  q.setColour(p_r, p_g, p_b, p_a);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(q);
}

constexpr float kEdge[4] = {0.02f, 0.02f, 0.02f, 1.0f};
constexpr float kTree[4] = {0.7f, 0.7f, 0.7f, 1.0f};

}  // namespace

// Tags above 7 fall back to the colours of tag 0. The second index is 0 for groups and 1 for other
// layers, and red sits in the high byte: tag 1 on a plain layer gives 0x524545, hence 0x52, 0x45,
// 0x45 before decoding.
void RowItem::tagColor(uint8_t p_tag, bool p_group, float r_rgb[3]) {
  static const int kColors[8][2] = {{0x4D4D4D, 0x404040}, {0x5E5050, 0x524545}, {0x5E564E, 0x524B45},
                                    {0x5e5c50, 0x525045}, {0x505e50, 0x455245}, {0x505e5d, 0x455251},
                                    {0x50505e, 0x454552}, {0x5c505e, 0x4f4552}};
  const int hex = kColors[p_tag > 7 ? 0 : p_tag][p_group ? 0 : 1];
  r_rgb[0] = srgbToLinear(hex >> 16 & 0xff);
  r_rgb[1] = srgbToLinear(hex >> 8 & 0xff);
  r_rgb[2] = srgbToLinear(hex & 0xff);
}

RowItem::RowItem(Layer* p_layer) : layer(p_layer), heldLayer(p_layer) {
  const RowImages& images = rowImages();

  visibilityBox = SmartReference<RowVisBox>(new RowVisBox());
  for (int k = 0; k < 6; ++k) visibilityBox->skins[k] = (k & 1) ? images.visibility : images.hidden;
  visibilityBox->setTooltip("layerwindow_layer_visibility", false);
  // The box works on the layer's own flag through this address, so the layer has to live as long
  // as the binding.
  if (layer) visibilityBox->bindBool(&layer->visible);
  visibilityBox->clickCallback = [](Control* p_box) {
    const bool now = static_cast<CheckBox*>(p_box)->isChecked();
    // paintedValue is static: one value shared by the visibility boxes of all rows.
    RowVisBox::paintedValue = now;
    setPendingActionNameIfNone(now ? "Show Layer" : "Hide Layer");
  };
  visibilityBox->setQuad(GUIQuad::rect(5, 2.5f, 21, 26.5f));
  addChild(SmartReference<Control>(visibilityBox.get()));

  const GUIQuad thumbnail = GUIQuad::rect(26, 4, 50, 28);
  makeThumbnailButton(layer && layer->isGroup(), &thumbnail);

  maskButton = SmartReference<PreviewButton>(new PreviewButton());
  // The mask thumbnail asks for channel 0, the Mask channel, whichever channel is active.
  maskButton->previewSource.set([this]() { return renderPreview(0); });
  maskButton->onClick = [this](Button*) { select(false); };
  // The press has already selected the row; the completed click moves editing to the mask. A click
  // on a mask already being edited names no step.
  maskButton->clickCallback = [this](Button*) {
    if (layer && !layer->maskMode) {
      setPendingActionNameIfNone("Edit Layer Mask");
      layer->maskMode = true;
    }
    select(true);
  };
  maskButton->onDoubleClick = [this](Button*) {
    if (layer) toggleExpanded(*layer);
    if (onListChanged) onListChanged();
  };
  maskButton->onShiftClick = [this](Button*) {
    if (!layer) return;
    // The label is chosen before the flag flips and so names the state that follows: a mask
    // disabled now yields "Layer Mask Enabled".
    setPendingActionNameIfNone(layer->maskDisabled ? "Layer Mask Enabled" : "Layer Mask Disabled");
    layer->setMaskDisabled(!layer->maskDisabled);
    refreshIcons();
  };
  maskButton->setQuad(GUIQuad::rect(54, 4, 78, 28));
  addChild(SmartReference<Control>(maskButton.get()));

  // nameText does not exist yet at this point, which is why refreshIcons() tests it for null.
  refreshIcons();

  nameText = SmartReference<DoubleClickText>(new DoubleClickText());
  if (layer) {
    // The getter holds its own reference, so the text can still be read after the layer has left
    // the tree. The setter below keeps only numbers and looks the layer up again.
    SmartReference<Layer> shown(layer);
    const LayerProject* project = layer->getProject();
    const uint64_t uid = layer->uid, ownerId = project ? project->ownerObjectId : 0;
    layerUid = uid;
    // this-> is needed because the local of the same name hides the member.
    this->ownerId = ownerId;
    const uint64_t contents = sceneContents = sceneContentsOf(project);
    // The lambda shares the finder object instead of reaching through the row, so a function put
    // into that object later is seen too. The function may be empty, but the pointer itself is
    // dereferenced and must not be null.
    std::shared_ptr<ProjectFinder> finder = projectFinder;
    // Committing the edit renames the layer and names the step. An undo while the box is open
    // reads the stack back as new layers, so the layer is found again by its uid in its owner's
    // project as it is now; a layer gone meanwhile, or one of another scene opened meanwhile,
    // takes no name.
    nameText->trackStringLambda([shown]() { return shown->name; },
                                [uid, ownerId, contents, finder](const std::string& p_name) {
                                  LayerProject* now = currentProject();
                                  if ((!now || now->ownerObjectId != ownerId) && *finder) now = (*finder)(ownerId);
                                  if (!now || now->ownerObjectId != ownerId || !now->root) return;
                                  if (sceneContentsOf(now) != contents) return;
                                  Layer* target = now->root->findByUID(uid);
                                  // Committing the name the layer already has makes no undo step.
                                  if (!target || target->name.compare(p_name) == 0) return;
                                  setPendingActionNameIfNone("Rename Layer");
                                  target->name = p_name;
                                });
  }
  // A name must show: an empty one or one of only spaces is refused and the old name comes back.
  nameText->acceptsText = [](const std::string& p_name) {
    return p_name.find_first_not_of(" \t\r\n\v\f") != std::string::npos;
  };
  nameText->setUndoLabel("Rename Layer");
  nameText->firstClickCallback = [this]() { select(false); };
  nameText->releaseCallback = [this]() { select(true); };
  nameText->contextMenuProvider.set([this]() -> ContextMenu* {
    return contextMenuHook ? contextMenuHook(this, 0.0f, 0.0f, Input()) : nullptr;
  });
  nameText->setQuad(GUIQuad::rect(82, 4, 218, 30));
  addChild(SmartReference<Control>(nameText.get()));

  expandBox = SmartReference<CheckBox>(new CheckBox());
  for (int k = 0; k < 6; ++k) expandBox->skins[k] = images.expand[k];
  expandBox->setTooltip("layerwindow_expand_layer", false);
  if (layer) expandBox->bindBool(&layer->masksExpanded);
  expandBox->clickCallback = [this](Control*) {
    if (!layer) return;
    nameExpandStep(*layer);
    if (onListChanged) onListChanged();
  };
  expandBox->setQuad(GUIQuad::rect(266, 4.5f, 279, 24.5f));
  addChild(SmartReference<Control>(expandBox.get()));

  // Written straight into the field, so the children keep the places given above until relayout()
  // or setQuad() moves them.
  quad.setRect(0, 0, kWidth, kHeight);
}

RowItem::~RowItem() {
  // The text control is reference counted and can outlive the row, while its menu provider
  // captures this.
  if (nameText) nameText->contextMenuProvider.reset();
  for (SmartReference<Chin>& chin : chins)
    if (chin) chin->groupRow = nullptr;
}

// Makes the kind of button a group or a plain layer needs. The constructor calls it with a place;
// refreshIcons() calls it without one when the layer's kind has changed, and the new button then
// takes over the old one's quad and child position.
void RowItem::makeThumbnailButton(bool p_group, const GUIQuad* p_place) {
  // Keeps the old button alive while the child list is rebuilt, until its popup has been closed at
  // the end.
  SmartReference<PreviewButton> old = thumbnailButton;
  SmartReference<PreviewButton> button;
  if (p_group) {
    SmartReference<GroupPreviewButton> folder(new GroupPreviewButton());
    folder->setOpen(layer && layer->groupExpanded);
    button = SmartReference<PreviewButton>(folder.get());
  } else {
    button = SmartReference<PreviewButton>(new PreviewButton());
  }
  // The active channel is read when a preview is asked for, not when the button is made, so the
  // picture follows a change of channel.
  button->previewSource.set([this]() {
    LayerProject* project = currentProject();
    return renderPreview(project ? project->activeChannel : 2);
  });
  button->onClick = [this](Button*) {
    // Set before the press is reported, so select() swallows the next release even when the row
    // was selected beforehand. Without it that release would reach onSelect as a second selection
    // event.
    pressSelected = true;
    select(false);
  };
  button->clickCallback = [this](Button*) {
    if (layer) {
      // A click on a group's thumbnail opens or closes it, with the label chosen before the flip.
      // Either kind of layer leaves mask mode here, but only a plain layer gets a step named for
      // that.
      if (layer->isGroup()) {
        setPendingActionNameIfNone(layer->groupExpanded ? "Close Group" : "Open Group");
        layer->groupExpanded = !layer->groupExpanded;
      } else if (layer->maskMode) {
        setPendingActionNameIfNone("Edit Layer Content");
      }
      layer->maskMode = false;
    }
    select(true);
    pressSelected = false;
  };
  button->onDoubleClick = [this](Button*) {
    // A group's single clicks already toggle groupExpanded, so a double click leaves its
    // masksExpanded alone. The list is told to refresh in both cases.
    if (layer && !layer->isGroup()) toggleExpanded(*layer);
    if (onListChanged) onListChanged();
  };
  button->onRightPress = [this](Button*) {
    if (isFillLayer()) openFillColorPicker();
  };
  button->setQuad(p_place ? *p_place : old ? old->getQuad() : GUIQuad::rect(26, 4, 50, 28));
  if (old) {
    const auto& list = getChildren();
    // The new button takes the old one's place in the child list (drawing order).
    size_t at = 0;
    while (at < list.size() && list[at].get() != old.get()) ++at;
    // list refers to the live child list, which removeAllChildren() empties, so the references are
    // copied first; the copies also keep the controls alive in between.
    std::vector<SmartReference<Control>> kept(list.begin(), list.end());
    removeAllChildren();
    // With the constructor's order of visibility box, thumbnail, mask, name and expand box, at is
    // 1 and only the second entry is replaced.
    for (size_t i = 0; i < kept.size(); ++i) addChild(SmartReference<Control>(i == at ? button.get() : kept[i].get()));
    // Reached with at at the end only when the old button was not among the children; the new one
    // is then appended.
    if (at == kept.size()) addChild(SmartReference<Control>(button.get()));
    old->closePopup();
  } else {
    addChild(SmartReference<Control>(button.get()));
  }
  thumbnailButton = button;
  thumbnailIsGroup = p_group;
}

float RowItem::thumbnailLeft() const { return thumbnailButton ? thumbnailButton->getQuad().left() : 26.0f; }

// Computes where the thumbnail wants to stand from the depth, then places the thumbnails and the
// name. The layer's parent links must be up to date, because the ancestors are walked here.
void RowItem::relayout(int p_depth) {
  depth = p_depth;
  if (!layer) return;
  const GUIQuad& vis = visibilityBox->getQuad();
  // With the visibility box from 5 to 21 this is 16 + 10 + 1 = 27 at depth 0.
  // rowContentThumbnail() has the same 27 written in for rows not laid out, so the two must change
  // together.
  float x0 = vis.width() + 2.0f * vis.left() + 28.0f * float(p_depth) + 1.0f;
  bool throughMasks = isMaskOf(layer, layer->parent);
  // Each enclosing group entered through its content list gives back 14 units, the root excepted.
  // A layer directly inside a top-level group starts at 27 + 28 - 14 = 41.
  for (const Layer* a = layer->parent; a && a->parent; a = a->parent) {
    if (!throughMasks && a->isGroup()) x0 -= 14.0f;
    throughMasks = isMaskOf(a, a->parent);
  }
  // Must be set before placeThumbnails(), which starts from it; laidOut lets later setQuad() calls
  // do the same.
  depthLeft = x0;
  laidOut = true;
  maskButton->setHidden(!layer->maskBaseEffect);
  const float g = placeThumbnails(quad.width());
  refreshIcons();
  // The name keeps its right edge up to 242 and never ends left of its start, so a deep row gets
  // an empty name box, not an inverted one.
  const float nameRight = std::max(g + 1, std::min(242.0f, nameText->getQuad().right()));
  nameText->setQuad(GUIQuad::rect(g + 1, 3, std::max(g + 1, nameRight), 29));
  thumbnailButton->setHidden(false);
  // With nothing in the list it would open, the expand box is hidden.
  expandBox->setHidden(expandedList(*layer).empty());
}

// Sets the thumbnails for a row of this width and returns their right edge, where the name begins
// one unit on. A deep row is pulled left to keep kMinNameWidth for the name, but not past
// kTopLeft, and no row is moved right of depthLeft. At width 200 without a mask, fit is 200 - 28 -
// 1 - 24 = 147 less kMinNameWidth.
float RowItem::placeThumbnails(float p_width) {
  const bool mask = layer && layer->maskBaseEffect;
  const float shown = mask ? 52.0f : 24.0f;
  // The expand box and its gap take the last 28 units.
  const float fit = p_width - 28.0f - kMinNameWidth - 1.0f - shown;
  const float x0 = std::max(std::min(depthLeft, kTopLeft), std::min(depthLeft, fit));
  thumbnailButton->setQuad(GUIQuad::rect(x0, 3, x0 + 24, 27));
  if (mask) maskButton->setQuad(GUIQuad::rect(x0 + 28, 3, x0 + 52, 27));
  return x0 + shown;
}

// Works from the new width, since the quad field still holds the old one until the base call at
// the end. Before the first relayout() depthLeft is not set, so the name keeps its left edge: 82 -
// 1 gives g = 81, and g + 1 is 82 again.
void RowItem::setQuad(const GUIQuad& p_quad) {
  const float w = p_quad.width();
  expandBox->setQuad(GUIQuad::rect(w - 20, 4.5f, w - 7, 24.5f));
  const float g = laidOut ? placeThumbnails(w) : nameText->getQuad().left() - 1;
  const GUIQuad& name = nameText->getQuad();
  nameText->setQuad(GUIQuad::rect(g + 1, name.bottom(), std::max(g + 1, w - 28), name.top()));
  Control::setQuad(p_quad);
}

void RowItem::refreshIcons() {
  if (!layer) {
    if (thumbnailButton) thumbnailButton->setIcon(nullptr);
    if (maskButton) maskButton->setIcon(nullptr);
    return;
  }
  const RowImages& images = rowImages();
  if (nameText) nameText->setEnabled(!(isMaskOf(layer, layer->parent) && layer->parent->maskDisabled));
  // The layer's kind can change while the row lives. The button is swapped before the cast below,
  // which relies on its class to tell a group from a plain layer.
  if (layer->isGroup() != thumbnailIsGroup) makeThumbnailButton(layer->isGroup(), nullptr);
  if (auto* folder = dynamic_cast<GroupPreviewButton*>(thumbnailButton.get())) {
    folder->setOpen(layer->groupExpanded);
  } else if (layer->isAdjustment()) {
    thumbnailButton->setIcon(images.adjustment);
  } else {
    thumbnailButton->setIcon(layer->contentThumbnail ? layer->contentThumbnail->texture : nullptr);
  }
  // A disabled mask without the special image falls through to its thumbnail; with neither, the
  // icon stays as it was.
  if (layer->maskDisabled && images.maskDisabled)
    maskButton->setIcon(images.maskDisabled);
  else if (layer->maskThumbnail)
    maskButton->setIcon(layer->maskThumbnail->texture);
}

bool RowItem::isSelected() const { return selected && layer && selected(layer); }

namespace {

// The fill effect of a fill layer; null for any other layer.
EffectFill* fillOf(Layer* p_layer) {
  if (!p_layer || p_layer->contentTypeTag() != effectTag("FILL")) return nullptr;
  // The cast gives null as well when there is no content effect or it is of another class, so
  // callers have one test to make.
  return dynamic_cast<EffectFill*>(p_layer->contentEffect.get());
}

}  // namespace

ColorPicker* RowItem::fillColorPicker() {
  // Made on first use and kept for the run (never destroyed at exit, after the GUI is gone).
  static ColorPicker* picker = [] {
    static float color[3] = {1, 1, 1};
    auto* made = new ColorPicker();
    // This reference is never released, so references that come and go elsewhere cannot delete the
    // picker. The bound colour array is static for the same reason: it has to last as long as the
    // picker.
    made->addReference();
    made->bindColor(color);
    return made;
  }();
  return picker;
}

void RowItem::openFillColorPicker() {
  LayerProject* project = currentProject();
  EffectFill* fill = fillOf(layer);
  if (!project || !fill) return;
  // The active channel is clamped because it indexes channelBuffers and the fill's channels.
  const int c = std::max(0, std::min(kLayerChannels - 1, project->activeChannel));
  ColorPicker* picker = fillColorPicker();
  const bool inMasks = layer->isInMaskStack();
  const SmartReference<BufferPool::Buffer>& buffer = project->channelBuffers[c];
  // A channel without a buffer is taken to have four components, so the picker opens in colour.
  // Fewer than three components, or a place in a mask stack, make it grayscale.
  const int components = buffer ? buffer->description.format.channelCount : 4;
  picker->setGrayscale(components < 3 || inMasks);
  // The picker works in linear values; the fill keeps a colour channel's colour encoded.
  const int target = inMasks ? 0 : c;
  // Has to follow setGrayscale(), since the link is built from the picker's mode as it is now.
  StoredChannelColor link(target, picker->isGrayscale());
  float current[4];
  fill->surface.channels[target].getColor(current);
  link.open(current);
  float shown[3];
  link.toField(current, shown);
  ColorRGBA start;
  start.r = shown[0], start.g = shown[1], start.b = shown[2];
  // The picker is shared by all rows. The callback of its last opening is removed before the start
  // colour is set, so that setting it cannot write into the earlier layer.
  picker->changeCallback = nullptr;
  picker->setColor(start, false);
  // The picker outlives layers and rows, so the callback keeps the uid and looks the layer up on
  // each change. If it is gone or no longer a fill, the change is dropped.
  const uint64_t uid = layer->uid;
  picker->changeCallback = [uid, target, link](Control* p_picker) {
    LayerProject* current = currentProject();
    Layer* layer = current && current->root ? current->root->findByUID(uid) : nullptr;
    EffectFill* fill = fillOf(layer);
    if (!fill) return;
    setPendingActionNameIfNone("Change Fill Layer Color");
    const ColorRGBA rgba = static_cast<ColorPicker*>(p_picker)->getColor();
    const float picked[3] = {rgba.r, rgba.g, rgba.b};
    float stored[3];
    link.toStored(picked, stored);
    fill->setColor(target, stored[0], stored[1], stored[2]);
    fill->markProjectDirty();
  };
  picker->openPicker();
}

bool RowItem::isFillLayer() const { return layer && layer->contentTypeTag() == effectTag("FILL"); }

SmartReference<TextureResource> RowItem::renderPreview(int p_channel) {
  if (!layer || !currentProject()) return nullptr;
  // Masks and whatever sits inside a mask stack show the Mask channel.
  const bool maskChannel = isMaskOf(layer, layer->parent) || (layer->parent && layer->parent->isInMaskStack());
  const int channel = maskChannel ? 0 : p_channel;
  if (SmartReference<TextureResource> rendered = renderLayerPreview(layer, channel, false, LayerPreviewRegion()))
    return rendered;
  // No render (no device or channel): the row's thumbnail.
  const SmartReference<BufferPool::Buffer>& thumb = channel == 0 && layer->maskThumbnail ? layer->maskThumbnail
                                                                                        : layer->contentThumbnail;
  return thumb ? thumb->texture : nullptr;
}

// Adds 5 units for each group around the layer that was entered through its content list, not
// counting the root. A layer inside two nested groups gets 10; a mask of the inner group gets 5,
// for the outer one alone.
float RowItem::indent() const {
  float units = 0;
  for (const Layer* at = layer; at && at->parent; at = at->parent) {
    const Layer* parent = at->parent;
    if (parent->isGroup() && parent->parent && !isMaskOf(at, parent)) units += 5;
  }
  return units;
}

// Takes the indent off the list's width but does not go below kMinWidth, unless the list itself is
// narrower; then the row gets the full list width.
float RowItem::widthIn(float p_listWidth) const {
  return std::max(std::min(p_listWidth, kMinWidth), p_listWidth - indent());
}

void RowItem::animateSelf() {
  if (!layer) return;
  const bool highlit = isHovered(true) || isSelected();
  const ThemeColor& c = highlit ? themeColorWhite() : themeColorGrayCB();
  nameText->getTextStyle().setColor(c.r, c.g, c.b, 1.0f);
  visibilityBox->setUncheckedColor(c.r, c.g, c.b, 1.0f);
  // The walk starts at the parent, so the layer's own flag does not count. One hidden ancestor at
  // any height is enough to halve the checked colour.
  bool ancestorHidden = false;
  for (const Layer* a = layer->parent; a; a = a->parent) ancestorHidden |= !a->visible;
  const float k = ancestorHidden ? 0.5f : 1.0f;
  visibilityBox->setCheckedColor(k * c.r, k * c.g, k * c.b, 0.0f);
  rowAnimateSpring(*this, guiCurrentTime());
}

void RowItem::drawSelf() {
  if (!layer || !layer->parent || !GUIDraw::isQuadVisible(quad)) return;
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  const float w = quad.width(), h = quad.height();
  // The background begins 3 units left of the thumbnail, leaving the strip with the visibility box
  // unfilled.
  const float d = thumbnailLeft() - 3.0f;
  float rgb[3];
  tagColor(layer->colorTag, layer->isGroup(), rgb);
  fillRect(d, 0, w, h, rgb[0], rgb[1], rgb[2], 1.0f);
  const bool sel = isSelected();
  // White at that alpha, premultiplied as the GUI blends.
  const float lift = sel ? 0.08f : 0.045f;
  // One overlay serves both states, and selection wins over hover: a row that is both is lifted by
  // 0.08, not by the sum.
  if (sel || isHovered(true)) fillRect(d, 0, w, h, lift, lift, lift, lift);
  GUIDraw::flush();
  GUIDraw::addLine(0, 0.5f, w, 0.5f, 1, kEdge[0], kEdge[1], kEdge[2], kEdge[3]);
  GUIDraw::addLine(w - 0.5f, 0, w - 0.5f, h, 1, kEdge[0], kEdge[1], kEdge[2], kEdge[3]);
  // Only rows directly under the root get a line along their left edge.
  if (!layer->parent->parent) GUIDraw::addLine(d + 0.5f, 0, d + 0.5f, h, 1, kEdge[0], kEdge[1], kEdge[2], kEdge[3]);
  GUIDraw::flush();
  drawTreeLines();
  cpr::Mat::pop();
}

namespace {

// A content child or mask of a content layer, or a mask of a group, below the root's level:
// the layers drawn with tree lines.
bool hangsFromTree(const Layer& p_layer) {
  const Layer* parent = p_layer.parent;
  if (!parent || !parent->parent) return false;
  return !parent->isGroup() || isMaskOf(&p_layer, parent);
}

}  // namespace

void RowItem::drawTreeLines() {
  const float x = thumbnailLeft();
  const float H = kHeight;
  if (hangsFromTree(*layer)) {
    const Layer* parent = layer->parent;
    const bool parentBelow = rowBelow && rowBelow->layer == parent;
    const auto& siblings = isMaskOf(layer, parent) ? parent->masks : parent->children;
    const bool last = !siblings.empty() && siblings.back().get() == layer;
    // y runs upward and the parent's row lies below its sub-stack, so the last sibling is the
    // top-most one. Its upright stops at 16, beside the branch at 15, while others go on to 29 to
    // meet the row above. Next to the parent's row it starts at 6, above the arrow.
    GUIDraw::addLine(x - 16, parentBelow ? 6.0f : 0.0f, x - 16, last ? 16.0f : 29.0f, 1, kTree[0], kTree[1], kTree[2],
                     kTree[3]);
    const bool openGroup = layer->isGroup() && layer->groupExpanded && !layer->children.empty();
    GUIDraw::addLine(x - 16, 15, openGroup ? x - 2 : x, 15, 1, kTree[0], kTree[1], kTree[2], kTree[3]);
    GUIDraw::flush();
    if (parentBelow) {
      if (TextureResource* arrow = rowImages().clipArrow.get()) {
        const float iw = float(arrow->desc().width), ih = float(arrow->desc().height);
        // The centre is set so that the image's lower edge lies at -3, just inside the parent's
        // row: an image 10 high has its centre at 2 and spans -3 to 7.
        const float cx = x - 17.5f, cy = ih * 0.5f - 3.0f;
        drawImage(arrow, GUIQuad::rect(cx - iw * 0.5f, cy - ih * 0.5f, cx + iw * 0.5f, cy + ih * 0.5f));
      } else {
        GUIDraw::addLine(x - 19.5f, 3, x - 15.5f, 3, 1, kTree[0], kTree[1], kTree[2], kTree[3]);
        GUIDraw::flush();
      }
    }
  }
  // Lines of enclosing sub-stacks run on through this row and its chins.
  const float bottom = -Chin::kHeight * float(chins.size());
  for (RowItem* above = rowAbove; above; above = above->rowAbove) {
    // Rows as deep as this one or deeper own no line passing through it, and rows at depth 0 have
    // none. The walk ends at the first row of depth 1, the shallowest with a line: a row at depth
    // 3 below rows of depth 3, 2 and 1 takes its lines from the last two.
    if (above->depth >= depth || above->depth == 0) continue;
    if (above->layer && hangsFromTree(*above->layer)) {
      const float ax = above->thumbnailLeft() - 16.0f;
      GUIDraw::addLine(ax, 29, ax, bottom, 1, kTree[0], kTree[1], kTree[2], kTree[3]);
    }
    if (above->depth == 1) break;
  }
  GUIDraw::flush();
  (void)H;
}

void RowItem::drawOverlay() {
  // The top-most row still has to draw the marks when it is itself scrolled out of view, hence the
  // call before this early return.
  if (!layer || !layer->parent || !GUIDraw::isQuadVisible(quad)) {
    // The top-most row draws the drag-hover marks of every row.
    if (!rowAbove) rowDrawDropHover(*this);
    return;
  }
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  const RowImages& images = rowImages();
  const bool sel = isSelected();
  const bool content = !layer->isGroup();
  // The frame goes round the thumbnail being edited. A group has no content to edit, so it is
  // framed only in mask mode.
  if (content || layer->maskMode) {
    PreviewButton* target = layer->maskMode ? maskButton.get() : thumbnailButton.get();
    // Without a windowFocused callback the window counts as not focused. The inactive image is
    // drawn for unselected rows too, whereas the plain outline that replaces a missing image
    // appears only on selected ones.
    const bool active = sel && windowFocused && windowFocused();
    TextureResource* frame = (active ? images.selectedActive : images.selectedInactive).get();
    if (frame)
      drawImage(frame, target->getQuad());
    else if (sel)
      GUIDraw::addRectOutline(target->getQuad(), 1.0f, 1, 1, 1, active ? 1.0f : 0.5f);
  }
  // The thumbnail not being edited gets the quiet frame. A group in mask mode has none, and a
  // hidden mask button is left out.
  PreviewButton* other = nullptr;
  if (content)
    other = layer->maskMode ? thumbnailButton.get() : maskButton.get();
  else if (!layer->maskMode)
    other = maskButton.get();
  if (other && !other->isHidden()) {
    if (images.unselected)
      drawImage(images.unselected.get(), other->getQuad());
    else
      GUIDraw::addRectOutline(other->getQuad(), 1.0f, kEdge[0], kEdge[1], kEdge[2], kEdge[3]);
  }
  GUIDraw::flush();
  drawGroupBracket();
  cpr::Mat::pop();
  // Called after pop(), as in the early return, so both calls run in the parent's space, which the
  // marks of other rows need.
  if (!rowAbove) rowDrawDropHover(*this);
}

void RowItem::drawGroupBracket() {
  if (!chinRow) return;
  // From the group's row down to the bottom of its chin, in this row's space.
  float bottom = 0;
  // Adds up the heights of the rows below as far as chinRow, then its chins up to this group's
  // own; chins of nested groups come earlier in the list and count too. Two rows of 30 and two
  // chins of 6, the second being this group's, give -72.
  for (RowItem* r = rowBelow; r; r = r->rowBelow) {
    bottom -= r->getQuad().height();
    if (r == chinRow) {
      for (const SmartReference<Chin>& chin : r->chins) {
        bottom -= chin->getQuad().height();
        if (chin->groupRow == this) break;
      }
      break;
    }
  }
  const float x = thumbnailLeft() - 3.0f, w = quad.width();
  float rgb[3];
  tagColor(layer->colorTag, true, rgb);
  const bool sel = isSelected();
  const float lift = sel ? 0.08f : isHovered(true) ? 0.045f : 0.0f;
  // Mixes white into the colour, with the same result as the overlay in drawSelf(): 0.05 lifted by
  // 0.08 becomes 0.126. Done beforehand, it does not brighten the corner where the two bars
  // overlap twice.
  for (float& c : rgb) c = c + lift * (1.0f - c);
  const float bar = 4.0f;
  fillRect(x, bottom, x + bar, 0, rgb[0], rgb[1], rgb[2], 1);           // the side bar
  fillRect(x, bottom, w, bottom + bar, rgb[0], rgb[1], rgb[2], 1);       // the closing bar
  GUIDraw::flush();
  GUIDraw::addRectOutline(GUIQuad::rect(x, bottom, w, 0), 1.0f, kEdge[0], kEdge[1], kEdge[2], kEdge[3]);
  GUIDraw::flush();
}

// Reports a press (false) or a release (true) to onSelect. A press that newly selects the row also
// uses up its release. On a row already selected, a press from outside the thumbnail leaves the
// flag clear, so the release is reported as well.
void RowItem::select(bool p_release) {
  RowVisBox::painting = false;
  const bool wasSelected = isSelected();
  if (pressSelected && p_release) {
    pressSelected = false;
    return;
  }
  // The callback may rebuild the list and drop the last reference to this row, which is still read
  // afterwards. The row must therefore be held by references, not live on the stack.
  SmartReference<Control> keep(this);
  if (onSelect) onSelect(this, p_release, Input());
  if (!p_release && !wasSelected && isSelected()) pressSelected = true;
}

void RowItem::onMouseDown(MouseButton p_button, float, float, const Input&) {
  if (p_button == LEFT && !RowVisBox::painting) select(false);
}

void RowItem::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (p_button != LEFT) return;
  // select() may lead to the row being dropped, and thumbnailButton is used after it.
  SmartReference<Control> keep(this);
  if (!RowVisBox::painting) select(true);
  // Ends a stroke over the visibility boxes when select(), which also clears the flag, was
  // skipped. The test above has to come first.
  RowVisBox::painting = false;
  // A press that began on the thumbnail completes there wherever the pointer was released.
  if (thumbnailButton) thumbnailButton->onMouseUp(p_button, p_x, p_y, p_input);
}

ContextMenu* RowItem::getContextMenu(float p_x, float p_y, const Input& p_input) {
  return contextMenuHook ? contextMenuHook(this, p_x, p_y, p_input) : layerRowContextMenu(*this, p_x, p_y, p_input);
}

bool RowItem::isDragSource(float p_x, float p_y) { return rowCanStartDrag(*this, p_x, p_y); }
SmartReference<DragPayload> RowItem::createDragPayload(float, float) { return rowMakeDragPayload(*this); }
bool RowItem::acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) { return rowDragOver(*this, p_x, p_y, p_payload); }
// True means that the point lay on the row, not that the drop was taken; r_accepted is not asked
// for here.
bool RowItem::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) { return rowDrop(*this, p_x, p_y, p_payload); }

}  // namespace orvo
