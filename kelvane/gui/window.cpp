/*
 * Gives a docked window its two skins, its title handling and its teardown. setTitle hands a
 * changed title to the holding stack through titleChanged, and drawSelf draws whichever skin
 * drawFrame selects.
 */
#include "gui/window.h"

#include "gui/guidraw.h"

namespace orvo {

namespace {

SmartReference<TextureResource> loadWindowSkin(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.minifyFilter = cpr::FILTER_POINT;
  return loadControlImage(p_name, desc);
}

}  // namespace

Window::Window(const char* p_title)
    : frameImage(loadWindowSkin("windowframe.tga")), backgroundImage(loadWindowSkin("windowbg.tga")) {
  if (p_title) text = p_title;
}

void Window::setTitle(const std::string& p_title) {
  // An unchanged title returns before titleChanged, so the tab is relabelled just for a real
  // change.
  if (text == p_title) return;
  text = p_title;
  titleChanged();
}

Window::~Window() {
  name.clear();
  frameImage = nullptr;
  backgroundImage = nullptr;
  sizeRequest.reset();
  titleChanged.reset();
}

void Window::drawSelf() {
  TextureResource* image = drawFrame ? frameImage.get() : backgroundImage.get();
  if (!image) return;
  GUIDraw::bindProgram(&image->texture(), 0);
  GUIDraw::drawNineSlice(quad, static_cast<int>(image->desc().width), static_cast<int>(image->desc().height), true);
  GUIDraw::flush();
}

}  // namespace orvo
