/*
 * XOR is its own inverse, so one function both enciphers and deciphers with the same key.
 */
#include "text/xor_bytes.h"

std::string xorBytes(std::string_view bytes, int key) {
    std::string result;
    result.reserve(bytes.size());
    for (char byte : bytes)
        result.push_back(static_cast<char>((static_cast<unsigned char>(byte) ^ key) & 0xFF));
    return result;
}
