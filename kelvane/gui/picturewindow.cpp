#include "gui/picturewindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/filetype.h"
#include "core/path.h"
#include "cpr/pixelformat.h"
#include "gui/button.h"
#include "gui/pictureimagebox.h"
#include "gui/checkbox.h"
#include "gui/dragpayloadfiles.h"
#include "gui/guidraw.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "imagefile/imagefile.h"

namespace orvo {

namespace {

constexpr const char* kTitle = "Texture Preview";

}  // namespace

PictureWindow::PictureWindow() : AutoWindow(kTitle) {
  slider = new Slider("Mip Bias Preview");
  slider->setHidden(true);
  slider->setRange(0.0f, 9.0f);
  slider->bindFloat(&mipBias);
  add(SmartReference<Control>(slider.get()));
  const char* labels[4] = {"Red ", "Green ", "Blue ", "Alpha "};
  bool* toggles[4] = {&showRed, &showGreen, &showBlue, &showAlpha};
  for (int i = 0; i < 4; ++i) {
    SmartReference<CheckBox> box(new CheckBox(labels[i]));
    box->bindBool(toggles[i]);
    add(SmartReference<Control>(box.get()));
  }
  addStretchSpace();
  canvas = new PictureImageBox();
  SmartReference<Button> reset(new Button("Reset View"));
  PictureImageBox* view = canvas.get();
  reset->clickCallback = [view](Button*) { view->resetView(); };
  add(SmartReference<Control>(reset.get()));
  addRowBreaks(1);
  canvas->getQuad().setRect(0.0f, 0.0f, 512.0f, 512.0f);
  canvas->onDrag = [view] {
    const PictureImageBox::CanvasInputParams p = view->getCanvasInputParams();
    if (p.button != LEFT || p.width <= 0.0f || p.height <= 0.0f) return;
    view->pan(-p.dx / p.width, -p.dy / p.height);
  };
  add(SmartReference<Control>(canvas.get()));
  addRowBreaks(1);
  infoText = new Text("texture");
  infoText->getTextStyle().setColor(0.3f, 0.3f, 0.3f, 1.0f);
  add(SmartReference<Control>(infoText.get()));
  setDockable(true);
  setMinWidth(440.0f);
  setMinHeight(492.0f);
  setPreferredWidth(458.0f);
  setPreferredHeight(506.0f);
  setQuad(GUIQuad::rect(0.0f, 0.0f, 440.0f, 492.0f));
  setHidden(true);
}

PictureWindow::~PictureWindow() {
  canvas->onDrag = nullptr;
  textureRef = nullptr;
}

void PictureWindow::setQuad(const GUIQuad& p_quad) {
  if (canvas) canvas->getQuad().setRect(0.0f, 0.0f, p_quad.width() - 12.0f, p_quad.height() - 52.0f);
  AutoWindow::setQuad(p_quad);
  layout();
  // The rows above the canvas take more than the 52 units when their controls wrap onto a
  // second row (the labels' widths depend on the font): the canvas then gives up the overflow,
  // so the information line stays inside the window.
  if (!canvas || !infoText) return;
  const float overflow = marginY - infoText->getQuad().bottom();
  if (overflow <= 0.0f) return;
  const float height = std::max(0.0f, canvas->getQuad().height() - std::ceil(overflow));
  canvas->getQuad().setRect(0.0f, 0.0f, canvas->getQuad().width(), height);
  layout();
}

std::string PictureWindow::infoFor(const TextureResource& p_texture, const char* p_name) {
  const cpr::TextureDesc& desc = p_texture.desc();
  const char* named = p_texture.name() && *p_texture.name() ? p_texture.name() : p_name;
  const std::string file = named ? pathFileName(named) : std::string();
  char line[512];
  std::snprintf(line, sizeof(line), "%s:  %i x %i / %i bpp / %.1f MB", file.c_str(), static_cast<int>(desc.width),
                static_cast<int>(desc.height), static_cast<int>(cpr::bitsPerPixel(desc.format)),
                static_cast<double>(desc.computeSize()) / 1048576.0);
  return line;
}

void PictureWindow::showTexture(SmartReference<TextureResource> p_texture, const char* p_name) {
  clearTexture();
  setText(p_name ? p_name : kTitle);
  if (p_name) textureName = p_name;
  canvas->setTexture(p_texture);
  describe(p_texture.get());
  layout();
}

void PictureWindow::describe(const TextureResource* p_texture) {
  const bool volume = p_texture && p_texture->desc().type == cpr::TEXTURE_3D;
  const char* label = volume ? "Z Coordinate" : "Mip Bias Preview";
  if (slider->getText() != std::string(label)) {
    slider->setText(label);
    slider->setRange(0.0f, volume ? 1.0f : 9.0f);
    if (volume)
      slider->bindFloat(&GUIDraw::texture3DParams()[0]);
    else
      slider->bindFloat(&mipBias);
  }
  const std::string info = p_texture ? infoFor(*p_texture, textureName.c_str()) : std::string("texture");
  if (infoText->getText() != info) infoText->setText(info.c_str());
}

void PictureWindow::showTextureRef(SmartReference<TextureResource>* p_reference, const char* p_name) {
  showTexture(p_reference ? *p_reference : SmartReference<TextureResource>(), p_name);
  textureRef = p_reference;
}

void PictureWindow::clearTexture() {
  mipBias = 0.0f;
  if (canvas->samplerMipBias() != 0.0f) canvas->recreateSampler(0.0f);
  canvas->setTexture(nullptr);
  textureRef = nullptr;
  textureName.clear();
  // An empty window says so: the title and line of the picture it no longer shows would name
  // a file that is not there (after a dropped file that did not load, or when shown again).
  setText(kTitle);
  describe(nullptr);
}

SmartReference<TextureResource> PictureWindow::currentTexture() const {
  return textureRef ? *textureRef : canvas->getTexture();
}

void PictureWindow::animateSelf() {
  AutoWindow::animateSelf();
  SmartReference<TextureResource> t = currentTexture();
  // A followed handle is shown as it is now: a texture loaded into the slot with its own line
  // and slider, an emptied slot as an empty window, not the picture the slot no longer holds.
  if (textureRef) {
    if (canvas->getTexture().get() != t.get()) canvas->setTexture(t);
    describe(t.get());
  }
  if (!t) return;
  if (canvas->getTexture().get() != t.get()) canvas->setTexture(t);
  if (canvas->samplerMipBias() != mipBias) canvas->recreateSampler(mipBias);
  canvas->setChannelMask(showRed ? 1.0f : 0.0f, showGreen ? 1.0f : 0.0f, showBlue ? 1.0f : 0.0f, 1.0f);
  canvas->setAlphaDisplay(showAlpha);
}

namespace {

const DragPayloadFiles* imageFiles(const SmartReference<DragPayload>& p_payload) {
  const auto* files = dynamic_cast<const DragPayloadFiles*>(p_payload.get());
  if (!files || files->files.empty() || !pathHasFileType(files->files[0].c_str(), imageFileTypes())) return nullptr;
  return files;
}

}  // namespace

bool PictureWindow::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  return imageFiles(p_payload) != nullptr;
}

bool PictureWindow::drop(float, float, SmartReference<DragPayload> p_payload) {
  const DragPayloadFiles* files = imageFiles(p_payload);
  if (!files) return false;
  const std::string path = files->files[0];
  // A picture file that does not load is still taken: the loader logged why, and the window is
  // left empty rather than showing the previous picture under the new file's drop.
  ImageHandle image = loadImageFile(path.c_str(), true);
  SmartReference<TextureResource> texture;
  if (image) {
    cpr::TextureDesc desc;
    desc.sRGB = 1;
    texture = createTextureResource(desc, image, TEXTURE_FLAG_SRGB);
  }
  if (texture)
    showTexture(texture, path.c_str());
  else
    clearTexture();
  return true;
}

void PictureWindow::onHide() { clearTexture(); }

}  // namespace orvo
