#pragma once
// The byte cipher of stored texts: the link logic deciphers addresses with it, the window its
// caption.

#include <string>
#include <string_view>

// Each byte XOR the low byte of key; same length as the input.
std::string xorBytes(std::string_view bytes, int key);
