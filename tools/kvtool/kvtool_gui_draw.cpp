// kvtool gui draw-text and draw-skin: GUI drawing into an offscreen target read back to PNG.
//   gui draw-text OUT.png [--font NAME] [--scale S] [--size W H] [--at X Y] [--color RRGGBBAA] TEXT
//       the text in a control's default style (or the sheet NAME of data/gui/font) with its
//       first line's cell on (X, Y) (default 4, 4) of a W x H unit target (default 256 x 64)
//   gui draw-skin OUT.png SKIN W H [--scale S] [--at X Y] [--no-centre]
//       the skin (a name from data/gui/control, or a path from '/') as a nine-slice over
//       (X, Y)-(X + W, Y + H) (default at 4, 4) in white, on a (W + 2X) x (H + 2Y) unit target
// Targets are 8-bit RGBA written as sRGB, ceil(units x S) pixels, cleared to 0, drawn with the
// GUI's premultiplied blending; the PNG's rows run from the top.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/numbertext.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_gui.h"
#include "kvtool_guitarget.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/texture.h"

namespace {

bool readFloat(const std::string& p_text, float& r_value) { return kvtool::parseGuiFloat(p_text, r_value); }

using Target = kvtool::GuiTarget;

}  // namespace

namespace kvtool {

int runGuiDrawText(const Args& p_args) {
  std::string out, font, text;
  float scale = 1.0f, width = 256.0f, height = 64.0f, x = 4.0f, y = 4.0f;
  float colour[4] = {1, 1, 1, 1};
  bool haveText = false;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const size_t left = p_args.size() - i - 1;
    if (a == "--font" && left >= 1) {
      font = p_args[++i];
    } else if (a == "--scale" && left >= 1) {
      if (!readFloat(p_args[++i], scale) || !(scale > 0.0f)) return fail("gui: draw-text: --scale takes a number above 0");
    } else if (a == "--size" && left >= 2) {
      if (!readFloat(p_args[i + 1], width) || !readFloat(p_args[i + 2], height)) return fail("gui: draw-text: --size W H");
      i += 2;
    } else if (a == "--at" && left >= 2) {
      if (!readFloat(p_args[i + 1], x) || !readFloat(p_args[i + 2], y)) return fail("gui: draw-text: --at X Y");
      i += 2;
    } else if (a == "--color" && left >= 1) {
      const std::string hex = p_args[++i];
      if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return fail("gui: draw-text: --color takes RRGGBBAA");
      orvo::parseHexColor(hex.c_str(), colour[0], colour[1], colour[2], colour[3]);
    } else if (a == "--validate") {
    } else if (out.empty()) {
      out = a;
    } else if (!haveText) {
      text = a;
      haveText = true;
    } else {
      return fail("gui: draw-text: unexpected argument '" + a + "'");
    }
  }
  if (out.empty() || !haveText) return fail("gui: usage: kvtool gui draw-text OUT.png [options] TEXT");
  if (!font.empty() && (font.find('/') != std::string::npos || font.find("..") != std::string::npos))
    return fail("gui: draw-text: --font takes the name of a sheet under data/gui/font");
  std::string unescaped;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == 'n')) {
      unescaped += text[++i] == 't' ? '\t' : '\n';
    } else {
      unescaped += text[i];
    }
  }

  GpuSession session(p_args);
  if (!session.isOpen()) return fail("gui: draw-text: no usable Vulkan device");
  bool ok = false;
  {
    Target target;
    orvo::TextStyle style = orvo::defaultControlTextStyle(scale);
    if (!font.empty()) {
      const std::string base = "data/gui/font/" + font;
      style.setFont(orvo::getFontSheet((base + ".ini").c_str(), (base + ".tga").c_str(), scale, 0.0f));
      if (style.font) style.letterSpacing = -1.0f / style.size;
    }
    style.setColor(colour);
    if (style.font && orvo::GUIDraw::init(scale) && target.create(width, height, scale)) {
      orvo::GUIDraw::setScale(scale);
      orvo::GUIDraw::begin(false);
      cpr::Mat::push();
      // The first line's cell sits on (X, Y): its top is one line above.
      cpr::Mat::translate2D(x, y);
      orvo::drawFormattedText(style, "%s", unescaped.c_str());
      cpr::Mat::pop();
      orvo::GUIDraw::end();
      ok = target.save(out);
    }
    orvo::GUIDraw::shutdown();
  }
  if (!(orvo::clearFontSheetCache(), session.close()) || !ok) return fail("gui: draw-text: the text could not be drawn and saved");
  std::printf("%s\n", out.c_str());
  return 0;
}

int runGuiDrawSkin(const Args& p_args) {
  if (p_args.size() < 5) return fail("gui: usage: kvtool gui draw-skin OUT.png SKIN W H [--scale S] [--at X Y] [--no-centre]");
  float width = 0, height = 0, scale = 1.0f, x = 4.0f, y = 4.0f;
  bool centre = true;
  if (!readFloat(p_args[3], width) || !readFloat(p_args[4], height) || !(width > 0) || !(height > 0))
    return fail("gui: draw-skin: W and H are sizes above 0");
  for (size_t i = 5; i < p_args.size(); ++i) {
    const size_t left = p_args.size() - i - 1;
    if (p_args[i] == "--scale" && left >= 1) {
      if (!readFloat(p_args[++i], scale) || !(scale > 0.0f)) return fail("gui: draw-skin: --scale takes a number above 0");
    } else if (p_args[i] == "--at" && left >= 2) {
      if (!readFloat(p_args[i + 1], x) || !readFloat(p_args[i + 2], y)) return fail("gui: draw-skin: --at X Y");
      i += 2;
    } else if (p_args[i] == "--no-centre") {
      centre = false;
    } else if (p_args[i] != "--validate") {
      return fail("gui: draw-skin: unexpected argument '" + p_args[i] + "'");
    }
  }
  GpuSession session(p_args);
  if (!session.isOpen()) return fail("gui: draw-skin: no usable Vulkan device");
  bool ok = false;
  std::string problem = "the skin could not be loaded";
  {
    orvo::SmartReference<orvo::TextureResource> skin = orvo::loadControlImageSRGB(p_args[2].c_str());
    Target target;
    if (skin && orvo::GUIDraw::init(scale) && target.create(width + 2 * x, height + 2 * y, scale)) {
      orvo::GUIDraw::setScale(scale);
      orvo::GUIDraw::begin(false);
      orvo::GUIDraw::bindProgram(&skin->texture(), 0);
      orvo::GUIQuad quad;
      quad.setRect(x, y, x + width, y + height);
      orvo::GUIDraw::drawNineSlice(quad, static_cast<int>(skin->desc().width), static_cast<int>(skin->desc().height),
                                   centre);
      orvo::GUIDraw::flush();
      orvo::GUIDraw::end();
      ok = target.save(p_args[1]);
      if (!ok) problem = "the drawing could not be saved";
    }
    orvo::GUIDraw::shutdown();
  }
  if (!(orvo::clearFontSheetCache(), session.close()) || !ok) return fail("gui: draw-skin: " + problem);
  std::printf("%s\n", p_args[1].c_str());
  return 0;
}

}  // namespace kvtool
