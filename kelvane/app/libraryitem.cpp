/*
 * Turns one library entry into a clickable, draggable grid tile whose look follows the entry's
 * node. computeSize() fits the tile to the window's width and places the marker and label; layout
 * and drawing then use that result. pollThumbnail() starts a preview load through
 * requestThumbnail() and collects the texture on a later call. Badge and strip text are read from
 * the node at each draw, so download progress needs no notification. Selection and double-click
 * memory live in the owning window, not in the tile.
 */
#include "app/libraryitem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "app/dragimage.h"
#include "app/filterdisplay.h"
#include "app/libraryassetkinds.h"
#include "app/libraryitemlabel.h"
#include "app/libraryitemwindow.h"
#include "app/libraryload.h"
#include "app/librarywindow.h"
#include "cpr/mat.h"
#include "core/log.h"
#include "core/path.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/scrollbox.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "library/librarynode.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Indexes m_images and kImageNames alike, so a new entry needs its file name at the same position
// there, and kImageCount must not exceed the 16 slots of m_images.
enum TileImage {
  kHighlight = 0,
  kHighlightEmpty,
  kCloud,
  kUpdate,
  kListDownload,
  kListUpdate,
  kCaption,
  kCaptionHover,
  kCaptionSelected,
  kRow,
  kRowHover,
  kRowSelected,
  kRowSelectedUnfocused,
  kStripBack,
  kStripFill,
  kFolder,
  kImageCount
};

const char* const kImageNames[kImageCount] = {
    "browserhighlight.tga",      "browserhighlightempty.tga",   "browsercloud.tga",
    "browserupdate.tga",         "browserfilterdownload.tga",   "browserfilterupdate.tga",
    "materiallabel.tga",         "materiallabelhover.tga",      "materiallabelselected.tga",
    "materiallabelsmall.tga",    "materiallabelhoversmall.tga", "materiallabelselectedsmall.tga",
    "libraryhighlightemptysmall.tga", "browserprogressbg.tga", "browserprogressbar.tga",
    "browserfolder.tga"};

// Thumbnail edge by size index. Index 0 is the list layout, which computeSize() handles apart.
const float kThumbnailSizes[6] = {0.0f, 64.0f, 96.0f, 128.0f, 160.0f, 192.0f};

}  // namespace

// A size index above 5, or no owner, gives 2. Without an initialised GUIDraw the images stay null
// and drawImage() skips them. Folders get no marker, so m_marker can be null.
LibraryItem::LibraryItem(LibraryEntry* p_entry, LibraryWindow* p_owner) : m_entry(p_entry), m_owner(p_owner) {
  const unsigned long long size = p_owner ? p_owner->appliedThumbnailSize : 2;
  m_sizeIndex = size > 5 ? 2 : int(size);
  if (GUIDraw::isInitialized())
    for (int i = 0; i < kImageCount; ++i) m_images[i] = loadControlImageClamped(kImageNames[i]);
  Library::Node* n = node();
  if (n) setText(n->name.c_str());
  if (n && n->kind != kAssetFolder) {
    SmartReference<FilterDisplay> display(new FilterDisplay(n));
    // The callback holds a bare this, so it must not run once the tile is gone; the destructor
    // closes the marker's popup.
    display->onPick = [this](int p_label) {
      if (colorLabelCallback) colorLabelCallback(p_label);
    };
    m_marker = display.get();
    addChild(SmartReference<Control>(display.get()));
  }
  SmartReference<LibraryItemLabel> name(new LibraryItemLabel(n ? n->name.c_str() : "", m_sizeIndex));
  m_label = name.get();
  addChild(SmartReference<Control>(name.get()));
}

LibraryItem::~LibraryItem() {
  if (m_thumbnailJob) m_thumbnailJob->wait();
  if (m_marker) m_marker->closePopup();
}

// Finds how many columns fit and shares the leftover width among them. The thumbnail layouts also
// depend on the number of displayed items, so a change in that number calls for a new computation.
void LibraryItem::computeSize() {
  float W = 0.0f;
  if (m_owner && m_owner->itemWindow) W = m_owner->itemWindow->getQuad().width();
  if (W <= 0.0f && m_owner) W = m_owner->gridWidth();
  if (m_sizeIndex == 0) {
    // At a width of 700, c is 4 and (700 - 680 - 6) / 4 rounds down to 3, giving rows 171 wide.
    const float c = std::max(1.0f, std::floor(W / 172.0f));
    m_width = std::floor((W - 170.0f * c - 2.0f * (c - 1.0f)) / c) + 168.0f;
    m_height = 18.0f;
  } else {
    const float a = kThumbnailSizes[m_sizeIndex];
    const float w2 = W - 11.0f;
    // For 128 thumbnails at a width of 600, w2 is 589, c is 4 and d is 15: tiles 143 wide and 179
    // high.
    const float c = std::max(1.0f, std::floor(w2 / (a + 2.0f)));
    const float d = std::floor((w2 - c * a - 2.0f * (c - 1.0f)) / c - 2.0f);
    // Growth is capped at 0.33 of the nominal size: a single 128 column at a width of 200 has d at
    // 59 but gains 42.24.
    const float extra = d + a > 1.33f * a ? 0.33f * a : d;
    const size_t shown = m_owner ? m_owner->displayedItems.size() : 1;
    // With fewer items than columns the leftover is not shared out: three 128 tiles where four
    // would fit are 142 wide each.
    m_width = c > float(shown) ? std::floor(1.11f * a) : a + std::max(0.0f, extra);
    m_height = m_width + 36.0f;
  }
  const float w = m_width;
  setQuad(GUIQuad::rect(quad.left(), quad.bottom(), quad.left() + w, quad.bottom() + m_height));
  textStyle.setBoxWidth(w - 4.0f);
  // Children are placed in the tile's own coordinates.
  const float x = 0.0f, y = 0.0f;
  if (m_marker)
    m_marker->setQuad(m_sizeIndex ? GUIQuad::rect(x + w - 18.0f, y + 38.0f, x + w - 2.0f, y + 54.0f)
                                  : GUIQuad::rect(x + w - 20.0f, y + 2.0f, x + w - 5.0f, y + 16.0f));
  if (m_label)
    m_label->setQuad(m_sizeIndex ? GUIQuad::rect(x, y, x + w, y + 36.0f) : GUIQuad::rect(x + 22.0f, y, x + w - 22.0f, y + 18.0f));
}

void LibraryItem::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = m_width;
  r_height = m_height;
  r_stretchX = r_stretchY = false;
}

namespace {

// Size and modification time of the entry's small preview file; empty when there is none.
std::string previewStamp(const Library::Node* p_entry) {
  // Size and time together tell a replaced file from the one that failed; the nanoseconds separate
  // two writes within one second.
  std::string path = Library::nodeFolder(p_entry) + "/" + p_entry->previewSmall;
  pathExpandMacros(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::string();
  return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace

// Folders take the shared folder image at once; for other entries a load started here is finished
// by pollThumbnail().
bool LibraryItem::requestThumbnail() {
  Library::Node* n = node();
  if (!n) return false;
  if (n->kind == kAssetFolder) {
    m_thumbnail = m_images[kFolder];
    return bool(m_thumbnail);
  }
  if (m_thumbnail || m_thumbnailJob || n->previewSmall.empty()) return m_thumbnail || m_thumbnailJob;
  // Looking for the file again at most twice a second keeps the per-frame pass cheap.
  const double now = guiCurrentTime();
  if (m_lastPreviewLook > 0.0 && now - m_lastPreviewLook < 0.5) return false;
  m_lastPreviewLook = now;
  // A damaged file (a preview cut short on its way) is read once, not twice a second.
  if (!m_failedPreviewStamp.empty() && previewStamp(n) == m_failedPreviewStamp) return false;
  // Reached when nothing failed before, or when the file has changed or vanished since, so the old
  // stamp no longer applies.
  m_failedPreviewStamp.clear();
  m_thumbnailJob = Library::loadSmallPreview(n);
  // Not on disk yet: the library fetches it once; a later look loads it.
  if (!m_thumbnailJob && !m_previewAsked && m_owner && m_owner->getLibrary()) {
    // Not reset afterwards, so a preview that never arrives is requested once per tile, not at
    // each look.
    m_previewAsked = true;
    m_owner->getLibrary()->queueAssetJob(n, kLibrarySmallPreview);
  }
  return bool(m_thumbnailJob);
}

// Advances the preview by one step per call. A finished job is collected even out of view;
// p_inView matters just for starting a load.
void LibraryItem::pollThumbnail(bool p_inView) {
  if (m_thumbnailJob && m_thumbnailJob->isDone()) {
    m_thumbnail = resolvePendingTexture(m_thumbnailJob);
    m_thumbnailJob = SmartReference<TextureLoadJob>();
    // The stamp of the unreadable file stops requestThumbnail() from reading it again. The job is
    // cleared first, as a job still set would make that function return early for good.
    if (!m_thumbnail)
      if (const Library::Node* n = node()) m_failedPreviewStamp = previewStamp(n);
    return;
  }
  if (p_inView) requestThumbnail();
}

SmartReference<TextureResource> LibraryItem::getThumbnail() const { return m_thumbnail; }

void LibraryItem::setColorLabel(int p_label) {
  Library::Node* n = node();
  if (!n) return;
  const int32_t before = n->filter;
  n->filter = p_label;
  if (m_marker) m_marker->setHovered(false);
  // The commit can take this tile out of the grid, so it holds a reference to itself until the
  // function ends.
  SmartReference<LibraryItem> keep(this);
  // A label that could not be stored is not shown as given.
  if (m_owner && !m_owner->commitAssetChange(n)) n->filter = before;
}

void LibraryItem::closeColorLabelPopup() {
  if (m_marker) m_marker->closePopup();
}

// Rounds to whole percents: 1 of 3 bytes gives 0.33, while 4 of 1000 gives 0 and an empty strip.
// Receiving more than the total stays at 1.
float LibraryItem::stripFill(int64_t p_received, int64_t p_total) {
  // Without a total (no length announced) nothing is known: the strip stays empty.
  if (p_received <= 0 || p_total <= 0) return 0.0f;
  const double p = std::round(100.0 * double(p_received) / double(p_total)) / 100.0;
  return float(std::clamp(p, 0.0, 1.0));
}

// The order decides: a queued entry shows its strip instead of a badge, and a missing asset shows
// the cloud even if an update is flagged.
const char* LibraryItem::badge() const {
  const Library::Node* n = node();
  if (!n || n->queued || n->kind == kAssetFolder) return "none";
  if (!n->installed) return "cloud";
  return n->updateAvailable ? "update" : "none";
}

const char* LibraryItem::stripText() const {
  const Library::Node* n = node();
  if (!n || !n->queued) return nullptr;
  return n->bytesReceived > 0 ? "Downloading" : "Queued";
}

// Each frame closes part of the gap to 0.2 or 0, about 18 percent at 60 frames a second. The
// factor k stays at or below 0.2, so the amount cannot overshoot.
void LibraryItem::animateSelf() {
  const double dt = guiFrameTime();
  const float k = 0.2f * std::exp(-6.0f * float(dt));
  if (isHovered(true)) m_hoverAmount += (0.2f - m_hoverAmount) * k;
  else m_hoverAmount -= m_hoverAmount * k;
  const Library::Node* n = node();
  if (!m_label || !n) return;
  m_label->selected = m_owner && m_owner->isSelected(this);
  // In the list the download strip covers the whole row, so the label hides while queued. A badge
  // takes 22 units from the label's width.
  if (m_sizeIndex == 0) {
    m_label->setHidden(n->queued != 0);
    m_label->extraWidth = !n->installed || n->updateAvailable ? -22.0f : 0.0f;
  } else {
    m_label->extraWidth = 0.0f;
  }
}

void LibraryItem::drawImage(TextureResource* p_image, const GUIQuad& p_rect, float r, float g, float b, float a) {
  if (!p_image) return;
  GUIQuad q = p_rect;
  q.setColour(r, g, b, a);
  q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

// Paints back to front; the download strip comes last because it lies over the thumbnail and the
// upper selection strip.
void LibraryItem::drawSelf() {
  const Library::Node* n = node();
  const bool selected = m_owner && m_owner->isSelected(this);
  const bool hovered = isHovered(true);
  const bool focused = m_owner && m_owner->hasFocus(true);
  const float w = quad.width(), l = quad.left(), r = quad.right(), b = quad.bottom(), t = quad.top();
  const float* text = textStyle.getColor();
  // Background.
  if (m_sizeIndex) {
    drawImage(m_images[selected ? kCaptionSelected : hovered ? kCaptionHover : kCaption].get(), GUIQuad::rect(l, b, r, t - w), 1, 1,
              1, 1);
  } else {
    TextureResource* row = m_images[selected ? (focused ? kRowSelected : kRowSelectedUnfocused) : hovered ? kRowHover : kRow].get();
    drawImage(row, quad, 1, 1, 1, 1);
  }
  // Thumbnail.
  const GUIQuad area = m_sizeIndex ? GUIQuad::rect(l, t - w, r, t) : GUIQuad::rect(l, b, l + 18.0f, t);
  if (m_thumbnail && m_thumbnail->texture().valid()) {
    GUIQuad q = area;
    q.setColour(1, 1, 1, 1);
    const float z = m_hoverAmount;
    // At the full hover amount of 0.2 the texture is sampled from 0.1 to 0.9, a zoom of 1.25 about
    // its centre.
    q.setUV(0.5f * z, 0.5f * z, 1.0f - 0.5f * z, 1.0f - 0.5f * z);
    GUIDraw::bindProgram(&m_thumbnail->texture(), 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  } else {
    GUIQuad q = area;
    q.setColour(0.0f, 0.0f, 0.0f, 0.3f);
    GUIDraw::bindProgram(nullptr, 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  // Badge.
  const std::string kind = badge();
  if (kind != "none") {
    const bool cloud = kind == "cloud";
    if (m_sizeIndex) {
      // The icon grows with the tile up to 64, reached at a width of 160. Adding the caption's 36
      // before halving centres it on the thumbnail instead of the whole tile.
      const float s = std::min(std::floor(w / 2.5f), 64.0f);
      const float cx = l + w / 2.0f, cy = b + (quad.height() + 36.0f) / 2.0f;
      if (selected || hovered)
        drawImage(m_images[cloud ? kCloud : kUpdate].get(), GUIQuad::rect(cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2), 1, 1, 1,
                  0.9f);
      else
        drawImage(m_images[cloud ? kCloud : kUpdate].get(), GUIQuad::rect(cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2), text[0],
                  text[1], text[2], 0.75f);
    } else {
      const float m = m_marker ? m_marker->getQuad().width() : 0.0f;
      const GUIQuad q = GUIQuad::rect(r - m - 24.0f, b + 1.0f, r - m - 8.0f, b + 16.0f);
      if (selected || hovered) drawImage(m_images[cloud ? kListDownload : kListUpdate].get(), q, 1, 1, 1, 1);
      else drawImage(m_images[cloud ? kListDownload : kListUpdate].get(), q, text[0], text[1], text[2], text[3]);
    }
  }
  // Selection strips.
  if (m_sizeIndex && selected) {
    TextureResource* strip = m_images[focused ? kHighlight : kHighlightEmpty].get();
    drawImage(strip, GUIQuad::rect(l, t - 2.0f, r, t), 1, 1, 1, 1);
    drawImage(strip, GUIQuad::rect(l, b, r, b + 2.0f), 1, 1, 1, 1);
  }
  // Download strip.
  if (const char* label = stripText()) {
    drawImage(m_images[kStripBack].get(), GUIQuad::rect(l, t - 18.0f, r, t), 1, 1, 1, 1);
    const float fill = stripFill(n->bytesReceived, n->bytesTotal);
    if (fill > 0.0f) drawImage(m_images[kStripFill].get(), GUIQuad::rect(l, t - 18.0f, l + w * fill, t), 1, 1, 1, 1);
    TextStyle style = textStyle;
    style.setColor(1, 1, 1, 1);
    style.setBoxWidth(w - 4.0f);
    float x = l + 2.0f, y = t - 17.0f;
    // Measured with the longer word in both states, so the text keeps its size when "Queued" turns
    // into "Downloading".
    if (measureTextWidth(style, "Downloading") > w) {
      style.setSize(style.size - 2.0f);
      y += 1.0f;
    }
    cpr::Mat::push();
    cpr::Mat::translate2D(x, y);
    drawTextCentredLines(style, "%s", label);
    cpr::Mat::pop();
  }
}

// A right press on a selected tile changes nothing, so a selection of several tiles survives it.
void LibraryItem::onMouseDown(MouseButton p_button, float, float, const Input&) {
  if (p_button != RIGHT || !m_owner || m_owner->isSelected(this)) return;
  SmartReference<LibraryItem> keep(this);
  m_owner->selectItem(this, false);
}

void LibraryItem::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (p_button != LEFT || !m_owner || !node()) return;
  float x = p_x, y = p_y;
  // The quad is in the parent's coordinates, so the point is converted before the test; a release
  // outside the tile does nothing.
  if (const Control* parent = parentControl()) Control::toLocal(parent, x, y);
  if (x < quad.left() || x > quad.right() || y < quad.bottom() || y > quad.top()) return;
  SmartReference<LibraryItem> keep(this);
  Library::Node* n = node();
  if (n->kind == kAssetFolder) {
    m_owner->openFolder(m_entry.get());
    return;
  }
  const bool ctrl = p_input.key(Input::KEY_CTRL).down != 0;
  // Tested before Ctrl takes effect, so with both keys held the range wins.
  if (p_input.key(Input::KEY_SHIFT).down) {
    m_owner->selectRange(this);
    return;
  }
  m_owner->selectItem(this, ctrl);
  // Ctrl clicks leave before the timing below and so neither start nor finish a double click.
  if (ctrl) return;
  // The clicks are timed by their presses, not by the passes that took them.
  const double now = p_input.pressTime(LEFT);
  const std::string path = n->relativePath();
  // Matched by path, not by tile, so the pair still counts if another tile object now stands for
  // the asset. Presses at 10.0 and 10.3 act; presses at 10.0 and 10.5 do not.
  if (m_owner->lastClickTime > 0.0 && m_owner->lastClickPath == path &&
      now - m_owner->lastClickTime < kDoubleClickSeconds) {
    SmartReference<Library::Node> hold(n);
    Library* library = m_owner->getLibrary();
    if (n->installed && n->updateAvailable) {
      if (library) library->updateAsset(n);
    } else if (n->installed) {
      loadLibraryEntry(n);
    } else if (library) {
      library->queueAssetJob(n, kLibraryPayload);
    }
    // Clearing the time makes a quick third click the first of a new pair.
    m_owner->lastClickTime = 0.0;
    return;
  }
  m_owner->lastClickTime = now;
  m_owner->lastClickPath = path;
}

bool LibraryItem::isDragSource(float, float) {
  const Library::Node* n = node();
  // Kinds are compared by number, so a kind placed at or below kAssetScene in the enumeration does
  // not drag.
  return m_owner && m_owner->selectedItems.size() < 2 && n && n->installed && n->kind > kAssetScene;
}

SmartReference<DragPayload> LibraryItem::createDragPayload(float, float) {
  Library::Node* n = node();
  if (!n) return nullptr;
  Library* library = m_owner ? m_owner->getLibrary() : nullptr;
  if (!n->isFolder() && !n->hasValidContents()) {
    // A library asset downloads again; the user's own files are never deleted by a drag.
    if (n->isUser) {
      logWarning("asset %s is incomplete and cannot be dragged", n->name.c_str());
      // The flag alone changes: badge() then shows the cloud and isDragSource() refuses the next
      // drag.
      n->installed = 0;
    } else if (library) {
      library->remove(n, kLibraryPayload);
    }
    return nullptr;
  }
  // Must come before the kind and main file are read below, since it may settle a kind still
  // unknown.
  if (n->kind == kAssetUnknown && library) upgradeUnknownEntry(*library, n);
  SmartReference<DragPayloadLibrary> payload(new DragPayloadLibrary());
  payload->assetKind = n->kind;
  entryMainFile(n, payload->path);
  payload->name = n->name;
  payload->preview = SmartReference<Control>(new DragImage(m_thumbnail));
  return SmartReference<DragPayload>(payload.get());
}

}  // namespace orvo
