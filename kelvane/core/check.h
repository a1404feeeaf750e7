// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Checks for our own bugs: conditions that only wrong code of ours can break (an index a caller
// promised is in range, a state machine in a state it cannot reach). Bad input from files or
// users is never checked this way; it gets an error the caller can show.
//
// A failed check prints the expression, both values and where it failed. Debug and sanitizer
// builds then abort, so the fault is found where it happens; release builds log the message as
// an "INTERNAL ERROR" and the caller carries on with the safe value it provides.
//
//   ORVO_CHECK_LT(p_layer, m_desc.layers)   // "p_layer < m_desc.layers" with both values
//   ORVO_CHECK(pointer != nullptr)          // a plain condition, without values
//
// Each macro is an expression that is true when the check held.
#pragma once

#include <cstdint>
#include <type_traits>

namespace orvo {

// Reports a failed check; returns (in release builds) so the caller can recover. Values are
// printed as signed or unsigned 64-bit integers as their types are.
void reportCheckFailure(const char* p_expression, const char* p_file, int p_line);
void reportCheckFailure(const char* p_expression, const char* p_file, int p_line, int64_t p_left, int64_t p_right);
void reportCheckFailure(const char* p_expression, const char* p_file, int p_line, uint64_t p_left, uint64_t p_right);

namespace check_detail {

template <typename A, typename B>
bool checkCompare(bool p_held, const char* p_expression, const char* p_file, int p_line, const A& p_left,
                   const B& p_right) {
  if (__builtin_expect(p_held, 1)) return true;
  if constexpr (std::is_signed_v<A> || std::is_signed_v<B>) {
    reportCheckFailure(p_expression, p_file, p_line, int64_t(p_left), int64_t(p_right));
  } else {
    reportCheckFailure(p_expression, p_file, p_line, uint64_t(p_left), uint64_t(p_right));
  }
  return false;
}

}  // namespace check_detail
}  // namespace orvo

#define ORVO_CHECK(condition) \
  (__builtin_expect(bool(condition), 1) ? true : (::orvo::reportCheckFailure(#condition, __FILE__, __LINE__), false))

#define ORVO_CHECK_OP_(left, op, right) \
  ::orvo::check_detail::checkCompare((left)op(right), #left " " #op " " #right, __FILE__, __LINE__, (left), (right))

#define ORVO_CHECK_LT(left, right) ORVO_CHECK_OP_(left, <, right)
#define ORVO_CHECK_LE(left, right) ORVO_CHECK_OP_(left, <=, right)
#define ORVO_CHECK_EQ(left, right) ORVO_CHECK_OP_(left, ==, right)
