#include "kxStrings.h"
#include "qxVars.h"

namespace {

bool IsNameEnd(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool IsDateEnd(char c) { return IsNameEnd(c) || (c >= '0' && c <= '9'); }

// The text from the first to the last character that aKeep accepts.
template <typename TKeep>
std::string KeepBetween(std::string_view aText, TKeep aKeep) {
  std::size_t first = 0;
  while (first < aText.size() && !aKeep(aText[first])) ++first;
  std::size_t last = aText.size();
  while (last > first && !aKeep(aText[last - 1])) --last;
  return std::string(aText.substr(first, last - first));
}

}  // namespace

std::string Underscored(std::string_view aText) {
  // Each pair of blanks counts as one (pairs taken from the left), then
  // each blank becomes "_": in one pass, as most values have no blank.
  const std::string_view text = TrimView(aText);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    out.push_back('_');
  }
  return out;
}

std::string StripTail(std::string_view aText) {
  std::size_t last = aText.size();
  while (last > 0 && !IsNameEnd(aText[last - 1])) --last;
  return Trim(aText.substr(0, last));
}

std::string StripEnds(std::string_view aText) { return KeepBetween(aText, IsNameEnd); }

std::string StripDateEnds(std::string_view aText) { return KeepBetween(aText, IsDateEnd); }
