/*
 * Keeps one process-wide builder pointer, null until set, where a later set replaces an earlier
 * one.
 */
#include "effects/projectiondrawerhook.h"

namespace orvo {

namespace {
ProjectionDrawerBuilder g_builder = nullptr;
}

void setProjectionDrawerBuilder(ProjectionDrawerBuilder p_builder) { g_builder = p_builder; }
ProjectionDrawerBuilder projectionDrawerBuilder() { return g_builder; }

}  // namespace orvo
