// The search and detail pages built from any request query and any reply of
// the main server (supplied through the client's transport, no network).
// Input: first byte odd = detail page, else search page; then the query up
// to the first line feed; the rest is the reply body. Properties:
// - a builder never throws, whatever the query and the reply;
// - every value comes out escaped: the page holds only the elements and
//   attributes the builders write and only the skeleton's script elements
//   (so no "<script", "<img onerror" or attribute breaking out of its
//   quotes from a value), no stray "<", and no link or image address with
//   a script scheme.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "pages/QXwwwSVCpageDetail.h"
#include "pages/QXwwwSVCpageSearch.h"
#include "fuzzProcess.h"
#include "kxApplicationInfo.h"
#include "kxHTML.h"
#include "kxStrings.h"
#include "qxComms.h"
#include "qxSvrInfo.h"

namespace {

// Elements and attributes the page builders and the skeleton write.
constexpr std::array<std::string_view, 39> kElements = {
    "html", "head",    "meta",  "title",    "link",  "script", "body",  "p",     "em",    "a",    "table",
    "colgroup", "col", "tr",    "td",       "th",    "thead",  "tbody", "br",    "b",     "hr",   "h1",
    "h2",   "section", "header", "footer",  "article", "div",  "img",   "form",  "input", "select", "option",
    "label", "nav",    "ul",    "li",       "span",  "strong"};
constexpr std::array<std::string_view, 30> kAttributes = {
    "action",   "alt",   "autocomplete", "autofocus", "border",  "charset",    "class", "content", "height",
    "href",     "http-equiv", "id",      "lang",      "name",    "placeholder", "rel",  "required", "role",
    "selected", "src",   "style",        "type",      "value",   "width",      "for",  "scope",
    "title",    "aria-label", "aria-current", "hreflang"};

std::string gReply;  // what the main server answers to the current input

template <std::size_t N>
bool Listed(const std::array<std::string_view, N>& aList, std::string_view aName) {
  return std::find(aList.begin(), aList.end(), LowerCase(aName)) != aList.end();
}

bool IsNameChar(char aChar) {
  return (aChar >= 'a' && aChar <= 'z') || (aChar >= 'A' && aChar <= 'Z') || (aChar >= '0' && aChar <= '9') ||
         aChar == '-';
}

bool IsSpace(char aChar) { return aChar == ' ' || aChar == '\t' || aChar == '\r' || aChar == '\n' || aChar == '\f'; }

// Checks one tag's attributes from aAt (just after the tag name); returns
// the position after its ">".
std::size_t CheckAttributes(std::string_view aPage, std::size_t aAt) {
  std::size_t i = aAt;
  while (i < aPage.size()) {
    while (i < aPage.size() && (IsSpace(aPage[i]) || aPage[i] == '/')) ++i;
    if (i >= aPage.size()) break;
    if (aPage[i] == '>') return i + 1;
    const std::size_t nameStart = i;
    while (i < aPage.size() && !IsSpace(aPage[i]) && aPage[i] != '=' && aPage[i] != '>' && aPage[i] != '/') ++i;
    const std::string_view name = aPage.substr(nameStart, i - nameStart);
    FuzzCheck(Listed(kAttributes, name), "an attribute the builders never write", std::string(name));
    while (i < aPage.size() && IsSpace(aPage[i])) ++i;
    if (i >= aPage.size() || aPage[i] != '=') continue;
    ++i;
    while (i < aPage.size() && IsSpace(aPage[i])) ++i;
    std::string value;
    if (i < aPage.size() && (aPage[i] == '"' || aPage[i] == '\'')) {
      const std::size_t close = aPage.find(aPage[i], i + 1);
      FuzzCheck(close != std::string_view::npos, "an attribute value without its closing quote");
      value = aPage.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const std::size_t start = i;
      while (i < aPage.size() && !IsSpace(aPage[i]) && aPage[i] != '>') ++i;
      value = aPage.substr(start, i - start);
    }
    if (SameText(name, "href") || SameText(name, "src") || SameText(name, "action")) {
      const std::string target = LowerCase(Trim(value));
      FuzzCheck(!target.starts_with("javascript:") && !target.starts_with("vbscript:") &&
                    !target.starts_with("data:"),
                "a link with a script scheme", value);
    }
  }
  FuzzFail("a tag without its closing >");
}

// Checks the markup of aPage; returns how many script elements it holds.
std::size_t CheckMarkup(std::string_view aPage) {
  std::size_t scripts = 0;
  std::size_t i = 0;
  while ((i = aPage.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = aPage.substr(i);
    if (rest.starts_with("<!--")) {
      const std::size_t end = aPage.find("-->", i + 4);
      FuzzCheck(end != std::string_view::npos, "a comment without its end");
      i = end + 3;
      continue;
    }
    if (StartsText("<!doctype", rest)) {
      i = aPage.find('>', i) + 1;
      continue;
    }
    std::size_t at = i + 1;
    if (at < aPage.size() && aPage[at] == '/') ++at;
    const std::size_t nameStart = at;
    while (at < aPage.size() && IsNameChar(aPage[at])) ++at;
    const std::string_view name = aPage.substr(nameStart, at - nameStart);
    FuzzCheck(!name.empty(), "a stray < in the page", aPage.substr(i, 40));
    FuzzCheck(Listed(kElements, name), "an element the builders never write", std::string(name));
    i = CheckAttributes(aPage, at);
    // A script's content is not markup; the skeleton's own ends at "</script>".
    if (SameText(name, "script") && aPage[nameStart - 1] != '/') {
      ++scripts;
      const std::size_t end = FindText(aPage, "</script", i);
      FuzzCheck(end != std::string_view::npos, "a script without its end");
      i = end;
    }
  }
  return scripts;
}

// The skeleton's own scripts are the only ones a page may hold.
void CheckPage(std::string_view aPage) {
  static const std::size_t skeletonScripts = CheckMarkup(THTML5("", "").ThePage());
  FuzzCheck(CheckMarkup(aPage) == skeletonScripts, "a script element beyond the skeleton's");
}

void Prepare() {
  // The service makes its folders at start; the detail page writes its QR
  // images into this one (a folder that cannot be written fails the page).
  std::filesystem::create_directories(gAppInfo->FolderImage());
  gComms->SetTransport([](const std::string&, const TQXlimits&, std::stop_token) { return gReply; });
  gSvrInfo->SetOwner("<script>alert('owner')</script> & \"Co\"");
  gSvrInfo->xxSetDispName("resource", "title", "<img src=x onerror=alert(1)>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  static const bool prepared = (Prepare(), true);
  (void)prepared;
  if (aSize == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(aData), aSize);
  const bool detail = (aData[0] & 1) != 0;
  const std::string_view rest = input.substr(1);
  const std::size_t newline = rest.find('\n');
  const std::string_view query = rest.substr(0, newline);
  gReply = newline == std::string_view::npos ? "" : std::string(rest.substr(newline + 1));

  TPageRequest request;
  request.Command = detail ? "detail" : "search";
  request.Params = SplitString(Trim(query), "&");
  request.QXhost = "127.0.0.1";
  request.QXport = 1;  // never asked: the transport answers
  request.WWWpath = gAppInfo->FolderBase();
  std::string page;
  try {
    page = (detail ? DoDetailPage(request) : DoSearchPage(request)).Body;
  } catch (const std::exception& e) {
    FuzzFail("a page builder threw", e.what());
  }
  CheckPage(page);
  return 0;
}
