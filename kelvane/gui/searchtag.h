// SearchTag: one removable keyword chip of a search bar: its label on the tag skin and a small
// close button at its right end.
#pragma once

#include <string>

#include "gui/control.h"
#include "gui/ownedcallback.h"
#include "resource/textureresource.h"

namespace orvo {

class Button;

class SearchTag : public Control {
 public:
  explicit SearchTag(const std::string& p_label);
  ~SearchTag() override;
  // Stores the quad and places the close button at the right end.
  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;

  // The width a tag of that label takes: ceil(2 width("_") + width(label) + width("_x_")).
  static float widthFor(const TextStyle& p_style, const std::string& p_label);

  OwnedCallback<void()> closeCallback;
  SmartReference<TextureResource> background;
  Button* closeButton = nullptr;  // a child
};

}  // namespace orvo
