#pragma once
#include <cstdint>
#include <string>

namespace ovrak {

// Thousandths as seconds text: 1500 -> "1.5", 10005 -> "10.005", 2000 -> "2".
void formatMillis(std::int32_t thousandths, std::string& out);

}  // namespace ovrak
