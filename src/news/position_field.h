#pragma once

#include <cstdint>
#include <string_view>

namespace qel {

// The numeric value of an index line's position field, as a 4-byte real.
// Raises qel::Failure for a type mark that does not fit its number and for
// a value beyond a 4-byte real.
float ReadPositionField(std::string_view field);

// A stored real as a whole number: the nearest one, an exact half going to
// the even neighbour.
std::int64_t RoundHalfEven(float value);

}  // namespace qel
