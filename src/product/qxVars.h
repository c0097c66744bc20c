// The service's search settings (set by the service's Restart from the
// settings file, read by the search page) and the small text helpers that
// the catalogue pages share.
//
// Thread-safety: the settings are written only while the listener is off
// (Restart switches it off first) and read by page builders, which run one
// at a time under the router's lock; the owner resets them at process start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern bool gHideLost;        // ask the main server to leave lost copies out
extern bool gHideOrdered;     // ask it to leave copies on order out
extern std::int32_t gMaxResults;  // the most results that a search asks for
extern std::string gCollList;     // comma-separated collection numbers to search

// Puts the search settings to their start values for its lifetime; one
// lives in the product's process owner, between the logger and gSvrInfo.
class TSearchSettingsOwner {
 public:
  TSearchSettingsOwner();
  ~TSearchSettingsOwner();
  TSearchSettingsOwner(const TSearchSettingsOwner&) = delete;
  TSearchSettingsOwner& operator=(const TSearchSettingsOwner&) = delete;
};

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
