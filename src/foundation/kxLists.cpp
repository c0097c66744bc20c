/*
 * Converts lists to and from one line of delimited text. DelimitedText quotes only the items that
 * need it, and SplitDelimited reverses that, reading quoted items with ExtractQuoted and, when not
 * strict, skipping blanks around items. TIntegerList keeps distinct 32-bit values in insertion
 * order. Its text form is decimals joined by commas, read back through SplitDelimited in
 * non-strict mode.
 */
#include "kxLists.h"

#include <algorithm>

#include "kxStrings.h"

namespace {

constexpr char kQuote = '"';

// Every control character and the space count as blanks. The unsigned cast stops bytes from 0x80
// up, which are negative as plain char, from counting as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool NeedsQuotes(std::string_view aItem, char aDelimiter, bool aStrict) {
  for (const char c : aItem)
    if (c == kQuote || c == aDelimiter || (!aStrict && IsBlank(c))) return true;
  return false;
}

std::string Quoted(std::string_view aItem) {
  std::string out(1, kQuote);
  for (const char c : aItem) {
    out.push_back(c);
    if (c == kQuote) out.push_back(kQuote);
  }
  out.push_back(kQuote);
  return out;
}

// Reads a quoted item starting at aText[aPos] (the opening quote) and
// leaves aPos just after its closing quote (or at the end).
std::string ExtractQuoted(std::string_view aText, std::size_t& aPos) {
  std::string item;
  ++aPos;
  while (aPos < aText.size()) {
    if (aText[aPos] == kQuote) {
      // Two quotes in a row are one literal quote. A lone quote closes the item, and a missing
      // closing quote ends the item at the end of aText.
      if (aPos + 1 < aText.size() && aText[aPos + 1] == kQuote) {
        item.push_back(kQuote);
        aPos += 2;
        continue;
      }
      ++aPos;
      break;
    }
    item.push_back(aText[aPos++]);
  }
  return item;
}

}  // namespace

std::string DelimitedText(const std::vector<std::string>& aItems, char aDelimiter, bool aStrict) {
  // Without this, a single empty item would join to an empty text, which SplitDelimited reads back
  // as no items at all.
  if (aItems.size() == 1 && aItems[0].empty()) return std::string(2, kQuote);
  std::string out;
  for (std::size_t i = 0; i < aItems.size(); ++i) {
    if (i > 0) out.push_back(aDelimiter);
    out += NeedsQuotes(aItems[i], aDelimiter, aStrict) ? Quoted(aItems[i]) : aItems[i];
  }
  return out;
}

std::vector<std::string> SplitDelimited(std::string_view aText, char aDelimiter, bool aStrict) {
  std::vector<std::string> items;
  std::size_t p = 0;
  const std::size_t n = aText.size();
  auto skipBlanks = [&] {
    if (!aStrict)
      while (p < n && IsBlank(aText[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    if (aText[p] == kQuote) {
      items.push_back(ExtractQuoted(aText, p));
    } else {
      const std::size_t start = p;
      while (p < n && aText[p] != aDelimiter && (aStrict || !IsBlank(aText[p]))) ++p;
      items.emplace_back(aText.substr(start, p - start));
    }
    skipBlanks();
    if (p < n && aText[p] == aDelimiter) {
      ++p;
      // Only a delimiter at the very end needs this. In "a,,b" the loop itself yields the empty
      // middle item, because the scan that starts at the second comma stops at once.
      if (p == n) items.emplace_back();  // "a," holds a last empty item
      skipBlanks();
    }
  }
  return items;
}

void TIntegerList::Clear() { zList.clear(); }

void TIntegerList::Add(std::int32_t aInt) {
  if (!Contains(aInt)) zList.push_back(aInt);
}

bool TIntegerList::Contains(std::int32_t aInt) const {
  return std::find(zList.begin(), zList.end(), aInt) != zList.end();
}

int TIntegerList::Count() const { return static_cast<int>(zList.size()); }

std::int32_t TIntegerList::xxGetItem(int aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) return 0;
  return zList[static_cast<std::size_t>(aIndex)];
}

std::string TIntegerList::Text() const {
  std::string out;
  for (std::size_t i = 0; i < zList.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += IntToStr(zList[i]);
  }
  return out;
}

void TIntegerList::SetText(std::string_view aText) {
  Clear();
  for (const std::string& item : SplitDelimited(aText, ',', false)) Add(StrToIntDef(item, 0));
}
