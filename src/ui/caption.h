#pragma once
// The window caption, kept in the program only in enciphered form.

#include <string>
#include <string_view>

namespace ui {

// The enciphered bytes as stored in the program; none of them is zero.
std::string_view storedCaption();

// The caption in plain text (GBK), deciphered when the window is created.
std::string windowCaption();

} // namespace ui
