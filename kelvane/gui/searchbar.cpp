/*
 * Turns typed words into tags and reports changes to the owner. The text box writes into
 * searchText and calls back into the bar: Enter runs commit, an edit runs textChanged. The tags
 * vector and textBox are plain pointers to controls added as children, so an entry must leave the
 * vector when its child is removed. Tag changes finish with placeTextBox and then
 * tagsChangedCallback, so the owner sees the final list and layout. drawSelf opens a clip that
 * drawOverlay closes, so the two must run as a pair around the children.
 */
#include "gui/searchbar.h"

#include <algorithm>
#include <cctype>

#include "gui/contextmenu.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/searchtag.h"
#include "gui/textbox.h"

namespace orvo {

namespace {

// Strips only the space character, not tabs. Text made of nothing but spaces gives an empty
// string.
std::string trimSpaces(const std::string& p_text) {
  const size_t first = p_text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const size_t last = p_text.find_last_not_of(' ');
  return p_text.substr(first, last - first + 1);
}

std::string lowerCase(std::string p_text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be as plain char.
  for (char& c : p_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

}  // namespace

SearchBar::SearchBar() {
  SmartReference<TextBox> box(new TextBox());
  // The box keeps a pointer to this member, which is why the destructor has to unbind it.
  box->bindString(&searchText);
  box->setNoFrame();
  box->clearSelectAllOnFocus();
  box->onEnter = [this](Control*) { commit(); };
  box->onEdit = [this](Control*) { textChanged(); };
  textBox = box.get();
  addChild(SmartReference<Control>(box.get()));
  icon = loadControlImageSRGB("browsersearch.tga");
  frame = loadControlImageSRGB("browsersearchborder.tga");
}

SearchBar::~SearchBar() {
  if (textBox) {
    textBox->onEnter = nullptr;
    textBox->onEdit = nullptr;
    // The box can outlive the bar: holding the keyboard focus keeps it while the bar's window
    // goes (a workspace applied, the window closed), and it commits its text when the focus
    // moves on. From now on that text goes nowhere instead of into this freed bar.
    textBox->bindStringLambda({}, {});
  }
  // These callbacks hold a pointer to the bar, so a tag that something else still references must
  // not keep one.
  for (SearchTag* tag : tags) tag->closeCallback.reset();
  tags.clear();
  textBox = nullptr;
}

void SearchBar::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  placeTextBox();
}

// Includes hidden tags. With the rightmost edge at 80 the field starts at 82.
float SearchBar::textBoxX() const {
  if (tags.empty()) return 26.0f;
  float r = 0.0f;
  for (const SearchTag* tag : tags) r = std::max(r, tag->getQuad().right());
  return std::max(26.0f, r) + 2.0f;
}

void SearchBar::placeTextBoxAt(float p_x) {
  if (textBox) textBox->setQuad(GUIQuad::rect(p_x, 1.0f, quad.width(), 23.0f));
}

void SearchBar::placeTextBox() {
  // Tags that run past the bar would push the field out of it, so that what is typed could no
  // longer be seen: the tags then move left until the field keeps its least width, and those
  // pushed past the search icon are hidden. With room again they move back to their place.
  if (!tags.empty()) {
    float left = tags.front()->getQuad().left(), right = 0.0f;
    for (const SearchTag* tag : tags) {
      left = std::min(left, tag->getQuad().left());
      right = std::max(right, tag->getQuad().right());
    }
    // The first value would bring the leftmost tag back to 26, the second would leave the field
    // exactly its least width; the smaller one wins. In a bar 200 wide, tags spanning 26 to 170
    // give 0 and -32, so they move to -6 to 138 and the field starts at 140. Widened to 300, the
    // values are 32 and 100, and the tags return to 26.
    const float natural = 26.0f - left;
    const float fitting = quad.width() - kLeastTextWidth - 2.0f - right;
    const float shift = std::min(natural, fitting);
    for (SearchTag* tag : tags) {
      if (shift != 0.0f) {
        GUIQuad q = tag->getQuad();
        q.translate(shift, 0.0f);
        tag->setQuad(q);
      }
      tag->setHidden(tag->getQuad().left() < 26.0f);
    }
  }
  placeTextBoxAt(textBoxX());
}

void SearchBar::focusTextBox() {
  if (textBox) setKeyboardFocus(SmartReference<Control>(textBox));
}

void SearchBar::commit() {
  // The owner's callback may drop the last other reference to the bar, and members are still used
  // after it.
  SmartReference<Control> keep(this);
  // Return arrives before the box wrote its text back: take the shown text.
  if (textBox) searchText = textBox->getText();
  std::string rest = trimSpaces(searchText);
  std::vector<std::string> words;
  // Doubled spaces produce empty words, which are skipped. The text "red  (old) Red blue" leaves
  // red, Red and blue here, and the check against existing tags below then drops Red.
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    const std::string word = space == std::string::npos ? rest : rest.substr(0, space);
    rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
    if (word.empty() || word[0] == '(') continue;
    words.push_back(word);
  }
  float x = textBoxX();
  for (const std::string& word : words) {
    const std::string lower = lowerCase(word);
    bool repeated = false;
    // Looks at the live list, which already holds the tags added earlier in this loop, so repeats
    // within one text are caught too.
    for (const SearchTag* tag : tags) repeated = repeated || lowerCase(tag->getText()) == lower;
    if (repeated) continue;
    SmartReference<SearchTag> tag(new SearchTag(word));
    const float tw = SearchTag::widthFor(textStyle, word);
    tag->setQuad(GUIQuad::rect(x, 2.0f, x + tw, 20.0f));
    SearchTag* raw = tag.get();
    // Captures a plain pointer, because a counted reference stored in the tag's own callback would
    // keep the tag alive.
    tag->closeCallback.set([this, raw] { removeTag(raw); });
    addChild(SmartReference<Control>(tag.get()));
    tags.push_back(raw);
    x += tw + 2.0f;
  }
  hadText = false;
  searchText.clear();
  lastText.clear();
  if (textBox) textBox->refreshFromValue();
  placeTextBox();
  // Runs even when no word became a tag, so the owner cannot take it as proof of a change.
  tagsChangedCallback();
  focusTextBox();
}

void SearchBar::setTextAndCommit(const char* p_text) {
  searchText = p_text ? p_text : "";
  // commit reads the text back from the box, so the box has to show the new string first.
  if (textBox) textBox->refreshFromValue();
  commit();
}

void SearchBar::clearTags() {
  SmartReference<Control> keep(this);
  std::vector<SearchTag*> removed;
  // Empties the member list first, so no code reached while children are removed finds a tag that
  // is going away.
  removed.swap(tags);
  for (SearchTag* tag : removed) {
    tag->closeCallback.reset();
    removeChild(SmartReference<Control>(tag));
  }
  searchText.clear();
  lastText.clear();
  if (textBox) textBox->refreshFromValue();
  placeTextBox();
  tagsChangedCallback();
}

// Ignores null and tags no longer in the list. Tags to the right close the gap: with tags at 26 to
// 66, 68 to 98 and 100 to 140, removing the middle one moves the last by 32 to 68 to 108.
void SearchBar::removeTag(SearchTag* p_tag) {
  if (!p_tag) return;
  auto it = std::find(tags.begin(), tags.end(), p_tag);
  if (it == tags.end()) return;
  SmartReference<Control> keep(this);
  // The call can come from this tag's own close button, so the tag must survive its removal as a
  // child.
  SmartReference<Control> keepTag(p_tag);
  const float shift = p_tag->getQuad().width() + 2.0f;
  const float left = p_tag->getQuad().left();
  for (SearchTag* tag : tags) {
    if (tag->getQuad().left() <= left) continue;
    GUIQuad q = tag->getQuad();
    q.translate(-shift, 0.0f);
    tag->setQuad(q);
  }
  tags.erase(it);
  p_tag->closeCallback.reset();
  removeChild(SmartReference<Control>(p_tag));
  placeTextBox();
  tagsChangedCallback();
  focusTextBox();
}

// Text with something besides spaces is reported on each edit. When it turns blank, hadText lets
// one more report through, so the owner can drop its filter. Only after that can an edit from
// empty to empty remove the rightmost tag: typing "a" and deleting it gives two reports, and the
// next Backspace takes a tag.
void SearchBar::textChanged() {
  if (!textBox) return;
  const std::string untrimmed = textBox->getText();
  const std::string trimmed = trimSpaces(untrimmed);
  const bool wasEmpty = lastText.empty();
  lastText = untrimmed;
  if (!trimmed.empty()) {
    hadText = true;
    textChangedCallback(untrimmed);
  } else if (hadText) {
    textChangedCallback(untrimmed);
    hadText = false;
  } else if (untrimmed.empty() && wasEmpty) {
    SearchTag* rightmost = nullptr;
    for (SearchTag* tag : tags)
      if (!rightmost || tag->getQuad().left() > rightmost->getQuad().left()) rightmost = tag;
    if (rightmost) removeTag(rightmost);
  }
}

void SearchBar::insertText(const char* p_text) {
  if (!textBox) return;
  focusTextBox();
  textBox->onTextInput(p_text);
  // With this set, the call below ends in a report even for blank text and cannot reach the branch
  // that removes a tag.
  hadText = true;
  textChanged();
}

void SearchBar::sendBackspace() {
  if (!textBox) return;
  focusTextBox();
  // Builds a key press by hand so that the box handles it like a real one, including its edit
  // callback.
  Input input;
  input.key(Input::KEY_BACKSPACE).down = 1;
  input.key(Input::KEY_BACKSPACE).pressed = 1;
  textBox->onKeyDown(input);
  focusTextBox();
}

void SearchBar::onMouseDown(MouseButton p_button, float, float, const Input&) {
  if (p_button == LEFT) focusTextBox();
}

ContextMenu* SearchBar::getContextMenu(float, float, const Input&) {
  ContextMenu* menu = new ContextMenu();
  menu->addItem("Clear Search", [this](Control*) { clearTags(); });
  return menu;
}

float SearchBar::frameLevel() const {
  // The conditional applies to the whole "or", so focus or highlighting alone is enough for 0.5.
  return (textBox && textBox->hasFocus(true)) || highlighted ? 0.5f : 0.1f;
}

void SearchBar::drawSelf() {
  const float L = quad.left(), B = quad.bottom();
  if (icon) {
    GUIDraw::bindProgram(&icon->texture(), 0);
    GUIDraw::drawNineSlice(GUIQuad::rect(L + 4.0f, B + 3.0f, L + 20.0f, B + 19.0f), static_cast<int>(icon->desc().width),
                           static_cast<int>(icon->desc().height), true);
    GUIDraw::flush();
  }
  float x = 0.0f, y = 0.0f;
  Control::toRoot(this, x, y);
  GUIRect clip;
  // Negative values are raised to 0 before the cast, since converting a negative float to an
  // unsigned integer is undefined.
  clip.x = static_cast<uint32_t>(std::max(0.0f, x));
  clip.y = static_cast<uint32_t>(std::max(0.0f, y));
  clip.width = static_cast<uint32_t>(std::max(0.0f, quad.width()));
  clip.height = static_cast<uint32_t>(std::max(0.0f, quad.height()));
  GUIDraw::pushScissor(clip, true);
}

void SearchBar::drawOverlay() {
  // Ends the clip from drawSelf first, so the frame is drawn over the children and outside that
  // clip.
  GUIDraw::popScissor();
  const float c = frameLevel();
  GUIDraw::setBlendMode(0);
  if (frame) {
    GUIDraw::bindProgram(&frame->texture(), 0);
    const float L = quad.left(), B = quad.bottom(), R = quad.right(), T = quad.top();
    const GUIQuad edges[4] = {GUIQuad::rect(L, B, R, B + 1.0f), GUIQuad::rect(L, T - 1.0f, R, T),
                              GUIQuad::rect(L, B, L + 1.0f, T), GUIQuad::rect(R - 1.0f, B, R, T)};
    // Iterates over copies, as the array is const and each quad gets the grey level written into
    // its vertices.
    for (GUIQuad q : edges) {
      for (int i = 0; i < 4; ++i)
        for (int k = 4; k < 8; ++k) q.v[i][k] = c;
      GUIDraw::addQuad(q);
    }
    GUIDraw::flush();
  }
  GUIDraw::setBlendMode(1);
}

}  // namespace orvo
