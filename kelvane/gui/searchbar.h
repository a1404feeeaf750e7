// SearchBar: a one-line search field that turns typed words into removable tag chips. Return
// splits the typed text at spaces and appends one SearchTag per new word (case-insensitively
// new, not starting with "(") left of the field, which moves right behind the last tag. A tag's
// close button, Backspace in an empty field (the rightmost tag) and the context menu's "Clear
// Search" remove tags. The bar does no filtering: its owner hears tagsChangedCallback when the
// tag list may have changed and textChangedCallback with the live text, and reads getTags.
//
// Geometry (laid out for a height of 24): the search icon at 4..20 from the bar's left, the
// text box from 26 (no tags) or 2 right of the rightmost tag, tags 2 apart from y 2 to 20.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "gui/control.h"
#include "gui/ownedcallback.h"
#include "resource/textureresource.h"

namespace orvo {

class SearchTag;
class TextBox;

class SearchBar : public Control {
 public:
  SearchBar();
  ~SearchBar() override;

  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;
  void drawOverlay() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;

  void commit();
  void setTextAndCommit(const char* p_text);
  void clearTags();
  void removeTag(SearchTag* p_tag);
  void textChanged();
  void placeTextBox();
  void insertText(const char* p_text);
  void sendBackspace();
  void setHighlighted(bool p_highlighted) { highlighted = p_highlighted; }
  const std::vector<SearchTag*>& getTags() const { return tags; }
  TextBox* getTextBox() const { return textBox; }
  // The frame's grey level as the next draw uses it: 0.5 with focus or highlighted, else 0.1.
  float frameLevel() const;

  OwnedCallback<void()> tagsChangedCallback;
  OwnedCallback<void(const std::string&)> textChangedCallback;

 private:
  // x where the text box starts: 26 without tags, else 2 right of the rightmost tag edge.
  // The field keeps at least this width however many tags stand before it.
  static constexpr float kLeastTextWidth = 60.0f;
  float textBoxX() const;
  void placeTextBoxAt(float p_x);
  void focusTextBox();

  TextBox* textBox = nullptr;
  std::string searchText;
  bool hadText = false;
  // The text box's text after the last change: only an edit of a field that was already empty
  // (Backspace there) removes a tag; a typed space or a deleted blank does not.
  std::string lastText;
  SmartReference<TextureResource> icon;
  SmartReference<TextureResource> frame;
  std::vector<SearchTag*> tags;
  bool highlighted = false;
};

}  // namespace orvo
