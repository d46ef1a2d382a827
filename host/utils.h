#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pelwick::host {

// The arguments after the program name as UTF-8. An argument that is not valid text (here: not valid UTF-8)
// arrives as empty text in its place, so the positions of the others do not shift.
std::vector<std::string> CommandLineArgumentsUtf8(int argc, const char* const* argv);

// The UTF-8 form of a UTF-16 string; empty for no string or a string that is not valid UTF-16 (an unpaired
// surrogate).
std::string WideToUtf8(const char16_t* wide);

bool IsValidUtf8(std::string_view text);

}  // namespace pelwick::host
