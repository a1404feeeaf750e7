// kvtool gui: the GUI toolkit's fonts, text layout and theme.
//   gui make-fonts DIR                       the font sheets of data/gui/font, last line "fonts 9"
//   gui font INI TGA SCALE [PADDING]         getFontSheet twice -> ini=... tga=... sheetScale=S
//                                            size=Z key=0x... shared=0|1
//   gui text measure|wrap|elide|index [--font NAME] [--scale S] [--line-spacing L] [--wrap W] ...
//       measure TEXT -> width=W height=H;  wrap WIDTH TEXT -> line=... per line, lines=N
//       elide WIDTH TEXT -> text=...;      index X Y TEXT -> index=N (Y down from the top)
//     in a control's default style (segoeUI9, letter spacing -1/size) or the sheet NAME of
//     data/gui/font, at GUI scale S (default 1); "\t" and "\n" in TEXT stand for tab and break
//   gui theme                                the ten theme colours, "NAME r g b a"
//   gui keys                                 the 86 key names, "N NAME"
//   gui combo MASK KEY [--down K,K...] [--pressed K,...]
//                                            -> text=... pressed=0|1 down=0|1: the shortcut's
//                                            text, whether it fires and whether the key and
//                                            mask are down, with those keys held (--down) and
//                                            newly pressed (--pressed, held too)
//   gui batch N                              program 0 bound, N quads added, two flushes ->
//                                            draws=D (the draws GUI drawing sent)
//   gui draw-text, gui draw-skin             offscreen drawing to PNG (kvtool_gui_draw.cpp)
//   gui draw OUT.png clip17|controls         a built-in control tree drawn to PNG
//                                            (kvtool_gui_gallery.cpp)
//   gui tabs OP..., gui button-size LABEL    a tab bar driven by operations; a button's
//                                            layout size (kvtool_gui_tabs.cpp)
//   gui dock LAYOUT.json [OP]...             a window dock built from a layout record,
//                                            operated on and printed (kvtool_gui_dock.cpp)
//   gui tooltips FILE [--reload FILE2] KEY...  the UI text database loaded, looked up and
//                                            reloaded (kvtool_gui_tooltips.cpp)
//   gui autolayout W H ... ITEM...           an auto-layout panel's item places and content
//                                            size (kvtool_gui_autolayout.cpp)
//   gui bind TYPE INIT OP...                 a value binding, "OP RESULT VAR" per operation
//                                            (kvtool_gui_bind.cpp)
//   gui color srgb2lin|lin2srgb X..., hsv2rgb H S V, rgb2hsv R G B
//                                            the shared colour conversions (kvtool_gui_color.cpp)
//   gui run SCRIPT.kvs [--out DIR]           a GUI script on a headless desktop
//                                            (kvtool_gui_run.cpp)
//   gui geom ..., gui format ...             the triangle helpers and the pixel-format and
//                                            texture-region helpers (kvtool_gui_helpers.cpp)
//   gui screenshot X Y, gui sample-texture FILE U V [--srgb]
//                                            the sampler's screen capture and texel read-back
//                                            (kvtool_gui_sample.cpp)
#include <cstdio>
#include <string>
#include <vector>

#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/textlayout.h"
#include "gui/theme.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_gui.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/texture.h"

namespace {

const char* kUsage =
    "kvtool gui make-fonts DIR\n"
    "kvtool gui font INI TGA SCALE [PADDING]\n"
    "kvtool gui text measure|wrap|elide|index [--font NAME] [--scale S] [--line-spacing L] [--wrap W] ARGS... TEXT\n"
    "kvtool gui theme\n"
    "kvtool gui keys\n"
    "kvtool gui combo MASK KEY [--down K,K...] [--pressed K,...]\n"
    "kvtool gui bind TYPE INIT OP...\n"
    "kvtool gui batch N\n"
    "kvtool gui color srgb2lin|lin2srgb X... | gui color hsv2rgb H S V | gui color rgb2hsv R G B\n"
    "kvtool gui draw-text OUT.png [--font NAME] [--scale S] [--size W H] [--at X Y] [--color RRGGBBAA] TEXT\n"
    "kvtool gui draw-skin OUT.png SKIN W H [--scale S] [--at X Y] [--no-centre]\n"
    "kvtool gui draw OUT.png clip17|controls [--scale S]\n"
    "kvtool gui tabs [--width W] [OP...]\n"
    "kvtool gui button-size LABEL [--icon SKIN] [--compact] [--margins L R T B]\n"
    "kvtool gui dock LAYOUT.json [--scale S] [--window NAME:MINW:MINH[:PREFW:PREFH[:FLAGS]]]... [OP]...\n"
    "kvtool gui tooltips FILE [--reload FILE2] KEY...\n"
    "kvtool gui autolayout W H [--wrap] [--centre] [--spacing MX MY IS RS] [--nolayout] ITEM...\n"
    "kvtool gui run SCRIPT.kvs [--out DIR]\n"
    "kvtool gui geom orient|inside|oddedge|bary2|bary3 ARGS...\n"
    "kvtool gui screenshot X Y\n"
    "kvtool gui sample-texture FILE U V [--srgb]\n"
    "kvtool gui format lowprec F | gui format channel F 0|1 | gui format fits W H MIPS TYPE DEPTH LEVEL SLICE X Y RW RH | gui format fits null | gui format typecode";

int usage() { return kvtool::fail(std::string("gui: usage:\n") + kUsage); }

std::string unescape(const std::string& p_text) {
  std::string out;
  for (size_t i = 0; i < p_text.size(); ++i) {
    if (p_text[i] == '\\' && i + 1 < p_text.size() && (p_text[i + 1] == 't' || p_text[i + 1] == 'n')) {
      out += p_text[i + 1] == 't' ? '\t' : '\n';
      ++i;
    } else {
      out += p_text[i];
    }
  }
  return out;
}

bool readFloat(const std::string& p_text, float& r_value) {
  double value = 0.0;
  if (!kvtool::parseDouble(p_text, value)) return false;
  r_value = static_cast<float>(value);
  return true;
}

int runFont(const kvtool::Args& p_args) {
  if (p_args.size() != 4 && p_args.size() != 5) return usage();
  float scale = 0.0f, padding = 0.0f;
  if (!readFloat(p_args[3], scale) || !(scale > 0.0f) || (p_args.size() == 5 && !readFloat(p_args[4], padding)))
    return kvtool::fail("gui: font: SCALE above 0 and PADDING are numbers");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("gui: font: no usable Vulkan device");
  orvo::SmartReference<orvo::FontSheet> first = orvo::getFontSheet(p_args[1].c_str(), p_args[2].c_str(), scale, padding);
  orvo::SmartReference<orvo::FontSheet> second = orvo::getFontSheet(p_args[1].c_str(), p_args[2].c_str(), scale, padding);
  if (!first) return kvtool::fail("gui: font: the font sheet cannot be loaded");
  orvo::TextStyle style(100.0f);
  style.setFont(orvo::SmartReference<orvo::FontSheet>(first));
  orvo::SmartReference<orvo::TextureResource> texture = first->getTextureResource();
  std::printf("ini=%s tga=%s sheetScale=%g size=%g key=0x%016llx shared=%d\n", first->name(),
              texture && texture->name() ? texture->name() : "", first->getScale(), style.size,
              static_cast<unsigned long long>(orvo::fontSheetKey(p_args[1].c_str(), p_args[2].c_str(), scale, padding)),
              first == second ? 1 : 0);
  texture = nullptr;
  first = second = nullptr;
  style.font = nullptr;
  return (orvo::clearFontSheetCache(), session.close()) ? 0 : 1;
}

int runText(const kvtool::Args& p_args) {
  std::string font;
  float scale = 1.0f, lineSpacing = -1.0f, wrap = -1.0f;
  std::vector<std::string> rest;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& arg = p_args[i];
    bool value = i + 1 < p_args.size();
    if (arg == "--font" && value) {
      font = p_args[++i];
    } else if (arg == "--scale" && value) {
      if (!readFloat(p_args[++i], scale) || !(scale > 0.0f)) return kvtool::fail("gui: text: --scale takes a number above 0");
    } else if (arg == "--line-spacing" && value) {
      if (!readFloat(p_args[++i], lineSpacing)) return kvtool::fail("gui: text: --line-spacing takes a number");
    } else if (arg == "--wrap" && value) {
      if (!readFloat(p_args[++i], wrap)) return kvtool::fail("gui: text: --wrap takes a number");
    } else if (arg == "--validate") {
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.empty()) return usage();
  const std::string verb = rest[0];
  const size_t numbers = verb == "measure" ? 0 : verb == "index" ? 2 : (verb == "wrap" || verb == "elide") ? 1 : 9;
  if (numbers == 9) return kvtool::fail("gui: text: unknown operation '" + verb + "'");
  if (rest.size() != numbers + 2) return usage();
  float values[2] = {};
  for (size_t i = 0; i < numbers; ++i)
    if (!readFloat(rest[1 + i], values[i])) return kvtool::fail("gui: text: '" + rest[1 + i] + "' is not a number");
  const std::string text = unescape(rest.back());
  if (!font.empty() && (font.find('/') != std::string::npos || font.find("..") != std::string::npos))
    return kvtool::fail("gui: text: --font takes the name of a sheet under data/gui/font");

  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("gui: text: no usable Vulkan device");
  int result = 0;
  {
    orvo::TextStyle style = orvo::defaultControlTextStyle(scale);
    if (!font.empty()) {
      const std::string base = "data/gui/font/" + font;
      style.setFont(orvo::getFontSheet((base + ".ini").c_str(), (base + ".tga").c_str(), scale, 0.0f));
      if (style.font) style.letterSpacing = -1.0f / style.size;
    }
    if (!style.font) {
      result = kvtool::fail("gui: text: the font sheet cannot be loaded");
    } else {
      if (lineSpacing >= 0.0f) style.lineSpacing = lineSpacing;
      style.setBoxWidth(wrap);
      if (verb == "measure") {
        float width = 0.0f, height = 0.0f;
        orvo::measureText(style, width, height, text.c_str());
        std::printf("width=%g height=%g\n", width, height);
      } else if (verb == "wrap") {
        style.setBoxWidth(values[0]);
        std::string wrapped = text;
        orvo::wrapText(style, wrapped);
        size_t start = 0, lines = 0;
        for (;;) {
          size_t end = wrapped.find('\n', start);
          std::printf("line=%s\n", wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
          ++lines;
          if (end == std::string::npos) break;
          start = end + 1;
        }
        std::printf("lines=%zu\n", lines);
      } else if (verb == "elide") {
        std::printf("text=%s\n", orvo::elideText(style, text, values[0]).c_str());
      } else {
        std::printf("index=%d\n", orvo::textIndexAt(style, values[0], values[1], text.c_str()));
      }
    }
  }
  if (!(orvo::clearFontSheetCache(), session.close())) return 1;
  return result;
}

int runTheme() {
  struct Entry {
    const char* name;
    const orvo::ThemeColor& (*get)();
  };
  const Entry entries[] = {
      {"themeColorAccent", orvo::themeColorAccent}, {"themeColorGray40", orvo::themeColorGray40},
      {"themeColorGray4D", orvo::themeColorGray4D}, {"themeColorGray26", orvo::themeColorGray26},
      {"themeColorGray6C", orvo::themeColorGray6C}, {"themeColorGray26B", orvo::themeColorGray26B},
      {"themeColorGrayCB", orvo::themeColorGrayCB}, {"themeColorGray6D", orvo::themeColorGray6D},
      {"themeColorWhite", orvo::themeColorWhite},   {"themeColorWhiteB", orvo::themeColorWhiteB},
  };
  for (const Entry& e : entries) {
    const orvo::ThemeColor& c = e.get();
    std::printf("%s %.6f %.6f %.6f %.6f\n", e.name, c.r, c.g, c.b, c.a);
  }
  return 0;
}

// "3,5,72" -> key indices; false for anything else.
bool parseKeyList(const std::string& p_text, std::vector<int32_t>& r_keys) {
  size_t start = 0;
  while (start <= p_text.size()) {
    size_t comma = p_text.find(',', start);
    if (comma == std::string::npos) comma = p_text.size();
    long long key = 0;
    if (!kvtool::parseInt(p_text.substr(start, comma - start), key) || key < 0 || key >= orvo::Input::kKeyCount)
      return false;
    r_keys.push_back(static_cast<int32_t>(key));
    start = comma + 1;
  }
  return true;
}

int runCombo(const kvtool::Args& p_args) {
  if (p_args.size() < 3) return usage();
  long long mask = 0, key = 0;
  if (!kvtool::parseInt(p_args[1], mask) || mask < 0 || mask > 15 || !kvtool::parseInt(p_args[2], key) || key < 0 ||
      key >= orvo::Input::kKeyCount)
    return kvtool::fail("gui: combo: MASK is 0 to 15 and KEY a key index 0 to 85");
  std::vector<int32_t> held, pressed;
  for (size_t i = 3; i < p_args.size(); ++i) {
    const bool value = i + 1 < p_args.size();
    if (p_args[i] == "--down" && value) {
      if (!parseKeyList(p_args[++i], held)) return kvtool::fail("gui: combo: --down takes key indices K,K,...");
    } else if (p_args[i] == "--pressed" && value) {
      if (!parseKeyList(p_args[++i], pressed)) return kvtool::fail("gui: combo: --pressed takes key indices K,K,...");
    } else {
      return usage();
    }
  }
  // A frame in which the held keys go down, then the frame in which the pressed ones do.
  orvo::Input input;
  input.beginFrame();
  for (int32_t k : held) input.key(k).down = 1;
  input.endFrame(0.0);
  input.beginFrame();
  for (int32_t k : pressed) input.key(k).down = 1;
  input.endFrame(0.0);
  orvo::KeyCombo combo{static_cast<uint16_t>(mask), static_cast<int32_t>(key)};
  std::string text;
  combo.toString(text);
  std::printf("text=%s pressed=%d down=%d\n", text.c_str(), combo.isPressed(input) ? 1 : 0,
              input.isKeyComboDown(static_cast<int32_t>(key), static_cast<uint32_t>(mask)) ? 1 : 0);
  return 0;
}

int runBatch(const kvtool::Args& p_args) {
  long long quads = -1;
  if (p_args.size() < 2 || !kvtool::parseInt(p_args[1], quads) || quads < 0 || quads > 1000000)
    return kvtool::fail("gui: batch takes a quad count from 0 to 1000000");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("gui: batch: no usable Vulkan device");
  std::vector<orvo::GUIDraw::Flush> flushes;
  bool made = false;
  {
    cpr::TextureDesc desc;
    desc.width = desc.height = 64;
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    cpr::Texture texture;
    cpr::Output output;
    made = orvo::GUIDraw::init(1.0f) && texture.create(desc, nullptr, 0) && output.createFromTexture(&texture, nullptr);
    if (made) {
      cpr::Render::setOutput(&output);
      cpr::Mat::setMode(cpr::Mat::PROJECTION);
      cpr::Mat::ortho(0, 64, 0, 64, -1, 1, 0);
      cpr::Mat::setMode(cpr::Mat::MODEL);
      orvo::GUIDraw::setRecorder(&flushes);
      orvo::GUIDraw::begin(false);
      orvo::GUIDraw::bindProgram(nullptr, 0);
      orvo::GUIQuad quad;
      quad.setRect(8, 8, 56, 56);
      for (long long i = 0; i < quads; ++i) orvo::GUIDraw::addQuad(quad);
      orvo::GUIDraw::flush();
      orvo::GUIDraw::flush();
      orvo::GUIDraw::end();
      orvo::GUIDraw::setRecorder(nullptr);
      cpr::Render::finish(0);
      cpr::Render::setOutput(nullptr);
    }
    orvo::GUIDraw::shutdown();
  }
  if (!(orvo::clearFontSheetCache(), session.close()) || !made) return kvtool::fail("gui: batch: GUI drawing could not be set up");
  std::printf("draws=%zu\n", flushes.size());
  return 0;
}

int runGui(const kvtool::Args& p_args) {
  const std::string verb = p_args.empty() ? "" : p_args[0];
  if (verb == "make-fonts") return kvtool::runGuiMakeFonts(p_args);
  if (verb == "font") return runFont(p_args);
  if (verb == "text") return runText(p_args);
  if (verb == "theme") return p_args.size() == 1 ? runTheme() : usage();
  if (verb == "keys") {
    if (p_args.size() != 1) return usage();
    for (int32_t k = 0; k < orvo::Input::kKeyCount; ++k) std::printf("%d %s\n", k, orvo::Input::keyName(k));
    return 0;
  }
  if (verb == "combo") return runCombo(p_args);
  if (verb == "bind") return kvtool::runGuiBind(p_args);
  if (verb == "batch") return runBatch(p_args);
  if (verb == "draw-text") return kvtool::runGuiDrawText(p_args);
  if (verb == "draw-skin") return kvtool::runGuiDrawSkin(p_args);
  if (verb == "draw") return kvtool::runGuiDraw(p_args);
  if (verb == "tabs") return kvtool::runGuiTabs(p_args);
  if (verb == "button-size") return kvtool::runGuiButtonSize(p_args);
  if (verb == "dock") return kvtool::runGuiDock(p_args);
  if (verb == "tooltips") return kvtool::runGuiTooltips(p_args);
  if (verb == "autolayout") return kvtool::runGuiAutolayout(p_args);
  if (verb == "run") return kvtool::runGuiRun(p_args);
  if (verb == "color") return kvtool::runGuiColor(p_args);
  // Screen capture, texel read-back and the pixel-format and triangle helpers.
  if (verb == "geom") return kvtool::runGuiGeom(p_args);
  if (verb == "format") return kvtool::runGuiFormat(p_args);
  if (verb == "screenshot") return kvtool::runGuiScreenshot(p_args);
  if (verb == "sample-texture") return kvtool::runGuiSampleTexture(p_args);
  return usage();
}

}  // namespace

KVTOOL_AREA("gui", kUsage, runGui);
