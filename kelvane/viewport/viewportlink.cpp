// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/viewportlink.h"

#include "core/timesource.h"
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

Viewport* getActiveViewport() {
  if (Viewport* active = viewportLink().activeViewport) return active;
  for (const auto& [name, window] : WindowRegistry::windows())
    if (Viewport* viewport = Viewport::asViewport(window.get())) return viewport;
  return nullptr;
}

double msSinceViewChange() { return (applicationTime() - viewportLink().lastViewChange) * 1000.0; }

void noteViewChange() { viewportLink().lastViewChange = applicationTime(); }

}  // namespace orvo
