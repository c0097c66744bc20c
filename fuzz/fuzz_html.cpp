// DecodeHTML and the output encoders every page uses. Properties:
// - DecodeHTML throws nothing but EConvertError, and turns valid UTF-8 into
//   valid UTF-8 (numeric references included);
// - HTMLtext leaves no "<" or ">" and HTMLattr no quote either, each "&"
//   starting a reference, and DecodeHTML gives the text back from both;
// - URLencode leaves only unreserved characters and "%XX", and URLdecode
//   gives valid UTF-8 text back exactly.
#include <string>
#include <string_view>

#include "fuzzProcess.h"
#include "kxHTML.h"
#include "kxUnicode.h"

namespace {

void CheckEscaped(std::string_view aEscaped, bool aAttribute) {
  for (std::size_t i = 0; i < aEscaped.size(); ++i) {
    const char c = aEscaped[i];
    FuzzCheck(c != '<' && c != '>', "escaped text holds < or >", aEscaped);
    if (aAttribute) FuzzCheck(c != '"' && c != '\'', "escaped attribute holds a quote", aEscaped);
    if (c == '&') {
      const std::size_t semicolon = aEscaped.find(';', i);
      FuzzCheck(semicolon != std::string_view::npos && semicolon - i <= 8, "bare & in escaped text", aEscaped);
    }
  }
}

bool IsURLsafe(char aChar) {
  return (aChar >= 'A' && aChar <= 'Z') || (aChar >= 'a' && aChar <= 'z') || (aChar >= '0' && aChar <= '9') ||
         std::string_view("-._~,:/@%").find(aChar) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  const std::string_view input(reinterpret_cast<const char*>(aData), aSize);
  const bool utf8 = IsValidUTF8(input);

  try {
    const std::string decoded = DecodeHTML(input);
    if (utf8) FuzzCheck(IsValidUTF8(decoded), "DecodeHTML made invalid UTF-8", input);
  } catch (const EConvertError&) {
  }

  const std::string text = HTMLtext(input);
  CheckEscaped(text, false);
  FuzzCheck(DecodeHTML(text) == input, "DecodeHTML(HTMLtext(x)) differs", input);
  const std::string attr = HTMLattr(input);
  CheckEscaped(attr, true);
  FuzzCheck(DecodeHTML(attr) == input, "DecodeHTML(HTMLattr(x)) differs", input);

  const std::string url = URLencode(input);
  for (const char c : url) FuzzCheck(IsURLsafe(c), "URLencode left an unsafe character", url);
  const std::string back = URLdecode(url);
  FuzzCheck(IsValidUTF8(back), "URLdecode made invalid UTF-8", input);
  if (utf8) FuzzCheck(back == input, "URLdecode(URLencode(x)) differs", input);
  FuzzCheck(IsValidUTF8(URLdecode(input)), "URLdecode of raw text made invalid UTF-8", input);
  return 0;
}
