#include "pages/QXwwwSVCpageParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "pages/QXwwwSVClanguageParts.h"
#include "pages/QXwwwSVCpageRequest.h"
#include "kxMessages.h"
#include "kxApplicationInfo.h"
#include "kxStrings.h"
#include "qxSvrInfo.h"

namespace {

// The maker's web site, linked from every page's footer.
constexpr std::string_view kMakerSite = "https://www.quirolex.example/";

// The cover image of a record that has none is a book drawn without words,
// since its text alternative says "No cover" in the page's language.
constexpr std::string_view kPlaceholder = kNoCoverURL;

// The record fields' names as main servers ship them (their own defaults and
// the product's), which the catalogue translates; any other name is the
// library's own choice.
struct TShippedName {
  std::string_view Field;
  const char* Name;
};
constexpr TShippedName kShippedNames[] = {
    {"dewey", TrMark("Call No.")},    {"dewey", TrMark("Dewey")},
    {"author", TrMark("Author(s)")},  {"author", TrMark("Author")},
    {"isbn", TrMark("ISBN")},         {"series", TrMark("Series")},
    {"edition", TrMark("Edition")},   {"publisher", TrMark("Publisher")},
    {"language", TrMark("Language")},
};

std::string TwoDigits(int aValue) {
  return aValue < 10 ? "0" + std::to_string(aValue) : std::to_string(aValue);
}

// An ISBN names a file of the images folder only when it cannot leave it.
bool IsPlainFileName(std::string_view aName) {
  return !aName.empty() && aName.front() != '.' &&
         aName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

std::string FormatDate(TDateTime aValue) {
  const TDateParts p = DecodeDateTime(aValue);
  return std::to_string(p.Day) + " " + MonthAbbreviation(p.Month) + " " + std::to_string(p.Year);
}

std::string FormatDateTimeShort(TDateTime aValue) {
  const TDateParts p = DecodeDateTime(aValue);
  return FormatDate(aValue) + "  " + TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute);
}

std::string PageHeader(std::string_view aExtra, std::string_view aQueryLanguage) {
  const std::string owner = gSvrInfo->Owner();
  std::string out =
      "<table style=\"width:90%; \"><colgroup><col style=\"width:10%; \"><col "
      "style=\"width:55%; \"><col style=\"width:35%; font-size:small;\"></colgroup><tr><td><img "
      "src=\"/logo.jpg\" alt=\"";
  // The logo stands for the library, so it is announced by the library's name.
  out.append(HTMLattr(owner));
  out.append("\" width=\"100\" height=\"50\"></td><td><h1>");
  out.append(HTMLtext(owner));
  out.append("</h1></td><td>");
  out.append(aExtra);
  out.append("</td><td><a href=\"Clear");
  if (!aQueryLanguage.empty()) out.append("?lang=").append(HTMLattr(URLencode(aQueryLanguage)));
  out.append("\">").append(ReplaceAll(HTMLtext(Tr("New Search")), " ", "&nbsp;"));
  out.append("</a><br></td></tr></table>");
  return out;
}

std::string PageFooterAt(TDateTime aNow) {
  std::string out =
      "<hr><table style=\"width:90% \"><colgroup><col style=\"width:70% \"><col style=\"width:20% "
      "\"></colgroup><tr><td>";
  out.append("<a href=\"").append(kMakerSite).append("\">Quirolex</a>");
  out.append("</td><td>").append(HTMLtext(FormatDateTimeShort(aNow)));
  out.append("</td></tr></table>");
  return out;
}

std::string PageFooter() { return PageFooterAt(Now()); }

void AddLanguageParts(THTML5& aPage, const TPageRequest& aRequest) {
  aPage.SetLanguage(HTMLlang(aRequest.Language));
  if (!aRequest.Messages) return;
  if (std::string chooser = LanguageChooser(*aRequest.Messages, aRequest.Language, aRequest.Params);
      !chooser.empty())
    aPage.AddToFooter(chooser);
}

std::string SearchLink(std::string_view aUser, std::string_view aPswd, std::string_view aMethod,
                       std::string_view aSortOrder, std::string_view aField,
                       std::string_view aText) {
  std::string out;
  out.reserve(64 + 3 * (aText.size() + aField.size() + aUser.size() + aPswd.size()));
  out.append("/SEARCH?srchtext=");
  AppendURLencoded(out, aText);
  out.append("&srchfield=");
  AppendURLencoded(out, aField);
  out.append("&srchmethod=");
  AppendURLencoded(out, aMethod);
  out.append("&sortorder=");
  AppendURLencoded(out, aSortOrder);
  if (!aUser.empty()) AppendURLencoded(out.append("&user="), aUser);
  if (!aPswd.empty()) AppendURLencoded(out.append("&pswd="), aPswd);
  return out;
}

std::string MakeLink(std::string_view aURL) {
  const std::string value = Trim(aURL);
  if (value.empty()) return {};
  if (value.find_first_of("\\:.") == std::string::npos) return "\\eFile\\" + value;
  for (const std::string_view scheme : {"http:", "https:", "file:"})
    if (StartsText(scheme, value)) return value;
  return "http://" + value;
}

std::string CoverURL(std::int32_t aID, std::string_view aISBN) {
  // Two names at most are asked: listing the folder would cost more.
  return CoverURL(TImageFolder(gAppInfo->FolderImage(), false), aID, aISBN);
}

TImageFolder::TImageFolder(const std::filesystem::path& aFolder, bool aList)
    : zFolder(::open(aFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  // A folder that fits in a few directory blocks is listed at once.
  constexpr off_t kListedBytes = 16 * 1024;
  struct stat info {};
  if (!aList || !zFolder.Valid() || ::fstat(zFolder.Get(), &info) != 0 || info.st_size > kListedBytes) return;
  DIR* dir = ::opendir(aFolder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) zNames.insert(entry->d_name);
  ::closedir(dir);
  zListed = true;
}

bool TImageFolder::HasFile(std::string_view aName) const {
  if (!zFolder.Valid() || (zListed && zNames.find(aName) == zNames.end())) return false;
  // Listed or not, a name that is there is asked whether it is a file.
  struct stat info {};
  return ::fstatat(zFolder.Get(), std::string(aName).c_str(), &info, 0) == 0 && S_ISREG(info.st_mode);
}

std::string CoverURL(const TImageFolder& aImages, std::int32_t aID, std::string_view aISBN) {
  // The names are made in one buffer: a listed folder answers most
  // look-ups without a string made for them.
  char byID[24] = "_";
  char* end = std::to_chars(byID + 1, byID + sizeof byID - 4, aID).ptr;
  end = std::copy_n(".jpg", 4, end);
  const std::string_view idName(byID, static_cast<std::size_t>(end - byID));
  if (aImages.HasFile(idName)) return std::string("/cover/").append(idName);
  if (IsPlainFileName(aISBN)) {
    char small[64];
    std::string large;
    std::string_view isbnName;
    if (aISBN.size() + 4 <= sizeof small) {
      char* const isbnEnd = std::copy_n(".jpg", 4, std::copy(aISBN.begin(), aISBN.end(), small));
      isbnName = std::string_view(small, static_cast<std::size_t>(isbnEnd - small));
    } else {
      isbnName = large.append(aISBN).append(".jpg");
    }
    if (aImages.HasFile(isbnName)) return "/cover/" + URLencode(isbnName);
  }
  return std::string(kPlaceholder);
}

std::string CoverAlt(std::string_view aCoverURL, std::string_view aTitle) {
  return aCoverURL == kPlaceholder ? Tr("No cover") : std::string(aTitle);
}

namespace {

// Characters of a UTF-8 text (its bytes less its continuation bytes).
std::size_t Characters(std::string_view aText) {
  return static_cast<std::size_t>(std::count_if(
      aText.begin(), aText.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string PageTitle(std::string_view aWhat, std::string_view aLibrary, std::size_t aMost) {
  const std::string what = Trim(aWhat);
  if (!aLibrary.empty() && Characters(what) + 3 + Characters(aLibrary) <= aMost)
    return what + " - " + std::string(aLibrary);
  if (Characters(what) <= aMost) return what;
  // Keep aMost - 1 characters (room for the ellipsis), then back to a space.
  std::size_t end = 0;
  for (std::size_t kept = 0; end < what.size(); ++end)
    if ((static_cast<unsigned char>(what[end]) & 0xC0) != 0x80 && kept++ == aMost - 1) break;
  std::string cut = what.substr(0, end);
  if (const std::size_t space = cut.rfind(' '); space != std::string::npos && space > cut.size() / 2)
    cut.erase(space);
  return Trim(cut) + "\u2026";
}

std::string FieldDisplayName(std::string_view aField) {
  const std::string name = gSvrInfo->xxGetDispName("resource", aField);
  for (const TShippedName& shipped : kShippedNames)
    if (shipped.Field == aField && name == shipped.Name) return Tr(shipped.Name);
  return name;
}

std::string ReadParam(const std::vector<std::string>& aParams, std::string_view aName) {
  return Trim(URLdecode(Trim(ParamValue(aParams, aName))));
}

THTTPAnswer SmallPage(std::string_view aTitle, std::string_view aText) {
  std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  page.append(aTitle).append("</title></head><body>");
  if (!aText.empty()) page.append("<p>").append(aText).append("</p>");
  page.append("</body></html>");
  THTTPAnswer answer;
  answer.Body = std::move(page);
  return answer;
}

std::string CopyNotice(std::int64_t aNewest) {
  const TDateTime when = DateTimeFromUnix(static_cast<std::time_t>(aNewest));
  const std::string stamp = FormatDateTimeShort(when);  // "d MMM yyyy  hh:nn"
  const std::size_t gap = stamp.rfind("  ");
  return TrFormat(Tr("The library catalogue is not answering at the moment. These titles come from a copy "
                     "made on %1$s at %2$s; whether a copy is on the shelf may have changed since."),
                  {stamp.substr(0, gap), stamp.substr(gap + 2)});
}

std::string CopyNoticeSection(std::int64_t aNewest) {
  return "<section><p>" + HTMLtext(CopyNotice(aNewest)) + "</p></section>";
}
