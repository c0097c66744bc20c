// Small text helpers that the catalogue pages share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text helpers of the catalogue pages (thread-safe, no state).

// Trimmed, each double space made single in one pass ("four" spaces become
// two), then every space made "_": "Sound  recording" -> "Sound_recording".
std::string Underscored(std::string_view aText);
// Drops trailing characters other than ASCII letters and "-", then trims:
// "Penguin," -> "Penguin".
std::string StripTail(std::string_view aText);
// The text from its first to its last ASCII letter or "-", empty when it has
// none: "[London] :" -> "London"; a year ("1999.") becomes empty.
std::string StripEnds(std::string_view aText);
// StripEnds for a publication date: digits are kept too, so "1999." ->
// "1999", "c1998]" -> "c1998" and "[199-?]" -> "199-".
std::string StripDateEnds(std::string_view aText);
