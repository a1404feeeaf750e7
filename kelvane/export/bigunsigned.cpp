#include "export/bigunsigned.h"

#include <algorithm>

#include "export/jsonwriter.h"

namespace orvo {

void BigUnsigned::trim() {
  while (!m_limbs.empty() && m_limbs.back() == 0) m_limbs.pop_back();
}

BigUnsigned BigUnsigned::fromUint64(uint64_t p_value) {
  BigUnsigned v;
  v.m_limbs = {uint32_t(p_value), uint32_t(p_value >> 32)};
  v.trim();
  return v;
}

bool BigUnsigned::fromHex(const std::string& p_text, BigUnsigned& r_value) {
  if (p_text.empty()) return false;
  BigUnsigned v;
  v.m_limbs.assign((p_text.size() + 7) / 8, 0);
  for (size_t i = 0; i < p_text.size(); ++i) {
    const char c = p_text[p_text.size() - 1 - i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
    else return false;
    v.m_limbs[i / 8] |= digit << (4 * (i % 8));
  }
  v.trim();
  r_value = v;
  return true;
}

bool BigUnsigned::fromDecimal(const std::string& p_text, BigUnsigned& r_value) {
  if (p_text.empty()) return false;
  BigUnsigned v;
  const BigUnsigned ten = fromUint64(10);
  for (const char c : p_text) {
    if (c < '0' || c > '9') return false;
    v = add(multiply(v, ten), fromUint64(uint64_t(c - '0')));
  }
  r_value = v;
  return true;
}

BigUnsigned BigUnsigned::fromBytes(const uint8_t* p_bytes, size_t p_count) {
  BigUnsigned v;
  v.m_limbs.assign((p_count + 3) / 4, 0);
  for (size_t i = 0; i < p_count; ++i) v.m_limbs[i / 4] |= uint32_t(p_bytes[i]) << (8 * (i % 4));
  v.trim();
  return v;
}

uint32_t BigUnsigned::bitLength() const {
  if (m_limbs.empty()) return 0;
  uint32_t top = m_limbs.back(), bits = 0;
  while (top) ++bits, top >>= 1;
  return uint32_t(m_limbs.size() - 1) * 32 + bits;
}

uint8_t BigUnsigned::byteAt(uint32_t p_index) const {
  const size_t limb = p_index / 4;
  return limb < m_limbs.size() ? uint8_t(m_limbs[limb] >> (8 * (p_index % 4))) : 0;
}

bool BigUnsigned::bit(uint32_t p_index) const {
  const size_t limb = p_index / 32;
  return limb < m_limbs.size() && ((m_limbs[limb] >> (p_index % 32)) & 1u);
}

int BigUnsigned::compare(const BigUnsigned& p_a, const BigUnsigned& p_b) {
  if (p_a.m_limbs.size() != p_b.m_limbs.size()) return p_a.m_limbs.size() < p_b.m_limbs.size() ? -1 : 1;
  for (size_t i = p_a.m_limbs.size(); i-- > 0;)
    if (p_a.m_limbs[i] != p_b.m_limbs[i]) return p_a.m_limbs[i] < p_b.m_limbs[i] ? -1 : 1;
  return 0;
}

BigUnsigned BigUnsigned::add(const BigUnsigned& p_a, const BigUnsigned& p_b) {
  BigUnsigned r;
  const size_t n = std::max(p_a.m_limbs.size(), p_b.m_limbs.size());
  r.m_limbs.assign(n + 1, 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t sum = uint64_t(i < p_a.m_limbs.size() ? p_a.m_limbs[i] : 0) +
                         uint64_t(i < p_b.m_limbs.size() ? p_b.m_limbs[i] : 0) + carry;
    r.m_limbs[i] = uint32_t(sum);
    carry = sum >> 32;
  }
  r.m_limbs[n] = uint32_t(carry);
  r.trim();
  return r;
}

BigUnsigned BigUnsigned::subtract(const BigUnsigned& p_a, const BigUnsigned& p_b) {
  if (compare(p_a, p_b) <= 0) return BigUnsigned();
  BigUnsigned r = p_a;
  int64_t borrow = 0;
  for (size_t i = 0; i < r.m_limbs.size(); ++i) {
    int64_t d = int64_t(r.m_limbs[i]) - int64_t(i < p_b.m_limbs.size() ? p_b.m_limbs[i] : 0) - borrow;
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += int64_t(1) << 32;
    r.m_limbs[i] = uint32_t(d);
  }
  r.trim();
  return r;
}

BigUnsigned BigUnsigned::multiply(const BigUnsigned& p_a, const BigUnsigned& p_b) {
  if (p_a.isZero() || p_b.isZero()) return BigUnsigned();
  BigUnsigned r;
  r.m_limbs.assign(p_a.m_limbs.size() + p_b.m_limbs.size(), 0);
  for (size_t i = 0; i < p_a.m_limbs.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < p_b.m_limbs.size(); ++j) {
      const uint64_t t = uint64_t(p_a.m_limbs[i]) * p_b.m_limbs[j] + r.m_limbs[i + j] + carry;
      r.m_limbs[i + j] = uint32_t(t);
      carry = t >> 32;
    }
    r.m_limbs[i + p_b.m_limbs.size()] = uint32_t(carry);
  }
  r.trim();
  return r;
}

BigUnsigned BigUnsigned::shiftedLeft(uint32_t p_bits) const {
  if (isZero()) return BigUnsigned();
  const uint32_t words = p_bits / 32, bits = p_bits % 32;
  BigUnsigned r;
  r.m_limbs.assign(m_limbs.size() + words + 1, 0);
  for (size_t i = 0; i < m_limbs.size(); ++i) {
    r.m_limbs[i + words] |= m_limbs[i] << bits;
    if (bits) r.m_limbs[i + words + 1] |= m_limbs[i] >> (32 - bits);
  }
  r.trim();
  return r;
}

BigUnsigned BigUnsigned::shiftedRight(uint32_t p_bits) const {
  const uint32_t words = p_bits / 32, bits = p_bits % 32;
  if (words >= m_limbs.size()) return BigUnsigned();
  BigUnsigned r;
  r.m_limbs.assign(m_limbs.size() - words, 0);
  for (size_t i = 0; i < r.m_limbs.size(); ++i) {
    r.m_limbs[i] = m_limbs[i + words] >> bits;
    if (bits && i + words + 1 < m_limbs.size()) r.m_limbs[i] |= m_limbs[i + words + 1] << (32 - bits);
  }
  r.trim();
  return r;
}

BigUnsigned BigUnsigned::mod(const BigUnsigned& p_a, const BigUnsigned& p_m) {
  if (p_a.isZero() || p_m.isZero()) return BigUnsigned();
  if (compare(p_a, p_m) < 0) return p_a;
  BigUnsigned d = p_m.shiftedLeft(p_a.bitLength() - p_m.bitLength());
  BigUnsigned r = p_a;
  while (compare(d, p_m) >= 0) {
    if (compare(d, r) <= 0) r = subtract(r, d);
    d = d.shiftedRight(1);
  }
  return r;
}

BigUnsigned BigUnsigned::modPow(const BigUnsigned& p_base, const BigUnsigned& p_exponent, const BigUnsigned& p_modulus) {
  if (p_modulus.isZero()) return BigUnsigned();
  BigUnsigned result = mod(fromUint64(1), p_modulus);
  BigUnsigned b = mod(p_base, p_modulus);
  const uint32_t bits = p_exponent.bitLength();
  for (uint32_t i = 0; i < bits; ++i) {
    if (p_exponent.bit(i)) result = mod(multiply(result, b), p_modulus);
    b = mod(multiply(b, b), p_modulus);
  }
  return result;
}

std::string BigUnsigned::toDecimal() const {
  if (isZero()) return "0";
  std::string digits;
  std::vector<uint32_t> work = m_limbs;
  while (!work.empty()) {
    uint64_t remainder = 0;
    for (size_t i = work.size(); i-- > 0;) {
      const uint64_t cur = (remainder << 32) | work[i];
      work[i] = uint32_t(cur / 10);
      remainder = cur % 10;
    }
    digits.push_back(char('0' + remainder));
    while (!work.empty() && work.back() == 0) work.pop_back();
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

void BigUnsigned::writeJSONBytes(JSONWriter& r_writer) const {
  r_writer.beginArray(nullptr, false);
  const uint32_t n = byteLength();
  for (uint32_t i = 0; i < n; ++i) r_writer.element(uint32_t(byteAt(i)));
  r_writer.end();
}

}  // namespace orvo
