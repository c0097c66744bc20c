/*
 * Turns typed values into the server's text forms: Booleans as "-1" or "0", floats through their
 * shortest round-trip digits, the first UTF-8 character of a text, and string lists joined and
 * split on kListDelimiter.
 */
#include "qxCommsText.h"

#include <charconv>
#include <cstdint>

#include "kxLists.h"
#include "kxStrings.h"
#include "kxUnicode.h"

namespace {
constexpr char kListDelimiter = '\x12';
}

std::string QXboolText(bool aValue) { return aValue ? "-1" : "0"; }

std::string QXsingleText(float aValue) {
  // The shortest text that reads back as the same float, then the general
  // format of that decimal value.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, aValue);
  double value = aValue;
  // When to_chars fails, value keeps the float widened to double.
  if (r.ec == std::errc()) {
    const std::string shortest(buf, r.ptr);
    std::from_chars(shortest.data(), shortest.data() + shortest.size(), value);
  }
  return FloatToStr(value);
}

std::string QXfirstChar(std::string_view aText) {
  if (aText.empty()) return "";
  std::size_t end = 0;
  // NextUTF8 moves end past one whole sequence, so a multi-byte character is never cut.
  NextUTF8(aText, end);
  return std::string(aText.substr(0, end));
}

std::string QXjoinList(const std::vector<std::string>& aItems) {
  return DelimitedText(aItems, kListDelimiter, true);
}

std::vector<std::string> QXsplitList(std::string_view aText) {
  return SplitDelimited(aText, kListDelimiter, true);
}
