#include "qxCommsText.h"

#include <charconv>
#include <cstdint>

#include "kxLists.h"
#include "kxStrings.h"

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
  if (r.ec == std::errc()) {
    const std::string shortest(buf, r.ptr);
    std::from_chars(shortest.data(), shortest.data() + shortest.size(), value);
  }
  return FloatToStr(value);
}

std::string QXfirstChar(std::string_view aText) {
  if (aText.empty()) return "";
  const auto c = static_cast<unsigned char>(aText[0]);
  std::size_t len = 1;
  if (c >= 0xF0)
    len = 4;
  else if (c >= 0xE0)
    len = 3;
  else if (c >= 0xC0)
    len = 2;
  return std::string(aText.substr(0, len));
}

bool QXtextToBool(std::string_view aText, bool aDefault) {
  if (SameText(aText, "true")) return true;
  if (SameText(aText, "false")) return false;
  std::int64_t number = 0;
  if (TryStrToInt64(aText, number)) return number != 0;
  return aDefault;
}

std::string QXjoinList(const std::vector<std::string>& aItems) {
  return DelimitedText(aItems, kListDelimiter, true);
}

std::vector<std::string> QXsplitList(std::string_view aText) {
  return SplitDelimited(aText, kListDelimiter, true);
}
