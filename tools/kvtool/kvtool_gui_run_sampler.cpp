// kvtool gui run: the screen colour sampler, its loupe and its input frame.
//   screen FILE.png                 the headless desktop's screen content (screen pixels from
//                                   (0, 0)); its captures answer from it
//   sampler start [mode M] [channel C] [target T] [label TEXT]
//                                   spawnActive with that request -> sampler=true|false
//   sampler stop | mode M | channel C
//                                   stopColorSampler, setSampleMode, setSampleChannel
//                                   -> sampler=true|false
//   print sampler                   sampler={"running", "mode", "cursor": [x, y], "gui": [gx, gy],
//                                   "slots": [...valid ones], "source", "loupe", "frame",
//                                   "cursor": kind, "screenshots": N}
//   loupe FILE.png [mode M] CH:R:G:B,...
//                                   the loupe of those colours drawn alone by drawLoupe at the
//                                   centre of a 180 x 180 target
// The run's sampler stands in for the editor's: it is made and installed on first use, with the
// input frame window registered as "colorsampleroverlay", and follows the cursor after every
// pass as the editor's update does.
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "core/cursor.h"
#include "gui/guidraw.h"
#include "gui/screenshot.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "headlessdesktop/headlessdesktop.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"
#include "viewport/colorsampler.h"
#include "viewport/colorsamplerinputframe.h"
#include "viewport/colorsampleroverlay.h"

namespace kvtool {

namespace {

bool frameExists(orvo::UIFrame* p_frame) {
  for (orvo::UIFrame* f : orvo::UIFrame::getOpenFrames())
    if (f == p_frame) return true;
  for (orvo::UIFrame* f : orvo::UIFrame::getPendingFrames())
    if (f == p_frame) return true;
  return false;
}

// The run's sampler, installed while the run lasts.
struct SamplerRun {
  SamplerRun() {
    sampler = std::make_unique<orvo::ColorSampler>();
    orvo::ColorSampler::install(sampler.get());
    orvo::ColorSamplerInputFrame::instance();
  }
  ~SamplerRun() {
    // The run's frames may be gone already: the input frame forgets a frame that no longer
    // exists before the run stops.
    if (orvo::ColorSamplerInputFrame* window = orvo::ColorSamplerInputFrame::existing())
      if (window->frame && !frameExists(window->frame)) window->frame = nullptr;
    sampler->stopIfActive();
    orvo::ColorSampler::install(nullptr);
    sampler.reset();
    orvo::ColorSamplerInputFrame::releaseInstance();
    orvo::ScreenShot::releaseAll();
  }
  std::unique_ptr<orvo::ColorSampler> sampler;
};

orvo::ColorSampler& runSampler(RunState& r_state) { return *r_state.ext<SamplerRun>().sampler; }

std::string runScreen(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "screen FILE.png";
  if (!r_state.desktop) return r_state.headlessOnly("screen");
  std::string error;
  orvo::ImageHandle image = orvo::loadImageFile(p_t[1].c_str(), true, &error);
  if (image) image = orvo::convertImageFormat(image, cpr::BGRA8);
  if (!image || !image->isAllocated()) return "cannot read '" + p_t[1] + "'" + (error.empty() ? "" : ": " + error);
  const uint32_t w = image->width(), h = image->height();
  const uint8_t* data = image->level(0, 0).data;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  // Images keep their rows bottom first; the screen's rows go from the top.
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = data + size_t(h - 1 - y) * w * 4;
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* out = rgb.data() + (size_t(y) * w + x) * 3;
      out[0] = row[x * 4 + 2];
      out[1] = row[x * 4 + 1];
      out[2] = row[x * 4 + 0];
    }
  }
  r_state.desktop->setScreenImage(int32_t(w), int32_t(h), std::move(rgb));
  return "";
}

std::string runSamplerCommand(RunState& r_state, const Tokens& p_t) {
  const char* usage = "sampler start [mode M] [channel C] [target T] [label TEXT] | stop | mode M | channel C";
  if (p_t.size() < 2) return usage;
  orvo::ColorSampler& sampler = runSampler(r_state);
  bool result = false;
  const std::string& op = p_t[1];
  int value = 0;
  if (op == "start") {
    orvo::ColorSampleRequest request;
    for (size_t i = 2; i < p_t.size(); i += 2) {
      if (i + 1 >= p_t.size()) return usage;
      const std::string& key = p_t[i];
      if (key == "label") {
        request.label = p_t[i + 1];
        continue;
      }
      if (!runInt(p_t[i + 1], value)) return usage;
      if (key == "mode")
        request.sampleMode = value;
      else if (key == "channel")
        request.sampleChannel = value;
      else if (key == "target")
        request.targetChannel = value;
      else
        return usage;
    }
    // Each sample is logged as the clients' callbacks would see it.
    orvo::ColorSampler* s = &sampler;
    RunState* run = &r_state;
    sampler.pickedCallback = [run] { run->logEvent("sampler", "picked"); };
    sampler.changedCallback = [run] { run->logEvent("sampler", "changed"); };
    sampler.cancelledCallback = [s, run] {
      run->logEvent("sampler", "cancelled");
      s->stopColorSampler();
    };
    result = sampler.spawnActive(request);
  } else if (op == "stop" && p_t.size() == 2) {
    result = sampler.stopColorSampler();
  } else if (op == "mode" && p_t.size() == 3 && runInt(p_t[2], value)) {
    result = sampler.setSampleMode(value);
  } else if (op == "channel" && p_t.size() == 3 && runInt(p_t[2], value)) {
    sampler.setSampleChannel(value);
    result = true;
  } else {
    return usage;
  }
  r_state.print("sampler=" + runBool(result));
  return "";
}

std::string colorJson(const float* p_rgba) {
  std::string out("[");
  for (int i = 0; i < 4; ++i) {
    out += runNum(p_rgba[i]);
    out += i < 3 ? ", " : "]";
  }
  return out;
}

std::string printSampler(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print sampler";
  orvo::ColorSampler& sampler = runSampler(r_state);
  std::string slots;
  for (int c = 0; c < orvo::kColorSampleChannels; ++c) {
    if (!sampler.slots[c].valid) continue;
    if (!slots.empty()) slots += ", ";
    slots += "{\"channel\": " + std::to_string(c) + ", \"color\": " + colorJson(sampler.slots[c].colour) +
             ", \"valid\": true}";
  }
  std::string loupe = "null";
  if (orvo::ColorSamplerOverlay* overlay = orvo::getOverlay())
    loupe = "{\"visible\": " + runBool(overlay->visible) + ", \"count\": " + std::to_string(overlay->sampleCount) +
            ", \"suppressed\": " + runBool(overlay->suppressed) + ", \"drawable\": " + runBool(orvo::isLoupeDrawable()) +
            "}";
  std::string frame = "null";
  if (orvo::UIFrame* f = orvo::getInputFrameUIFrame())
    frame = "{\"shown\": " + runBool(orvo::isInputFrameShown()) + ", \"x\": " + std::to_string(f->placedX()) +
            ", \"y\": " + std::to_string(f->placedY()) + "}";
  r_state.print("sampler={\"running\": " + runBool(sampler.waitingForInput()) +
                ", \"mode\": " + std::to_string(sampler.getSampleMode()) + ", \"cursor\": [" +
                std::to_string(sampler.cursorScreenX) + ", " + std::to_string(sampler.cursorScreenY) + "], \"gui\": [" +
                runNum(sampler.cursorGuiX) + ", " + runNum(sampler.cursorGuiY) + "], \"slots\": [" + slots +
                "], \"source\": {\"kind\": " + std::to_string(sampler.source.kind) +
                ", \"channels\": " + std::to_string(sampler.source.channels) + "}, \"loupe\": " + loupe +
                ", \"frame\": " + frame + ", \"cursor\": " + std::to_string(orvo::cursorKind()) +
                ", \"screenshots\": " + std::to_string(orvo::ScreenShot::all().size()) + "}");
  return "";
}

std::string runLoupe(RunState& r_state, const Tokens& p_t) {
  const char* usage = "loupe FILE.png [mode M] CH:R:G:B,...";
  if (p_t.size() != 3 && p_t.size() != 5) return usage;
  const std::string& file = p_t[1];
  if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
    return "loupe takes a plain file name (it is written into the --out folder)";
  orvo::ColorSampler& sampler = runSampler(r_state);
  int mode = sampler.getSampleMode();
  if (p_t.size() == 5 && (p_t[2] != "mode" || !runInt(p_t[3], mode))) return usage;
  orvo::ColorSampleSlot slots[orvo::kColorSampleChannels];
  std::stringstream list(p_t.back());
  for (std::string item; std::getline(list, item, ',');) {
    int channel = 0;
    float rgb[3];
    std::stringstream fields(item);
    std::string part;
    std::vector<std::string> parts;
    while (std::getline(fields, part, ':')) parts.push_back(part);
    if (parts.size() != 4 || !runInt(parts[0], channel) || channel < 0 || channel >= orvo::kColorSampleChannels)
      return "loupe: a colour is CH:R:G:B with a channel of 0..23";
    for (int i = 0; i < 3; ++i)
      if (!runFloat(parts[size_t(i) + 1], rgb[i])) return "loupe: a colour is CH:R:G:B";
    for (int i = 0; i < 3; ++i) slots[channel].colour[i] = rgb[i];
    slots[channel].colour[3] = 1.0f;
    slots[channel].valid = 1;
  }
  sampler.request.sampleMode = mode;
  // A loupe of its own when no run holds one; the run's is left as it was.
  const bool own = orvo::getOverlay() == nullptr;
  if (own) orvo::createOverlayAndFrame();
  orvo::ColorSamplerOverlay* overlay = orvo::getOverlay();
  float kept[orvo::kColorSampleChannels][4];
  std::memcpy(kept, overlay->colours, sizeof(kept));
  const int32_t keptCount = overlay->sampleCount;
  orvo::publishSamples(slots);
  std::string problem;
  {
    GuiTarget target;
    if (!target.create(180.0f, 180.0f, 1.0f)) {
      problem = "the loupe's target could not be made";
    } else {
      orvo::GUIDraw::setScale(1.0f);
      orvo::drawLoupe(90.0f, 90.0f, 1.0f);
      const std::string path = r_state.outDir + "/" + file;
      if (!target.save(path)) problem = "cannot write '" + path + "'";
    }
  }
  std::memcpy(overlay->colours, kept, sizeof(kept));
  overlay->sampleCount = keptCount;
  if (own) orvo::destroyOverlayAndFrame();
  return problem;
}

// The editor's per-pass sampler step, for a run that uses the sampler.
void afterPass(RunState&) {
  if (orvo::ColorSampler* sampler = orvo::ColorSampler::get()) sampler->update();
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("screen", runScreen);
KVTOOL_GUI_RUN_COMMAND("sampler", runSamplerCommand);
KVTOOL_GUI_RUN_COMMAND("loupe", runLoupe);
KVTOOL_GUI_RUN_PRINT("sampler", printSampler);
KVTOOL_GUI_RUN_PASS_HOOK(afterPass);

}  // namespace kvtool
