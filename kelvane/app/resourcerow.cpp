/*
 * Shows one missing entry as a button, a name, a path and a status, and writes the outcome
 * straight into that entry. The constructor decides once whether the button downloads or browses;
 * later calls change the texts, the dimming and the progress bar, but not that choice. A download
 * click goes to the locator window, which calls back into the row as the transfer starts and ends,
 * while browsing is handled here and reported through onResolved. The entry is held by pointer, so
 * it must stay at its address for the row's lifetime.
 */
#include "app/resourcerow.h"

#include <algorithm>
#include <vector>

#include "app/headerrow.h"
#include "app/editor.h"
#include "app/locatorsearch.h"
#include "app/resourcelocatorwindow.h"
#include "cpr/mat.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/progressbar.h"
#include "gui/shell.h"
#include "gui/text.h"
#include "gui/textlayout.h"
#include "library/library.h"

namespace orvo {

namespace {

// "wood.tga::2" becomes "wood.tga"; text without "::" is returned whole.
std::string cutAtDoubleColon(const std::string& p_text) {
  const size_t at = p_text.find("::");
  return at == std::string::npos ? p_text : p_text.substr(0, at);
}

}  // namespace

std::string ResourceRow::pathColumnText(const MissingFile& p_entry) {
  // A found path wins over the library form, so a library entry with a replacement shows the
  // replacement.
  if (!p_entry.replacement.empty()) return cutAtDoubleColon(p_entry.replacement);
  if (p_entry.library) {
    // The text after the last '%' is joined without a slash, so it has to bring its own:
    // "%A%/props/chair" and plain "props/chair" both give "Library/props/chair".
    const size_t percent = p_entry.storedPath.rfind('%');
    return cutAtDoubleColon("Library" + (percent == std::string::npos ? "/" + p_entry.storedPath
                                                                      : p_entry.storedPath.substr(percent + 1)));
  }
  return cutAtDoubleColon(p_entry.storedPath);
}

std::string ResourceRow::nameColumnText(const MissingFile& p_entry) {
  return cutAtDoubleColon(storedFileName(p_entry.storedPath));
}

ResourceRow::ResourceRow(MissingFile& r_entry, const SmartReference<TextureResource>& p_folderIcon,
                         const SmartReference<TextureResource>& p_downloadIcon)
    : m_entry(&r_entry), m_path(r_entry.storedPath) {
  m_background = loadControlImageSRGB("locatorrowbg.tga");
  m_divider = loadControlImageSRGB("locatordivider.tga");
  m_button = new Button();
  Library* library = Editor::Main ? Editor::Main->library.get() : nullptr;
  // Decided once, while the row is built: an entry that already has a replacement, or whose asset
  // the library does not know, gets the browse button.
  m_downloadable = r_entry.replacement.empty() && r_entry.library && library && library->findAsset(r_entry.storedPath);
  if (m_downloadable) {
    m_button->setIcon(p_downloadIcon);
    m_button->setTooltip("locator_library_asset", false);
    m_button->clickCallback = [this](Button*) {
      // The window is looked up at the click, and nothing happens when there is none.
      if (ResourceLocatorWindow* locator = getResourceLocator()) locator->downloadOne(m_entry->storedPath);
    };
  } else {
    m_button->setIcon(p_folderIcon);
    m_button->setTooltip("locator_local_asset", false);
    m_button->clickCallback = [this](Button*) { browse(); };
  }
  m_progress = new ProgressBar();
  // The bar shares the status column, so it stays hidden until a download starts.
  m_progress->setHidden(true);
  m_name = new Text("");
  m_pathText = new Text("");
  m_status = new Text("");
  addChild(SmartReference<Control>(m_button.get()));
  addChild(SmartReference<Control>(m_name.get()));
  addChild(SmartReference<Control>(m_pathText.get()));
  addChild(SmartReference<Control>(m_status.get()));
  addChild(SmartReference<Control>(m_progress.get()));
  // Initial status.
  if (!r_entry.replacement.empty()) {
    m_status->setText("Found");
    setDimmed(true);
  } else if (m_downloadable) {
    m_status->setText(r_entry.downloaded ? "Downloaded" : "Downloadable");
    if (r_entry.downloaded) setDimmed(true);
  } else if (r_entry.library) {
    m_status->setText("Unavailable");
  } else {
    m_status->setText("Lost");
  }
  // A first size, so that the texts are placed and elided at once; the table sets the real width
  // in layoutRows.
  setQuad(GUIQuad::rect(0.0f, 0.0f, 788.0f, kHeight));
}

// The button is reference-counted and may outlive the row, while its callback holds a bare pointer
// to the row.
ResourceRow::~ResourceRow() { m_button->clickCallback = nullptr; }

void ResourceRow::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  // Reports the width last set, so a layout keeps what the table chose.
  r_width = quad.width();
  r_height = kHeight;
  r_stretchX = r_stretchY = false;
}

void ResourceRow::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  const float w = quad.width();
  const float textBottom = 4.0f, textTop = kHeight - 6.0f;
  m_button->setQuad(GUIQuad::rect(2.0f, 1.0f, 28.0f, kHeight - 1.0f));
  m_name->setQuad(GUIQuad::rect(35.0f, textBottom, 260.0f, textTop));
  // The last 103 units go to the status column, and the path never gets a negative width. At a
  // width of 788 the path runs from 264 to 685, the status from 689 to 788 and the bar from 687 to
  // 786.
  const float pathRight = std::max(264.0f, w - 103.0f);
  m_pathText->setQuad(GUIQuad::rect(264.0f, textBottom, pathRight, textTop));
  m_status->setQuad(GUIQuad::rect(pathRight + 4.0f, textBottom, std::max(pathRight + 4.0f, w), textTop));
  m_progress->setQuad(GUIQuad::rect(pathRight + 2.0f, 3.0f, std::max(pathRight + 2.0f, w - 2.0f), kHeight - 3.0f));
  // The name column is 225 wide, from 35 to 260, so names are cut to 224.
  m_name->setText(elideText(m_name->getTextStyle(), nameColumnText(*m_entry), 224.0f).c_str());
  // Comes after the path's quad is set, because it elides to that quad's width.
  showPath();
}

void ResourceRow::showPath() {
  // Elided from the full text each time, so a wider row brings back what a narrow one cut off.
  const std::string shown = pathColumnText(*m_entry);
  m_pathText->setText(elideText(m_pathText->getTextStyle(), shown, m_pathText->getQuad().width()).c_str());
  // The tooltip: the found path, a library asset's whole path, else the stored path.
  const std::string tip = !m_entry->replacement.empty() ? m_entry->replacement
                          : m_entry->library            ? shown
                                                        : m_entry->storedPath;
  m_pathText->setTooltip(tip.c_str(), true);
}

void ResourceRow::drawSelf() {
  const float w = quad.width(), h = quad.height();
  cpr::Mat::push();
  // Child quads are relative to the row, so the drawing moves its origin to the row's lower left
  // corner as well.
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  drawLocatorBackground(m_background.get(), w, h);
  drawLocatorDivider(m_divider.get(), 0.0f, 0.0f, w, 1.0f);
  const float statusX = m_status->getQuad().left();
  // The third line stands one unit left of the path's right edge: at a width of 788 the status
  // starts at 689 and the line at 684.
  for (float x : {30.0f, 260.0f, statusX - 5.0f}) drawLocatorDivider(m_divider.get(), x, 0.0f, x + 1.0f, h);
  cpr::Mat::pop();
}

void ResourceRow::setDimmed(bool p_dimmed) {
  m_dimmed = p_dimmed;
  // The same factor goes into all four colour components, and passing false restores full
  // strength.
  const float c = p_dimmed ? 0.5f : 1.0f;
  for (Control* control : {static_cast<Control*>(m_name.get()), static_cast<Control*>(m_pathText.get()),
                           static_cast<Control*>(m_status.get()), static_cast<Control*>(m_button.get())})
    control->getTextStyle().setColor(c, c, c, c);
}

void ResourceRow::showDownloading(SmartReference<LibraryDownload> p_record) {
  m_status->setText("Downloading...");
  m_status->setHidden(true);
  // Prevents a second request for the same asset; showDownloadFailed enables the button again, and
  // showDownloaded leaves it disabled.
  m_button->setEnabled(false);
  if (p_record) m_progress->setTransfer(std::move(p_record));
  m_progress->setHidden(false);
}

void ResourceRow::showDownloaded() {
  m_status->setText("Downloaded");
  m_status->setHidden(false);
  m_progress->setHidden(true);
  // The locator counts a library entry as resolved by this flag, so its label drops by one at the
  // next update.
  m_entry->downloaded = true;
  setDimmed(true);
}

void ResourceRow::showDownloadFailed() {
  m_status->setText("Downloadable");
  m_status->setHidden(false);
  m_progress->setHidden(true);
  m_button->setEnabled(true);
}

void ResourceRow::refreshStatus() {
  // A library row's status follows its download, which a folder search must not overwrite.
  if (m_entry->library) return;
  if (!m_entry->replacement.empty()) {
    m_status->setText("Found");
    showPath();
    setDimmed(true);
  } else {
    m_status->setText(m_entry->duplicatesFound ? "Duplicates Found" : "Lost");
  }
}

void ResourceRow::browse() {
  std::vector<std::string> chosen;
  // A cancelled dialog leaves the entry and the row as they were.
  if (!showOpenFileDialog(m_entry->fileTypes, false, chosen) || chosen.empty()) return;
  m_entry->replacement = chosen.front();
  // The user's choice settles which of several candidates is meant.
  m_entry->duplicatesFound = false;
  showPath();
  m_status->setText("Found");
  setDimmed(true);
  // Runs last, so that the listener, which recounts the entries, already sees the new replacement.
  if (onResolved) onResolved();
}

}  // namespace orvo
