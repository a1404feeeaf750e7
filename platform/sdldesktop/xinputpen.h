// Pen input through XInput2 (stand-in for Wintab): pressure and tilt from the valuators a
// tablet's driver labels "Abs Pressure", "Abs Tilt X" and "Abs Tilt Y", read on a connection
// of its own to the X display (so that SDL's own event handling stays as it is) for the main
// frame's window. A device whose name holds "eraser" is the pen's eraser end.
//
// The pen is in range while the pointer's events come from a tablet device; an event from any
// other device, or the pointer leaving the window, takes it out of range. While in range the
// pen also drives the input's pointer position, so that it works as a mouse with pressure.
// Without a tablet nothing is opened and the mouse gives full pressure (the frames do that).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/input.h"

struct _XDisplay;  // Xlib's Display

namespace platform {

class XInputPen {
 public:
  struct Axis {
    int32_t number = -1;  // valuator number on its device; -1 when the device has none
    double minimum = 0.0, maximum = 1.0;
  };
  struct Device {
    int32_t id = 0;
    std::string name;
    bool eraser = false;
    Axis pressure, tiltX, tiltY;
  };

  XInputPen() = default;
  ~XInputPen();
  XInputPen(const XInputPen&) = delete;
  XInputPen& operator=(const XInputPen&) = delete;

  // Looks for tablet devices on the display and selects their events on the window; false
  // (nothing kept open) when there is no display, no XInput2 or no tablet.
  bool open(const char* p_displayName, unsigned long p_window);
  bool isOpen() const { return m_display != nullptr; }
  const std::vector<Device>& devices() const { return m_devices; }

  // Reads the waiting events into the input's pen block (and pointer position while the pen
  // is in range). p_clientHeight: the window's height in pixels.
  void poll(orvo::Input& r_input, float p_dpiScale, int32_t p_clientHeight);

  // The pen sample from one event's valuators (values[k] holds valuator k when set[k]): the
  // pressure scaled from the axis's range to 0..1, the tilts to -1..1 by the larger of the
  // range's two ends; axes the device lacks or the event leaves out keep p_previous's values.
  static orvo::PenSample sample(const Device& p_device, const double* p_values, const bool* p_set, int32_t p_count,
                                const orvo::PenSample& p_previous);
  // Whether a valuator label names one of the three axes (0 pressure, 1 tilt x, 2 tilt y; -1 none).
  static int32_t axisOfLabel(const char* p_label);

 private:
  void close();

  ::_XDisplay* m_display = nullptr;
  unsigned long m_window = 0;
  int m_opcode = 0;
  std::vector<Device> m_devices;
};

}  // namespace platform
