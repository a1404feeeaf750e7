// kvtool gui run: the library grid view.
//   add libraryview NAME W H COUNT [badge] [hoveronly] [noselection]
//       a SimpleLibraryView W x H with COUNT items "item0"...; badge gives every item a 16 x 16
//       badge (three pictures) and an onBadge; callbacks log NAME.selection:I, NAME.select:I and
//       NAME.badge:I
//   print libraryview NAME
//       libraryview={"height", "selected", "tiles", "thumbs", "badges"} in view-local units
#include <string>

#include "image/image.h"
#include "kvtool_gui_run.h"
#include "library/simplelibraryview.h"
#include "resource/textureresource.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

// Makes a plain opaque square of one grey. Null means the image could not be created, and the
// caller has to test for it.
SmartReference<orvo::TextureResource> badgePicture(uint8_t p_grey) {
  orvo::ImageDesc desc;
  desc.width = 16;
  desc.height = 16;
  desc.format = cpr::BGRA8;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image) return nullptr;
  orvo::ImageLevel level = image->level(0, 0);
  // Each pixel is four bytes, blue, green, red and alpha. Bytes 0, 1 and 2 take the grey and byte
  // 3 takes 255, then the pattern repeats from byte 4.
  for (uint64_t i = 0; i < level.byteSize; ++i) level.data[i] = (i % 4 == 3) ? 255 : p_grey;
  return orvo::createTextureResource(cpr::TextureDesc(), image, 0);
}

// The order is left, bottom, right, top, so the last two numbers are edges and not a width and
// height: a 30 x 20 rectangle at 10, 5 lists 10, 5, 40, 25.
std::string rectText(const orvo::GUIQuad& p_rect) {
  std::string text("[");
  const float values[4] = {p_rect.left(), p_rect.bottom(), p_rect.right(), p_rect.top()};
  for (int i = 0; i < 4; ++i) {
    if (i) text.append(", ");
    text.append(runNum(values[i]));
  }
  text.push_back(']');
  return text;
}

// All arguments are checked before anything is built, so a bad line leaves the panel unchanged. A
// count of 0 is accepted and makes an empty view.
std::string addLibraryView(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add libraryview NAME W H COUNT [badge] [hoveronly] [noselection]";
  float w = 0.0f, h = 0.0f;
  int count = 0;
  if (p_t.size() < 6 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h) || !runInt(p_t[5], count) || w <= 0.0f ||
      h <= 0.0f || count < 0 || count > 10000)
    return usage;
  bool badge = false, hoverOnly = false, noSelection = false;
  for (size_t i = 6; i < p_t.size(); ++i) {
    // The flags may come in any order and may repeat; one unknown word rejects the whole command.
    if (p_t[i] == "badge") badge = true;
    else if (p_t[i] == "hoveronly") hoverOnly = true;
    else if (p_t[i] == "noselection") noSelection = true;
    else return usage;
  }
  SmartReference<orvo::SimpleLibraryView> view(new orvo::SimpleLibraryView());
  view->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, h));
  view->badgesOnHoverOnly = hoverOnly;
  view->showSelection = noSelection ? 0 : 1;
  const std::string name = p_t[2];
  // The callbacks outlive this function, so they copy the name and hold a pointer to the run
  // state. That state must stay alive as long as the view can call them.
  RunState* state = &r_state;
  view->onSelectionChanged = [state, name](orvo::LibraryView* p_view, bool) {
    state->logEvent(name, "selection:" + std::to_string(p_view->selectedIndex));
  };
  // One set of three pictures is shared by all items, so the number of textures does not grow with
  // the count.
  SmartReference<orvo::TextureResource> pictures[3];
  if (badge) {
    pictures[0] = badgePicture(128);
    pictures[1] = badgePicture(200);
    pictures[2] = badgePicture(60);
    // Returning here drops the only reference to the view, before it has been added to the panel.
    if (!pictures[0] || !pictures[1] || !pictures[2]) return "add libraryview: cannot make the badge pictures";
  }
  for (int i = 0; i < count; ++i) {
    orvo::LibraryViewItem& item = view->addItem("item" + std::to_string(i), nullptr);
    item.onSelect = [state, name, i](orvo::LibraryView*) { state->logEvent(name, "select:" + std::to_string(i)); };
    // Without the flag the badge stays unset, and the print form then shows null for the item.
    if (!badge) continue;
    item.badge = pictures[0];
    item.badgeHover = pictures[1];
    item.badgePressed = pictures[2];
    item.onBadge = [state, name, i](orvo::LibraryView*) { state->logEvent(name, "badge:" + std::to_string(i)); };
  }
  // The view is handed over as a plain control, and the result of addToPanel becomes the result of
  // the command.
  return r_state.addToPanel(name, SmartReference<orvo::Control>(view.get()));
}

// The cast is to the base LibraryView, so a view of another derived class can be printed as well.
// Only the height of the layout size is used.
std::string printLibraryView(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print libraryview NAME";
  orvo::Control* control = r_state.findControl(p_t[2]);
  auto* view = dynamic_cast<orvo::LibraryView*>(control);
  if (!view) return "no library view '" + p_t[2] + "'";
  float width = 0.0f, height = 0.0f;
  bool sx = false, sy = false;
  view->getLayoutSize(width, height, sx, sy);
  std::string tiles, thumbs, badges;
  for (int32_t i = 0; i < view->itemCount(); ++i) {
    if (i) {
      tiles.append(", ");
      thumbs.append(", ");
      badges.append(", ");
    }
    tiles.append(rectText(view->tileRect(i)));
    thumbs.append(rectText(view->thumbnailRect(i)));
    badges.append(view->item(i)->badge ? rectText(view->badgeRect(i)) : std::string("null"));
  }
  std::string line("libraryview={\"height\": ");
  line.append(runNum(height));
  line.append(", \"selected\": ");
  line.append(std::to_string(view->selectedIndex));
  line.append(", \"tiles\": [").append(tiles).append("], \"thumbs\": [").append(thumbs);
  line.append("], \"badges\": [").append(badges).append("]}");
  r_state.print(line);
  return "";
}

}  // namespace

// The same word is registered for "add" and for "print", which are looked up separately.
KVTOOL_GUI_RUN_ADD("libraryview", addLibraryView);
KVTOOL_GUI_RUN_PRINT("libraryview", printLibraryView);

}  // namespace kvtool
