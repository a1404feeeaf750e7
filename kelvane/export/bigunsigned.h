// BigUnsigned: an unsigned integer of any size, as 32-bit limbs, least significant first. Every
// operation leaves the value normalised (no zero limb at the top; zero has no limbs). Plain
// schoolbook arithmetic with 64-bit intermediate products: it serves the package signature,
// two exponentiations per export, where nothing faster is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

class JSONWriter;

class BigUnsigned {
 public:
  BigUnsigned() = default;

  static BigUnsigned fromUint64(uint64_t p_value);
  // Hexadecimal digits, most significant first (upper or lower case); false for an empty text
  // or any other character.
  static bool fromHex(const std::string& p_text, BigUnsigned& r_value);
  // Decimal digits; false for an empty text or any other character.
  static bool fromDecimal(const std::string& p_text, BigUnsigned& r_value);
  // Bytes least significant first.
  static BigUnsigned fromBytes(const uint8_t* p_bytes, size_t p_count);

  bool isZero() const { return m_limbs.empty(); }
  uint32_t bitLength() const;
  uint32_t byteLength() const { return (bitLength() + 7) / 8; }
  uint8_t byteAt(uint32_t p_index) const;
  bool bit(uint32_t p_index) const;
  const std::vector<uint32_t>& limbs() const { return m_limbs; }

  static int compare(const BigUnsigned& p_a, const BigUnsigned& p_b);
  static BigUnsigned add(const BigUnsigned& p_a, const BigUnsigned& p_b);
  // a - b; zero when b > a.
  static BigUnsigned subtract(const BigUnsigned& p_a, const BigUnsigned& p_b);
  static BigUnsigned multiply(const BigUnsigned& p_a, const BigUnsigned& p_b);
  BigUnsigned shiftedLeft(uint32_t p_bits) const;
  BigUnsigned shiftedRight(uint32_t p_bits) const;
  // a mod m; zero when a or m is zero.
  static BigUnsigned mod(const BigUnsigned& p_a, const BigUnsigned& p_m);
  // base^exponent mod modulus by right-to-left binary exponentiation; zero for a zero modulus.
  static BigUnsigned modPow(const BigUnsigned& p_base, const BigUnsigned& p_exponent, const BigUnsigned& p_modulus);

  std::string toDecimal() const;
  // A compact array of the value's bytes, least significant first, as decimal integers; zero
  // writes an empty array.
  void writeJSONBytes(JSONWriter& r_writer) const;

 private:
  void trim();
  std::vector<uint32_t> m_limbs;
};

}  // namespace orvo
