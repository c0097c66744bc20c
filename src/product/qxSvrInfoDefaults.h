// The fixed data behind TSvrInfo's defaults and repairs: default display
// names of fields, calendars, circulation options and import mappings.
// Immutable tables; thread-safe.
#pragma once

#include <span>
#include <string_view>

struct TDispNameDefault {
  std::string_view Table;
  std::string_view Field;
  std::string_view Label;
};

struct TCalendarDefault {
  int Year;
  std::string_view Days;  // 92 hexadecimal digits, one bit per day
};

// The default display names, in the order they are installed.
std::span<const TDispNameDefault> DefaultDispNames();
// The calendars of the years 2013 to 2020.
std::span<const TCalendarDefault> DefaultCalendars();
// The ten circulation option names.
std::span<const std::string_view> CircOptionNames();
// How many of CircOptionNames() (from the first) are allowed at a level
// (1 to 3) by default.
int DefaultCircOptionsAllowed(int aLevel);
// The default patron import mapping of a known import type (exact case);
// empty for any other type.
std::span<const std::string_view> DefaultPatMapping(std::string_view aType);
// The default resource import mapping (any import type).
std::span<const std::string_view> DefaultResMapping();
