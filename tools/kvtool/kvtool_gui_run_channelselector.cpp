// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the "Active Maps" channel selector.
//   add channelselector NAME W [allowed MASK] [mask MASK]
//       a ChannelSelector W units wide in the current panel over a channel mask of the run
//       (allowed default 0xffffff, mask default allowed); its buttons are named by their labels
//       (text:Albedo) and its change callback logs NAME.change
//   print channelselector NAME
//       channelselector={"mask", "allowed", "height", "buttons": [{"channel", "label", "x", "y",
//       "w", "h", "on"}...]} with button quads in the selector's own space, y down from its top
#include <map>
#include <memory>
#include <string>

#include "gui/channelselector.h"
#include "kvtool_gui_run.h"
#include "material/materialchannels.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

struct SelectorRun {
  std::map<std::string, std::unique_ptr<uint32_t>> masks;
};

// The selector at the width the script asks for: a panel lays it out without stretching it.
class FixedWidthSelector : public orvo::ChannelSelector {
 public:
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override {
    ChannelSelector::getLayoutSize(r_width, r_height, r_stretchX, r_stretchY);
    r_stretchX = false;
  }
};

bool parseMaskToken(const std::string& p_text, uint32_t& r_mask) {
  try {
    size_t used = 0;
    const unsigned long long value = std::stoull(p_text, &used, 0);
    if (used != p_text.size() || value > 0xffffffffull) return false;
    r_mask = uint32_t(value);
    return true;
  } catch (...) {
    return false;
  }
}

// Places one hidden, click-through child per button, named by its label, so that scripts can
// point at a button as text:LABEL.
void nameButtons(orvo::ChannelSelector& r_selector) {
  r_selector.removeAllChildren();
  for (int c = 0; c < orvo::MATERIAL_SURFACE_CHANNELS; ++c) {
    if (!((r_selector.allowedMask >> c) & 1u)) continue;
    SmartReference<orvo::Control> marker(new orvo::Control());
    marker->setText(r_selector.labelFor(c));
    marker->setHitTestable(false);
    marker->setQuad(r_selector.cellRect(c));
    r_selector.addChild(std::move(marker));
  }
}

std::string addChannelSelector(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add channelselector NAME W [allowed MASK] [mask MASK]";
  int width = 0;
  if (p_t.size() < 4 || !runInt(p_t[3], width) || width < 1) return usage;
  const std::string name = p_t[2];
  uint32_t allowed = 0xffffff, mask = 0;
  bool maskGiven = false;
  for (size_t i = 4; i < p_t.size(); i += 2) {
    if (i + 1 >= p_t.size()) return usage;
    uint32_t value = 0;
    if (!parseMaskToken(p_t[i + 1], value)) return usage;
    if (p_t[i] == "allowed") {
      allowed = value;
    } else if (p_t[i] == "mask") {
      mask = value;
      maskGiven = true;
    } else {
      return usage;
    }
  }
  if (!maskGiven) mask = allowed;
  auto& slot = r_state.ext<SelectorRun>().masks[name];
  slot = std::make_unique<uint32_t>(mask);
  SmartReference<orvo::ChannelSelector> selector(new FixedWidthSelector());
  selector->target = slot.get();
  selector->allowedMask = allowed;
  selector->currentMask = mask;
  RunState* state = &r_state;
  selector->onChange = [state, name] { state->logEvent(name, "change"); };
  float w = 0, h = 0;
  bool sx = false, sy = false;
  selector->setQuad(orvo::GUIQuad::rect(0, 0, float(width), 64));
  selector->getLayoutSize(w, h, sx, sy);
  selector->setQuad(orvo::GUIQuad::rect(0, 0, float(width), h));
  nameButtons(*selector);
  return r_state.addToPanel(name, SmartReference<orvo::Control>(selector.get()));
}

std::string printChannelSelector(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print channelselector NAME";
  auto* selector = dynamic_cast<orvo::ChannelSelector*>(r_state.findControl(p_t[2]));
  if (!selector) return "no channel selector '" + p_t[2] + "'";
  float w = 0, h = 0;
  bool sx = false, sy = false;
  selector->getLayoutSize(w, h, sx, sy);
  const uint32_t* mask = selector->target;
  std::string out = "channelselector={\"mask\": " + std::to_string(mask ? *mask : selector->getMask()) +
                    ", \"allowed\": " + std::to_string(selector->allowedMask) + ", \"height\": " + runNum(h) +
                    ", \"buttons\": [";
  const int* order = orvo::channelDisplayOrder();
  const float top = selector->getQuad().height();
  bool first = true;
  for (int i = 0; i < orvo::MATERIAL_SURFACE_CHANNELS; ++i) {
    const int c = order[i];
    if (!((selector->allowedMask >> c) & 1u)) continue;
    const orvo::GUIQuad cell = selector->cellRect(c);
    out += std::string(first ? "" : ", ") + "{\"channel\": " + std::to_string(c) + ", \"label\": \"" +
           selector->labelFor(c) + "\", \"x\": " + runNum(cell.left()) + ", \"y\": " + runNum(top - cell.top()) +
           ", \"w\": " + runNum(cell.width()) + ", \"h\": " + runNum(cell.height()) +
           ", \"on\": " + runBool((selector->getMask() >> c) & 1u) + "}";
    first = false;
  }
  r_state.print(out + "]}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_ADD("channelselector", addChannelSelector);
KVTOOL_GUI_RUN_PRINT("channelselector", printChannelSelector);

}  // namespace kvtool
