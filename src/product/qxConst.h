// Product-wide constants: the two sentinel dates of the library system and
// the labels the catalogue pages show for field names.
// Everything here is immutable and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "kxDateTime.h"

// 1 January 1950: the stored value that means "no date".
inline constexpr TDateTime NullDate = 18264.0;
// 30 December 2299: the stored value that means "never".
inline constexpr TDateTime NeverDate = 146097.0;

// The label shown for a field name (compared ignoring case); a name without
// a label of its own is shown as it is.
std::string FieldLabel(std::string_view aFieldName);
