// The title a prompt is shown under, as the pages' lists show it.
#pragma once

#include <string>
#include <string_view>

namespace corvella::store::portable {

// Its own title when that is more than white space; else the first line of
// its trimmed body, trimmed, cut after 60 UTF-16 units with "…"; else "Untitled".
std::string display_title(std::string_view title, std::string_view body);

}  // namespace corvella::store::portable
