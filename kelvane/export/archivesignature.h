// The signature of a package entry: the ".sig" companion's text, a compact JSON array of two
// compact byte arrays, each (hash + 2^32 x word) ^ exponent mod modulus of one key pair, with
// hash the djb2 hash of the entry's content and the words a per-call nonce (the second pair's
// word the nonce shifted left by two bits). It marks the package as written by this program
// for a viewer that holds the public halves; it is no protection of the content.
//
// No key is built in: the pairs come from the key file the "viewerSigningKey" preference names,
// JSON {"pairs": [{"exponent": HEX, "modulus": HEX}, {...}]} with hexadecimal numbers, most
// significant digit first, of at most 1032 bits each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/bigunsigned.h"

namespace orvo {

class JSONWriter;

struct ArchiveSigningKeys {
  BigUnsigned exponent[2];
  BigUnsigned modulus[2];
};

// djb2: h = 5381, then h = h x 33 + byte for every byte, modulo 2^32.
uint32_t djb2Hash(const void* p_data, uint64_t p_size);

// Reads the key file; false with a reason for a missing or unreadable file, a text that is not
// of the form above, a number that is not hexadecimal or longer than 1032 bits, or a zero
// modulus.
bool loadArchiveSigningKeys(const std::string& p_path, ArchiveSigningKeys& r_keys, std::string* r_error);

// Writes the signature text of the content into the (new) writer, with the given nonce.
void signArchiveEntry(JSONWriter& r_writer, const ArchiveSigningKeys& p_keys, const void* p_data, uint64_t p_size,
                      uint64_t p_nonce);
// The same with a fresh nonce from the system's random source and the clock.
void signArchiveEntry(JSONWriter& r_writer, const ArchiveSigningKeys& p_keys, const void* p_data, uint64_t p_size);

}  // namespace orvo
