// STAND-INS for services of other subsystems that the scene holds or calls, marked so that
// each is replaced when its subsystem lands:
//   - VPTool and ToolSlot (viewport tools): a tool answers its four-character type code and
//     the scene renderer's UI operations (empty here); the scene keeps the active,
//     remembered and temporary tool.
//   - ProgressWindow (application shell): the progress and cancel button a long read reports
//     to.
#pragma once

#include <cstdint>

#include "core/bounds.h"
#include "core/matrix.h"
#include "core/smartreference.h"
#include "scene/fourcc.h"

namespace orvo {

enum VPToolCode : uint32_t {
  VPTOOL_TRANSFORM = fourCC("XFRM"),
  VPTOOL_SELECTION_ONLY = fourCC("SLCT"),
  VPTOOL_AREA_MARQUEE = fourCC("SASM"),
  VPTOOL_AREA_ELLIPSE = fourCC("SASE"),
  VPTOOL_AREA_LASSO = fourCC("LAPL"),
  VPTOOL_AREA_POLY = fourCC("LAPS"),
};

struct VPDrawRecord;

class VPTool : public SmartReferenceObject {
 public:
  explicit VPTool(uint32_t p_code) : m_code(p_code) {}
  virtual uint32_t getTypeCode() const { return m_code; }
  // What the scene renderer's UI passes call on the active tool (scene/vpguide.h).
  virtual bool wantsDepthPass(const VPDrawRecord&) { return false; }
  virtual void drawUI(const VPDrawRecord&) {}
  virtual void drawOverlay(const VPDrawRecord&) {}

 private:
  uint32_t m_code;
};

struct ToolSlot {
  SmartReference<VPTool> active;
  SmartReference<VPTool> remembered;
  SmartReference<VPTool> temporary;
};

class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void setProgress(float p_fraction) = 0;
  virtual bool isCancelled() = 0;
};

}  // namespace orvo

namespace orvo {

class Light;

// What the clip-plane fit reads of a registered light: its position, rectangle lengths and
// sphere diameter; false for null.
struct LightClipShape {
  Vector3 position{0, 0, 0};
  float lengthX = 0.0f;
  float lengthY = 0.0f;
  float size = 0.0f;
};
bool lightClipShape(const Light* p_light, LightClipShape& r_shape);

}  // namespace orvo
