// Pure parts of the SDL desktop: the scale from the environment or the X resources, the pen
// sample from XInput2 valuators, and the rectangle of a border drag.
#include <gtest/gtest.h>

#include "sdldesktop/sdldesktop.h"
#include "sdldesktop/sdlframe.h"
#include "sdldesktop/xinputpen.h"

namespace {

TEST(SdlDesktop, ScaleFromTheEnvironmentOrTheXftResource) {
  EXPECT_FLOAT_EQ(platform::SdlDesktop::scaleFromText("1.5"), 1.5f);
  for (const char* bad : {"", "x", "1.5x", "0.1", "9"}) EXPECT_EQ(platform::SdlDesktop::scaleFromText(bad), 0.0f) << bad;
  EXPECT_FLOAT_EQ(platform::SdlDesktop::scaleFromResources("Xcursor.size:\t24\nXft.dpi:\t144\n"), 1.5f);
  EXPECT_FLOAT_EQ(platform::SdlDesktop::scaleFromResources("Xft.dpi:\t96"), 1.0f);
  EXPECT_EQ(platform::SdlDesktop::scaleFromResources("Xft.antialias:\t1\n"), 0.0f);
  EXPECT_EQ(platform::SdlDesktop::scaleFromResources(""), 0.0f);
}

TEST(XInputPen, SampleScalesPressureAndTiltFromTheDeviceAxes) {
  platform::XInputPen::Device pen;
  pen.pressure = {2, 0.0, 2048.0};
  pen.tiltX = {3, -64.0, 63.0};
  pen.tiltY = {4, -64.0, 63.0};
  double values[6] = {0, 0, 1024.0, 32.0, -64.0, 0};
  bool set[6] = {true, true, true, true, true, false};
  orvo::PenSample previous;
  orvo::PenSample s = platform::XInputPen::sample(pen, values, set, 6, previous);
  EXPECT_EQ(s.kind, 1);
  EXPECT_FLOAT_EQ(s.pressure, 0.5f);
  EXPECT_FLOAT_EQ(s.tiltX, 0.5f);
  EXPECT_FLOAT_EQ(s.tiltY, -1.0f);
  // Axes an event leaves out keep their values; the eraser end is kind 2.
  pen.eraser = true;
  set[3] = set[4] = false;
  values[2] = 4096.0;  // beyond the range: full pressure
  s = platform::XInputPen::sample(pen, values, set, 6, s);
  EXPECT_EQ(s.kind, 2);
  EXPECT_FLOAT_EQ(s.pressure, 1.0f);
  EXPECT_FLOAT_EQ(s.tiltX, 0.5f);
  EXPECT_EQ(platform::XInputPen::axisOfLabel("Abs Pressure"), 0);
  EXPECT_EQ(platform::XInputPen::axisOfLabel("Abs Tilt Y"), 2);
  EXPECT_EQ(platform::XInputPen::axisOfLabel("Rel X"), -1);
}

TEST(SdlFrame, BorderDragStopsAtTheMinimumSize) {
  // Window (100, 100)-(500, 400); minimum 60 x 40 pixels.
  struct Case {
    uint32_t edges;  // 1 left, 2 top, 4 right, 8 bottom
    int32_t cx, cy;
    int32_t rect[4];
  };
  const Case cases[] = {
      {4, 650, 0, {100, 100, 650, 400}},
      {4, 120, 0, {100, 100, 160, 400}},   // the right edge cannot pass left + minimum
      {1, 300, 0, {300, 100, 500, 400}},
      {1, 900, 0, {440, 100, 500, 400}},   // the left edge stops at right - minimum
      {2 | 1, 50, 390, {50, 360, 500, 400}},
      {8, 0, 90, {100, 100, 500, 140}},
  };
  for (const Case& c : cases) {
    int32_t rect[4] = {100, 100, 500, 400};
    const int32_t onTheEdge[4] = {0, 0, 0, 0};
    platform::SdlFrame::resizeRect(c.edges, c.cx, c.cy, 60, 40, onTheEdge, rect);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rect[i], c.rect[i]) << "edges " << c.edges << " side " << i;
  }
  // Grabbed two pixels inside the right edge, a drag of 100 moves the edge by 100.
  int32_t rect[4] = {100, 100, 500, 400};
  const int32_t grab[4] = {-398, 0, 2, 0};
  platform::SdlFrame::resizeRect(4, 598, 0, 60, 40, grab, rect);
  EXPECT_EQ(rect[2], 600);
}

}  // namespace
