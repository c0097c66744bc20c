// The request's parameter list as the router splits it and the pages read
// it. Properties:
// - any raw query reads, for every name the pages ask for, as valid UTF-8
//   without blanks at either end;
// - values sent as a browser sends them (percent-encoded, joined by "&")
//   read back as they were typed, trimmed, whatever they hold ("&", "=",
//   "%", "+", non-ASCII), and the first of two same-named items wins.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pages/QXwwwSVCpageParts.h"
#include "pages/QXwwwSVCpageDetail.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "fuzzProcess.h"
#include "kxStrings.h"
#include "kxUnicode.h"

namespace {

constexpr std::array<std::string_view, 8> kNames = {"srchtext", "srchfield", "srchmethod", "sortorder",
                                                     "id",       "user",      "pswd",       "SRCHTEXT"};

bool IsBlankAt(std::string_view aText, std::size_t aAt) {
  return static_cast<unsigned char>(aText[aAt]) <= ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  const std::string_view raw(reinterpret_cast<const char*>(aData), aSize);
  const std::vector<std::string> params = SplitString(Trim(raw), "&");
  for (const std::string_view name : kNames) {
    const std::string value = ReadParam(params, name);
    FuzzCheck(IsValidUTF8(value), "a parameter read as invalid UTF-8", raw);
    FuzzCheck(value.empty() || (!IsBlankAt(value, 0) && !IsBlankAt(value, value.size() - 1)),
              "a parameter read untrimmed", raw);
  }

  FuzzedDataProvider provider(aData, aSize);
  const std::string text = provider.ConsumeRandomLengthString(128);
  const std::string user = provider.ConsumeRandomLengthString(64);
  const std::string later = provider.ConsumeRemainingBytesAsString();
  if (!IsValidUTF8(text) || !IsValidUTF8(user)) return 0;
  const std::string query = "srchtext=" + URLencode(text) + "&user=" + URLencode(user) +
                            "&SrchText=" + URLencode(later);
  const std::vector<std::string> sent = SplitString(query, "&");
  FuzzCheck(ReadParam(sent, "srchtext") == Trim(text), "a sent value read back otherwise", text);
  FuzzCheck(ReadParam(sent, "USER") == Trim(user), "a sent value read back otherwise", user);
  return 0;
}
