#pragma once

#include <string>
#include <string_view>

// Each byte XOR the low byte of key; same length as the input.
std::string xorBytes(std::string_view bytes, int key);
