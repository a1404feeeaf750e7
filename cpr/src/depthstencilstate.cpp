/*
 * Gives the depth/stencil state object its life cycle by forwarding each operation to the shared
 * RenderStateOps templates. What is specific to this type is the kReports table, which supplies
 * the ids, function names and text for failures.
 */
#include "cpr/depthstencilstate.h"

#include "cpr/error.h"
#include "renderstateobject.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/depthstencilstate";
// Filled by position: source, then id and function for create, then id, function and text for
// valid.
static constexpr RenderStateReports kReports = {kSource, ERROR_DEPTH_STENCIL_STATE_INVALID_DESC, "cpr::DepthStencilState::create",
                                                ERROR_DEPTH_STENCIL_STATE_NOT_CREATED, "cpr::DepthStencilState::valid",
                                                "depth/stencil state has not been successfully created"};

DepthStencilState::DepthStencilState(DepthStencilState&& p_other) noexcept { *this = static_cast<DepthStencilState&&>(p_other); }

DepthStencilState& DepthStencilState::operator=(DepthStencilState&& p_other) noexcept { return RenderStateOps::move(*this, p_other); }

bool DepthStencilState::create(const DepthStencilStateDesc& p_desc) {
  return RenderStateOps::create(*this, p_desc, kReports, __LINE__);
}

void DepthStencilState::destroy() { RenderStateOps::destroy(*this); }

bool DepthStencilState::valid(bool p_report) const { return RenderStateOps::valid(*this, p_report, kReports, __LINE__); }

}  // namespace cpr
