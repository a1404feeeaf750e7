/*
 * Flushes recorded GPU work unless headless or before rendering is initialized.
 */
#include "core/earlysubmit.h"

#include "core/headlessmode.h"
#include "cpr/render.h"

namespace orvo {

void submitRecordedWorkEarly() {
  if (isHeadlessMode() || !cpr::Render::isInitialized()) return;
  cpr::Render::flush();
}

}  // namespace orvo
