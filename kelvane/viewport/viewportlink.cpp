// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/viewportlink.h"

#include "core/timesource.h"
#include "gui/popupdock.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "viewport/viewport.h"

namespace orvo {

ViewportLink& viewportLink() {
  static ViewportLink s_link;
  return s_link;
}

Scene* viewportScene() {
  const ViewportLink& link = viewportLink();
  return link.currentScene ? link.currentScene() : nullptr;
}

TraceBackend* viewportTraceBackend() {
  const ViewportLink& link = viewportLink();
  return link.traceBackend ? link.traceBackend() : nullptr;
}

namespace {

// In a window that was closed (a floating viewport window is hidden, not destroyed).
bool inHiddenFrame(const Viewport* p_viewport) {
  const UIFrame* frame = frameOfControl(p_viewport);
  return frame && frame->isHidden();
}

}  // namespace

Viewport* getActiveViewport() {
  // A view whose window was closed no longer takes the keys and the menu's view commands.
  Viewport* active = viewportLink().activeViewport;
  if (active && !inHiddenFrame(active)) return active;
  // The first registered viewport, one that is shown before one in a closed window.
  Viewport* first = nullptr;
  for (const auto& [name, window] : WindowRegistry::windows())
    if (Viewport* viewport = Viewport::asViewport(window.get())) {
      if (!inHiddenFrame(viewport)) return viewport;
      if (!first) first = viewport;
    }
  return active ? active : first;
}

double msSinceViewChange() { return (applicationTime() - viewportLink().lastViewChange) * 1000.0; }

void noteViewChange() { viewportLink().lastViewChange = applicationTime(); }

}  // namespace orvo
