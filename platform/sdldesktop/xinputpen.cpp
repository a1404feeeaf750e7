#include "sdldesktop/xinputpen.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/log.h"

namespace platform {

namespace {

bool containsWord(const std::string& p_text, const char* p_word) {
  std::string lower = p_text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower.find(p_word) != std::string::npos;
}

double scaled(double p_value, const XInputPen::Axis& p_axis) {
  const double range = p_axis.maximum - p_axis.minimum;
  return range > 0.0 ? std::clamp((p_value - p_axis.minimum) / range, 0.0, 1.0) : 0.0;
}

double tilt(double p_value, const XInputPen::Axis& p_axis) {
  const double reach = std::max(std::fabs(p_axis.minimum), std::fabs(p_axis.maximum));
  return reach > 0.0 ? std::clamp(p_value / reach, -1.0, 1.0) : 0.0;
}

}  // namespace

XInputPen::~XInputPen() { close(); }

void XInputPen::close() {
  if (m_display) XCloseDisplay(m_display);
  m_display = nullptr;
  m_devices.clear();
}

int32_t XInputPen::axisOfLabel(const char* p_label) {
  if (!p_label) return -1;
  if (std::strcmp(p_label, "Abs Pressure") == 0) return 0;
  if (std::strcmp(p_label, "Abs Tilt X") == 0) return 1;
  if (std::strcmp(p_label, "Abs Tilt Y") == 0) return 2;
  return -1;
}

bool XInputPen::open(const char* p_displayName, unsigned long p_window) {
  close();
  Display* display = XOpenDisplay(p_displayName);
  if (!display) return false;
  int event = 0, error = 0, major = 2, minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &m_opcode, &event, &error) || XIQueryVersion(display, &major, &minor) != Success) {
    XCloseDisplay(display);
    return false;
  }
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    const XIDeviceInfo& d = info[i];
    if (d.use != XISlavePointer && d.use != XIFloatingSlave) continue;
    Device device;
    device.id = d.deviceid;
    device.name = d.name ? d.name : "";
    device.eraser = containsWord(device.name, "eraser");
    for (int c = 0; c < d.num_classes; ++c) {
      if (d.classes[c]->type != XIValuatorClass) continue;
      const XIValuatorClassInfo* v = reinterpret_cast<const XIValuatorClassInfo*>(d.classes[c]);
      char* label = v->label ? XGetAtomName(display, v->label) : nullptr;
      Axis axis;
      axis.number = v->number;
      axis.minimum = v->min;
      axis.maximum = v->max;
      switch (axisOfLabel(label)) {
        case 0: device.pressure = axis; break;
        case 1: device.tiltX = axis; break;
        case 2: device.tiltY = axis; break;
        default: break;
      }
      if (label) XFree(label);
    }
    if (device.pressure.number >= 0) m_devices.push_back(device);
  }
  if (info) XIFreeDeviceInfo(info);
  if (m_devices.empty()) {
    XCloseDisplay(display);
    return false;
  }
  // Every pointer event on the window, from whichever device: a tablet's bring the pen into
  // range, the others take it out.
  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask, XI_Motion);
  XISetMask(mask, XI_ButtonPress);
  XISetMask(mask, XI_ButtonRelease);
  XISetMask(mask, XI_Leave);
  XIEventMask selection{XIAllMasterDevices, static_cast<int>(sizeof(mask)), mask};
  XISelectEvents(display, p_window, &selection, 1);
  XFlush(display);
  m_display = display;
  m_window = p_window;
  orvo::logInfo("Opened a tablet interface");
  return true;
}

orvo::PenSample XInputPen::sample(const Device& p_device, const double* p_values, const bool* p_set, int32_t p_count,
                                  const orvo::PenSample& p_previous) {
  orvo::PenSample s = p_previous;
  s.kind = p_device.eraser ? 2 : 1;
  auto read = [&](const Axis& p_axis, double& r_value) {
    if (p_axis.number < 0 || p_axis.number >= p_count || !p_set[p_axis.number]) return false;
    r_value = p_values[p_axis.number];
    return true;
  };
  double v = 0.0;
  if (read(p_device.pressure, v)) s.pressure = static_cast<float>(scaled(v, p_device.pressure));
  if (read(p_device.tiltX, v)) s.tiltX = static_cast<float>(tilt(v, p_device.tiltX));
  if (read(p_device.tiltY, v)) s.tiltY = static_cast<float>(tilt(v, p_device.tiltY));
  return s;
}

void XInputPen::poll(orvo::Input& r_input, float p_dpiScale, int32_t p_clientHeight) {
  if (!m_display) return;
  orvo::Input::PenState& pen = r_input.pen;
  while (XPending(m_display)) {
    XEvent event;
    XNextEvent(m_display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie)) continue;
    const XIDeviceEvent* e = static_cast<const XIDeviceEvent*>(cookie->data);
    const auto device = std::find_if(m_devices.begin(), m_devices.end(), [&](const Device& d) { return d.id == e->sourceid; });
    if (cookie->evtype == XI_Leave || device == m_devices.end()) {
      pen.inRange = false;
      pen.sample.kind = 0;
      XFreeEventData(m_display, cookie);
      continue;
    }
    // Valuator values come packed in the order of the set bits of their mask.
    constexpr int32_t kMaxValuators = 64;
    double values[kMaxValuators] = {};
    bool set[kMaxValuators] = {};
    const double* packed = e->valuators.values;
    for (int32_t k = 0; k < std::min<int32_t>(e->valuators.mask_len * 8, kMaxValuators); ++k) {
      if (!XIMaskIsSet(e->valuators.mask, k)) continue;
      set[k] = true;
      values[k] = *packed++;
    }
    r_input.previousPen = pen;
    pen.inRange = true;
    pen.sample = sample(*device, values, set, kMaxValuators, pen.sample);
    const float x = static_cast<float>(e->event_x) / p_dpiScale;
    const float y = (static_cast<float>(p_clientHeight) - static_cast<float>(e->event_y)) / p_dpiScale;
    pen.dx = x - pen.x;
    pen.dy = y - pen.y;
    pen.x = x;
    pen.y = y;
    r_input.mouse.x = static_cast<int32_t>(x);
    r_input.mouse.y = static_cast<int32_t>(y);
    for (int32_t b = 0; b < orvo::Input::kPenButtonCount; ++b) {
      const bool down = b + 1 < e->buttons.mask_len * 8 && XIMaskIsSet(e->buttons.mask, b + 1);
      orvo::KeyState& state = pen.buttons[b];
      state.pressed = down && !state.down;
      state.released = !down && state.down;
      state.down = down;
    }
    XFreeEventData(m_display, cookie);
  }
}

}  // namespace platform
