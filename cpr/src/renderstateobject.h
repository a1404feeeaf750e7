// The life cycle shared by the immutable render state objects (cpr::RasterState,
// cpr::DepthStencilState, cpr::BlendState): each is a validated copy of its descriptor
// (m_desc) with a created flag (m_created). Moving, creating, destroying and the created
// check work the same for all three; only the error ids, function names and texts differ,
// and those each class passes in.
#pragma once

#include <cstdint>

#include "cpr/error.h"
#include "cpr/render.h"

namespace cpr {

// What one state class reports under.
struct RenderStateReports {
  const char* source;              // the class's source path, as its other reports give it
  ErrorId invalidDescId;           // create: the descriptor failed its checks
  const char* createFunction;
  ErrorId notCreatedId;            // valid(true) on a state that is not created
  const char* validFunction;
  const char* notCreatedMessage;
};

struct RenderStateOps {
  // Takes over p_other's descriptor and flag; p_other is left destroyed.
  template <class State>
  static State& move(State& p_self, State& p_other) {
    if (&p_self == &p_other) return p_self;
    p_self.destroy();
    p_self.m_desc = p_other.m_desc;
    p_self.m_created = p_other.m_created;
    p_other.destroy();
    return p_self;
  }

  // Empties the state, validates p_desc with reporting (then "invalid descriptor" on failure)
  // and keeps a copy of it. p_line is the caller's line, for the report.
  template <class State, class Desc>
  static bool create(State& p_self, const Desc& p_desc, const RenderStateReports& p_reports, int32_t p_line) {
    p_self.destroy();
    if (!p_desc.valid(true)) {
      reportError(p_reports.invalidDescId, "invalid descriptor", p_reports.source, p_reports.createFunction, p_line);
      return false;
    }
    p_self.m_desc = p_desc;
    p_self.m_created = 1;
    return true;
  }

  template <class State>
  static void destroy(State& p_self) {
    // A state that failed to create may still sit on a stack (setters do not validate).
    Render::unbind(&p_self);
    p_self.m_created = 0;
    p_self.m_desc = decltype(p_self.m_desc)();
  }

  template <class State>
  static bool valid(const State& p_self, bool p_report, const RenderStateReports& p_reports, int32_t p_line) {
    if (p_self.m_created) return true;
    if (p_report)
      reportError(p_reports.notCreatedId, p_reports.notCreatedMessage, p_reports.source, p_reports.validFunction,
                  p_line);
    return false;
  }
};

}  // namespace cpr
