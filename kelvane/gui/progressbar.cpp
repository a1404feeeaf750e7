#include "gui/progressbar.h"

#include <cmath>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"

namespace orvo {

ProgressBar::ProgressBar()
    : background(loadControlImageSRGB("browserprogressbg.tga")), bar(loadControlImageSRGB("browserprogressbar.tga")) {}

ProgressBar::~ProgressBar() {
  transfer = nullptr;
  background = nullptr;
  bar = nullptr;
}

void ProgressBar::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  textStyle.setBoxWidth(quad.width());
}

int32_t ProgressBar::percent(uint64_t p_received, uint64_t p_total) {
  // A total of 0 (not known yet) shows no bar rather than dividing by zero.
  if (p_received == 0 || p_total == 0) return 0;
  // A peer that sends more than it announced fills the bar, never more than the bar's own width.
  if (p_received >= p_total) return 100;
  return static_cast<int32_t>(std::lround(static_cast<double>(p_received) / static_cast<double>(p_total) * 100.0));
}

const char* ProgressBar::label(uint64_t p_received) { return p_received == 0 ? "Queued" : "Downloading"; }

void ProgressBar::drawSelf() {
  if (!transfer || !transfer->active) return;
  const float L = quad.left(), B = quad.bottom(), W = quad.width(), H = quad.height();
  GUIDraw::setBlendMode(2);
  if (background) {
    GUIDraw::bindProgram(&background->texture(), 0);
    GUIDraw::addQuad(GUIQuad::rect(L, B, quad.right() - 1.0f, quad.top()));
    GUIDraw::flush();
  }
  const int32_t p = percent(transfer->received, transfer->total);
  if (p > 0 && bar) {
    GUIQuad q;
    q.setRect(L, B, L + W * static_cast<float>(p) / 100.0f, quad.top());
    GUIDraw::bindProgram(&bar->texture(), 0);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  GUIDraw::setBlendMode(1);
  TextStyle style = textStyle;
  style.setColor(1.0f, 1.0f, 1.0f, 1.0f);
  style.setBoxWidth(W);
  const char* text = label(transfer->received);
  float tw = 0.0f, th = 0.0f;
  measureText(style, tw, th, text);
  cpr::Mat::push();
  cpr::Mat::translate2D(L, B + std::round((H - th) * 0.5f));
  drawTextCentredLines(style, "%s", text);
  cpr::Mat::pop();
}

}  // namespace orvo
