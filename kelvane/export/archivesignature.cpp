#include "export/archivesignature.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "export/jsonwriter.h"

namespace orvo {

namespace {

constexpr uint32_t kMaxKeyBits = 1032;

// The small JSON form of the key file: objects, arrays and strings only, nothing else.
class KeyFileReader {
 public:
  explicit KeyFileReader(const std::string& p_text) : m_text(p_text) {}

  bool read(std::vector<std::pair<std::string, std::string>>& r_pairs) {
    skip();
    if (!take('{')) return false;
    bool sawPairs = false;
    if (!peek('}')) {
      do {
        std::string key;
        if (!string(key) || !take(':')) return false;
        if (key == "pairs") {
          if (sawPairs || !pairs(r_pairs)) return false;
          sawPairs = true;
        } else if (!skipValue(0)) {
          return false;
        }
      } while (take(','));
    }
    if (!take('}')) return false;
    skip();
    return sawPairs && m_at == m_text.size();
  }

 private:
  bool pairs(std::vector<std::pair<std::string, std::string>>& r_pairs) {
    if (!take('[')) return false;
    if (take(']')) return true;
    do {
      std::string exponent, modulus;
      if (!take('{')) return false;
      if (!peek('}')) {
        do {
          std::string key, value;
          if (!string(key) || !take(':')) return false;
          if (key == "exponent" || key == "modulus") {
            if (!string(value)) return false;
            (key == "exponent" ? exponent : modulus) = value;
          } else if (!skipValue(0)) {
            return false;
          }
        } while (take(','));
      }
      if (!take('}') || exponent.empty() || modulus.empty()) return false;
      r_pairs.emplace_back(exponent, modulus);
    } while (take(','));
    return take(']');
  }
  bool skipValue(int p_depth) {
    if (p_depth > 32) return false;
    skip();
    std::string ignored;
    if (peek('"')) return string(ignored);
    if (take('[')) {
      if (take(']')) return true;
      do
        if (!skipValue(p_depth + 1)) return false;
      while (take(','));
      return take(']');
    }
    if (take('{')) {
      if (take('}')) return true;
      do
        if (!string(ignored) || !take(':') || !skipValue(p_depth + 1)) return false;
      while (take(','));
      return take('}');
    }
    // Numbers, true, false, null.
    const size_t start = m_at;
    while (m_at < m_text.size() && std::string("+-.0123456789eEtruefalsn").find(m_text[m_at]) != std::string::npos) ++m_at;
    return m_at > start;
  }
  bool string(std::string& r_value) {
    skip();
    if (m_at >= m_text.size() || m_text[m_at] != '"') return false;
    ++m_at;
    while (m_at < m_text.size() && m_text[m_at] != '"') {
      if (m_text[m_at] == '\\' || uint8_t(m_text[m_at]) < 0x20) return false;
      r_value.push_back(m_text[m_at++]);
    }
    if (m_at >= m_text.size()) return false;
    ++m_at;
    return true;
  }
  void skip() {
    while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
      ++m_at;
  }
  bool peek(char p_c) {
    skip();
    return m_at < m_text.size() && m_text[m_at] == p_c;
  }
  bool take(char p_c) {
    if (!peek(p_c)) return false;
    ++m_at;
    return true;
  }

  const std::string& m_text;
  size_t m_at = 0;
};

BigUnsigned message(uint32_t p_hash, uint32_t p_word) { return BigUnsigned::fromUint64(uint64_t(p_hash) | uint64_t(p_word) << 32); }

}  // namespace

uint32_t djb2Hash(const void* p_data, uint64_t p_size) {
  const auto* bytes = static_cast<const uint8_t*>(p_data);
  uint32_t h = 5381;
  for (uint64_t i = 0; i < p_size; ++i) h = h * 33u + bytes[i];
  return h;
}

bool loadArchiveSigningKeys(const std::string& p_path, ArchiveSigningKeys& r_keys, std::string* r_error) {
  auto fail = [&](const std::string& p_reason) {
    if (r_error) *r_error = p_reason;
    return false;
  };
  if (p_path.empty()) return fail("no signing key");
  std::ifstream file(p_path, std::ios::binary);
  if (!file) return fail("cannot read signing key " + p_path);
  std::ostringstream buffer;
  buffer << file.rdbuf();
  if (file.bad()) return fail("cannot read signing key " + p_path);
  const std::string text = buffer.str();
  if (text.size() > 65536) return fail("signing key " + p_path + " is not a key file");
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!KeyFileReader(text).read(pairs) || pairs.size() != 2)
    return fail("signing key " + p_path + " does not hold two key pairs");
  ArchiveSigningKeys keys;
  for (size_t i = 0; i < 2; ++i) {
    if (!BigUnsigned::fromHex(pairs[i].first, keys.exponent[i]) || !BigUnsigned::fromHex(pairs[i].second, keys.modulus[i]))
      return fail("signing key " + p_path + " holds a number that is not hexadecimal");
    if (keys.exponent[i].bitLength() > kMaxKeyBits || keys.modulus[i].bitLength() > kMaxKeyBits)
      return fail("signing key " + p_path + " holds a number of more than 1032 bits");
    if (keys.modulus[i].bitLength() < 2) return fail("signing key " + p_path + " holds a modulus below 2");
  }
  r_keys = keys;
  return true;
}

void signArchiveEntry(JSONWriter& r_writer, const ArchiveSigningKeys& p_keys, const void* p_data, uint64_t p_size,
                      uint64_t p_nonce) {
  const uint32_t hash = djb2Hash(p_data, p_size);
  const uint32_t word = uint32_t(p_nonce);
  r_writer.beginArray(nullptr, false);
  BigUnsigned::modPow(message(hash, word), p_keys.exponent[0], p_keys.modulus[0]).writeJSONBytes(r_writer);
  BigUnsigned::modPow(message(hash, word << 2), p_keys.exponent[1], p_keys.modulus[1]).writeJSONBytes(r_writer);
  r_writer.end();
}

void signArchiveEntry(JSONWriter& r_writer, const ArchiveSigningKeys& p_keys, const void* p_data, uint64_t p_size) {
  static std::random_device device;
  static uint64_t counter = 0;
  const uint64_t ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  uint64_t nonce = (uint64_t(device()) << 32) ^ device() ^ ticks ^ (++counter * 0x9E3779B97F4A7C15ull);
  // splitmix64 finaliser, so that close clock values give unrelated nonces.
  nonce ^= nonce >> 30, nonce *= 0xBF58476D1CE4E5B9ull, nonce ^= nonce >> 27, nonce *= 0x94D049BB133111EBull, nonce ^= nonce >> 31;
  signArchiveEntry(r_writer, p_keys, p_data, p_size, nonce);
}

}  // namespace orvo
