// STAND-IN for the application preferences' "Display Tooltips" entry until the preferences
// window is built: one process-wide value (true at start). Setting it applies it through the
// GUI's tooltip switch, as the preferences window does when it is hidden.
// Main thread only.
#pragma once

namespace orvo {

bool displayTooltipsPreference();
void setDisplayTooltipsPreference(bool p_display);

}  // namespace orvo
