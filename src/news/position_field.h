#pragma once

#include <cstdint>
#include <string_view>

namespace qel {

// The numeric value of an index line's position field, as a 4-byte real.
// Raises qel::Failure for a type mark that does not fit its number and for
// a value beyond a 4-byte real. &H and &O values are read as non-negative:
// in five characters none can reach 16 bits.
float ReadPositionField(std::string_view field);

// A stored real as a whole number: the nearest one, an exact half going to
// the even neighbour. Values beyond 64 bits saturate; NaN gives the lowest
// value, so it is refused as a position like any other below 1.
std::int64_t RoundHalfEven(float value);

}  // namespace qel
