/*
 * Stores the tooltip choice and forwards it; calling setTooltipsEnabled directly leaves the stored
 * value as it was.
 */
#include "gui/tooltippreference.h"

#include "gui/framegui.h"

namespace orvo {

namespace {
bool g_displayTooltips = true;
}  // namespace

bool displayTooltipsPreference() { return g_displayTooltips; }

void setDisplayTooltipsPreference(bool p_display) {
  g_displayTooltips = p_display;
  setTooltipsEnabled(p_display);
}

}  // namespace orvo
