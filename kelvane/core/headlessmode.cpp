#include "core/headlessmode.h"

#include <atomic>

namespace orvo {

namespace {
// Read by worker threads too (a background job may log instead of asking).
std::atomic<bool> g_headless{false};
}  // namespace

void setHeadlessMode(bool p_headless) { g_headless.store(p_headless, std::memory_order_relaxed); }
bool isHeadlessMode() { return g_headless.load(std::memory_order_relaxed); }

}  // namespace orvo
