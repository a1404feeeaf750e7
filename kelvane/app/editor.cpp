#include "app/editor.h"

#include <algorithm>

#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"

namespace orvo {

MainFrameGeometry mainFrameGeometry(const MonitorInfo& p_primary) {
  const float s = p_primary.scale > 0.0f ? p_primary.scale : 1.0f;
  const float workWidth = static_cast<float>(p_primary.workWidth);
  const float workHeight = static_cast<float>(p_primary.workHeight);
  MainFrameGeometry g;
  g.x = static_cast<int32_t>(workWidth * 0.1f);
  g.y = static_cast<int32_t>(workHeight * 0.1f);
  const float height = workHeight / s * 0.8f;
  g.height = static_cast<int32_t>(height);
  g.width = static_cast<int32_t>(std::min(workWidth / s * 0.8f, height * 1.8f));
  return g;
}

bool isRectOnAnyMonitor(const Desktop& p_desktop, int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height) {
  if (p_width < 0 || p_height < 0) return false;
  for (uint32_t i = 0; i < p_desktop.monitorCount(); ++i) {
    const MonitorInfo m = p_desktop.monitor(i);
    const int32_t right = m.workX + m.workWidth, bottom = m.workY + m.workHeight;
    if (p_x + p_width >= m.workX + 20 && p_x <= right - 20 && p_y + p_height >= m.workY + 20 && p_y <= bottom - 20) return true;
  }
  return false;
}

bool savedPlacementUsable(const Desktop& p_desktop, bool p_remember, int32_t p_x, int32_t p_y, int32_t p_width,
                          int32_t p_height) {
  return p_remember && p_width >= 200 && p_height >= 200 && isRectOnAnyMonitor(p_desktop, p_x, p_y, p_width, p_height);
}

UIFrame* createMainFrame() {
  Desktop* desktop = getDesktop();
  if (!desktop) return nullptr;
  // Step 2: the geometry from the primary monitor.
  const MonitorInfo primary = desktop->monitor(0);
  const MainFrameGeometry g = mainFrameGeometry(primary);
  // Step 3, the saved placement: read from the preferences ("rememberDimensions", "windowX",
  // "windowY", "windowWidth", "windowHeight") through savedPlacementUsable once they exist.
  // The GUI's drawing resources come up with the first frame, at the primary monitor's scale.
  if (!GUIDraw::isInitialized()) initGUI(primary.scale);
  // Step 4: the frame.
  FrameDesc desc;
  desc.x = g.x;
  desc.y = g.y;
  desc.width = g.width;
  desc.height = g.height;
  desc.flags[0] = 1;
  desc.flags[1] = 0;  // not exclusive full screen
  desc.flags[2] = 1;  // sRGB back buffers
  desc.flags[3] = 1;  // pop-up style
  desc.hasCaption = 0;  // the main frame has a title bar of its own
  desc.borderX = 3;
  desc.borderY = 3;
  desc.renders = 1;
  desc.platformFlag = 1;
  desc.nativeOnly = 0;
  UIFrame* frame = UIFrame::create(desc);
  if (!frame) return nullptr;
  frame->setHidden(true);
  // Step 5: the background.
  if (GUIRoot* root = frame->getRoot()) root->setBackgroundImage(loadControlImageSRGB("editorframe.tga"));
  // Step 6: the title.
  frame->setTitle(kMainFrameTitle);
  return frame;
}

}  // namespace orvo
