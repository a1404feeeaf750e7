// The input dispatcher's services over the frame module, the desktop and the editor stand-in
// (framegui.h lists them), and the tooltip they show.
#pragma once

namespace orvo {

class TooltipWindow;

// Fills frameGUIServices() for the program's frames; initGUI calls it. The context-menu entry
// is left to the menus.
void installFrameGUIServices();
// The tooltip shown now, or null.
TooltipWindow* currentTooltip();

}  // namespace orvo
