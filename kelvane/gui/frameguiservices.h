// The input dispatcher's tooltip services (framegui.h lists the services) and the tooltip
// they show.
#pragma once

namespace orvo {

class TooltipWindow;

// Fills the tooltip entries of frameGUIServices(); initGUI calls it. The frame module fills the
// entries of its own and the menus theirs.
void installFrameGUIServices();
// The tooltip shown now, or null.
TooltipWindow* currentTooltip();

}  // namespace orvo
