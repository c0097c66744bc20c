// The detail page: one record with its cover, the QR code of its web
// address, its bibliographic rows and the table of its copies.
#include "pages/QXwwwSVCpageDetail.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "copy/QXwwwSVCcatalogueCopy.h"
#include "pages/QXwwwSVClanguageParts.h"
#include "pages/QXwwwSVCpageNotFound.h"
#include "pages/QXwwwSVCpageOpenSearch.h"
#include "pages/QXwwwSVCpageParts.h"
#include "kxApplicationInfo.h"
#include "kxBitmap.h"
#include "kxFiles.h"
#include "kxLog.h"
#include "kxMessages.h"
#include "kxQRCode.h"
#include "kxStrings.h"
#include "kxXMLfields.h"
#include "kxXMLutils.h"
#include "qxComms.h"
#include "qxConst.h"
#include "qxSvrInfo.h"
#include "qxVars.h"

namespace {

struct TDetailInput {
  std::int32_t ID = 0;
  std::string User, Pswd, Method, SortOrder;
  std::string Keep;  // "&amp;lang=..." for the page's own links, or ""
};

// The QR images drawn or found current since the process started, by file:
// the address each shows and the file's identity then. Drawing and encoding
// are most of a detail page, so a view whose record has the same address
// and whose file is still that file (same inode, size, modification and
// change times: any write moves the change time, to the kernel's clock
// tick) draws nothing.
// Thread-safety: one lock for the table; the page worker is its only user.
class TDrawnQRImages {
 public:
  // True when aFile holds the image of aURL as this process last saw it.
  bool Current(const std::string& aFile, std::string_view aURL) {
    struct stat now {};
    if (::stat(aFile.c_str(), &now) != 0) return false;
    const std::scoped_lock lock(zLock);
    const auto it = zImages.find(aFile);
    return it != zImages.end() && it->second.URL == aURL && SameFile(it->second.File, now);
  }
  // Notes that aFile now holds the image of aURL.
  void Drawn(const std::string& aFile, std::string_view aURL) {
    struct stat now {};
    if (::stat(aFile.c_str(), &now) != 0) return;
    const std::scoped_lock lock(zLock);
    if (zImages.size() >= kMaxImages) zImages.clear();  // bounded; redrawing is only slower
    zImages.insert_or_assign(aFile, TImage{std::string(aURL), now});
  }

 private:
  static constexpr std::size_t kMaxImages = 20000;
  struct TImage {
    std::string URL;
    struct stat File;
  };
  static bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
  static bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim);
  }
  std::mutex zLock;
  std::unordered_map<std::string, TImage> zImages;  // guarded by zLock
};

TDrawnQRImages& DrawnQRImages() {
  static TDrawnQRImages images;
  return images;
}

// Draws the record's QR code into "QR<id>.png" of the images folder, unless
// the file holds it already. The file is replaced atomically (a browser
// never reads half of it) but not flushed to disk: losing it loses nothing.
// False when the text cannot be encoded or the file cannot be written (a
// full disk, an unwritable folder): the page then goes without the image,
// and the log says so once until an image is written again.
bool WriteQRImage(std::int32_t aID, std::string_view aURL) {
  static std::atomic<bool> failing{false};
  const std::filesystem::path file =
      std::filesystem::path(gAppInfo->FolderImage()) / ("QR" + std::to_string(aID) + ".png");
  if (DrawnQRImages().Current(file.string(), aURL)) return true;
  TBitmap bitmap;
  try {
    DrawQRCode(aURL, bitmap);
  } catch (const EQRCodeError& e) {
    gLogger->Log(std::string("QR code not drawn: ") + e.what());
    return false;
  }
  if (bitmap.Empty()) return false;
  const std::string png = bitmap.EncodePNG();
  // A record viewed before mostly has the same image already: leaving that
  // file alone spares each view a file creation and a rename.
  if (std::string current; !ReadFileText(file, current) || current != png) {
    try {
      WriteFileAtomic(file, png, TFileSync::None);
    } catch (const std::exception& e) {
      if (!failing.exchange(true)) gLogger->Log(std::string("QR code image not written: ") + e.what());
      return false;
    }
  }
  failing = false;
  DrawnQRImages().Drawn(file.string(), aURL);
  return true;
}

// The values the page reads of a record, found in one pass over its children.
enum TRecordField : std::size_t {
  kID, kTitle, kUrl, kIsbn, kAuthor, kSeries, kSeriesNo, kEdition, kPublisher, kPubPlace, kPubDate,
  kLanguage, kSubject, kTags, kRecordFields
};
constexpr std::string_view kRecordFieldNames[kRecordFields] = {
    "id",        "title",     "url",      "isbn",     "author",  "series", "seriesno",
    "edition",   "publisher", "pubplace", "pubdate",  "language", "subject", "tags"};

// A record's values as the XML readers give them (decoded, trimmed; "" for
// a missing one or a missing record).
struct TRecord {
  std::string Values[kRecordFields];
  const std::string& operator[](TRecordField aField) const { return Values[aField]; }
};

TRecord ReadRecord(IXMLNode aRecord) {
  TRecord r;
  const char* stored[kRecordFields];
  XMLstoredValues(aRecord, kRecordFieldNames, stored);
  std::string scratch;
  for (std::size_t f = 0; f < kRecordFields; ++f) r.Values[f] = XMLstoredValue(stored[f], scratch);
  return r;
}

// "p - q : d" with the separators of the parts that follow a non-empty text.
std::string Publication(const TRecord& aRecord) {
  std::string text = StripEnds(aRecord[kPublisher]);
  const std::string place = StripEnds(aRecord[kPubPlace]);
  text = text.empty() ? place : text + " - " + place;
  const std::string date = StripDateEnds(aRecord[kPubDate]);
  text = text.empty() ? date : text + " : " + date;
  return text;
}

// The page's body lines, each after CR LF as AddToBody writes them; they
// reach the page in one append.
class TBodyLines {
 public:
  explicit TBodyLines(std::size_t aBytes) { zOut.reserve(aBytes); }
  TBodyLines& Line(std::string_view aLine) {
    zOut.append("\r\n").append(aLine);
    return *this;
  }
  // Appends to the last line.
  TBodyLines& Add(std::string_view aText) {
    zOut.append(aText);
    return *this;
  }
  // A row of the record table: nothing for a value that is empty once trimmed.
  void Row(std::string_view aLabel, std::string_view aValue) {
    const std::string_view value = TrimView(aValue);
    if (value.empty()) return;
    Line("<tr><td><b>").Add(aLabel).Add("&nbsp;</b></td><td>").Add(value).Add("</td></tr>");
  }
  void AddTo(THTML5& aPage) const {
    if (!zOut.empty()) aPage.AddToBody(std::string_view(zOut).substr(2));  // AddToBody writes the first CR LF
  }

 private:
  std::string zOut;
};

void AddRecord(TBodyLines& aOut, const TDetailInput& aIn, const TRecord& aRecord) {
  aOut.Line("<section>");
  aOut.Line(
      "<table style=\"width:90%; \"><colgroup><col style=\"width:15%; \"><col style=\"width:70%; "
      "\"><col style=\"width:15%; \"></colgroup>");
  aOut.Line("<tr><td>");

  const std::int32_t id = XMLstrToInt(aRecord[kID], 0);
  const std::string& isbn = aRecord[kIsbn];
  const std::string& title = aRecord[kTitle];
  const std::string cover = CoverURL(id, isbn);
  aOut.Line("<br><br><img src=\"").Add(HTMLattr(cover));
  aOut.Add("\" alt=\"").Add(HTMLattr(CoverAlt(cover, title)));
  aOut.Add("\" width=\"150\" height=\"245\">&nbsp;&nbsp;");
  // Written only when it changes: a write takes the record's lock for
  // writing and stamps it, on every view.
  if (gSvrInfo->ShowQRcodes() != 1) gSvrInfo->SetShowQRcodes(1);
  const std::string& url = aRecord[kUrl];
  if (!url.empty() && WriteQRImage(id, url)) {
    // Quotes are escaped, an apostrophe is left as the text has it.
    aOut.Line("<br><br><img src=\"\\cover\\QR").Add(std::to_string(id)).Add(".png\" alt=\"");
    aOut.Add(ReplaceAll(HTMLtext(Tr("QR code of this title's web address")), "\"", "&quot;"));
    aOut.Add("\" width=\"150\" height=\"150\">&nbsp;&nbsp;");
  }
  aOut.Line("</td><td>");
  aOut.Line(
      "<table style=\"width:100%; \"><colgroup><col style=\"width:30%; font-style:italic; "
      "font-size:small; \"><col style=\"width:70% \"></colgroup>");

  auto dn = [](std::string_view aField) { return HTMLtext(FieldDisplayName(aField)); };
  auto searchLink = [&aIn](std::string_view aMethod, std::string_view aField,
                           std::string_view aText) {
    return SearchLink(aIn.User, aIn.Pswd, aMethod, aIn.SortOrder, aField, aText) + aIn.Keep;
  };

  // No row gives an empty heading or an empty link: a value that is missing
  // leaves its row out.
  if (!title.empty()) aOut.Row("&nbsp;", "<h2>" + HTMLtext(title) + "</h2>");
  if (const std::string link = MakeLink(url); !link.empty()) {
    const std::string text = HTMLtext(Tr("Link"));
    aOut.Row(text, "<a href=\"" + HTMLattr(link) + "\">" + text + "</a>");
  }
  aOut.Row(dn("isbn"), HTMLtext(isbn));
  if (const std::string& author = aRecord[kAuthor]; !author.empty())
    aOut.Row(dn("author"), "<b><a href=\"" + searchLink(aIn.Method, "author", author) + "\">" +
                               HTMLtext(author) + "</a></b><br>");
  const std::string& series = aRecord[kSeries];
  const std::string& seriesNo = aRecord[kSeriesNo];
  if (!series.empty())
    aOut.Row(dn("series"), "<b><a href=\"" + searchLink(aIn.Method, "series", series) + "\">" +
                               HTMLtext(series) + "</a>" +
                               (seriesNo.empty() ? "" : " - " + HTMLtext(seriesNo)) + "</b><br/>");
  aOut.Row(dn("edition"), HTMLtext(aRecord[kEdition]));
  aOut.Row(dn("publisher"), HTMLtext(Publication(aRecord)));
  const std::string& language = aRecord[kLanguage];
  aOut.Row(dn("language"), HTMLtext(language.empty() ? TrC("record language", "English") : language));

  const std::vector<std::string> subjects = SplitString(aRecord[kSubject], ";");
  bool firstSubject = true;
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    const std::string s = i == 0 ? ReplaceAll(subjects[i], "-", " ") : subjects[i];
    if (Trim(s).empty()) continue;
    aOut.Row(firstSubject ? HTMLtext(Tr("Subjects")) : "",
             "<a href=\"" + searchLink("1", "subject", s) + "\">" + HTMLtext(s) + "</a><br>");
    firstSubject = false;
  }
  const std::vector<std::string> tags = SplitString(aRecord[kTags], ";");
  for (std::size_t i = 0; i < tags.size(); ++i)
    aOut.Row(i == 0 ? HTMLtext(Tr("Tags")) : " ", HTMLtext(tags[i]));

  // The record table ends here, then the outer table's third cell and itself.
  aOut.Line("</table></td><td>");
  aOut.Line("</td></tr></table>");
  aOut.Line("</section>");
}

// What a copy's row reads, in one pass over its attributes and one over its children.
constexpr std::string_view kCopyAttrNames[] = {"library", "location", "due"};
constexpr std::string_view kCopyFieldNames[] = {"dewey", "barcode", "library"};

void AddCopies(TBodyLines& aOut, IXMLNode aRoot) {
  aOut.Line("<section>");
  aOut.Line("<br>").Add(HTMLtext(Tr("Copies ...."))).Add("<br><table border=1 style=\"width:100%; \">");
  aOut.Line(
      "<colgroup><col style=\"width:8%; \"><col style=\"width:20%; \"><col style=\"width:20%; \">"
      "<col style=\"width:20%; \"><col style=\"width:32%; \"></colgroup>");
  // Each heading says it heads its column, for screen readers that walk the cells.
  aOut.Line("<thead><tr>");
  for (const char* heading : {TrMark("Status"), TrMark("Expected"), TrMark("Dewey"), TrMark("Barcode"),
                              TrMark("Library")})
    aOut.Line("<th scope=\"col\">").Add(HTMLtext(Tr(heading))).Add("</th>");
  for (const char* line : {"</tr>", "</thead>", "<tbody>"}) aOut.Line(line);
  // The status texts, translated once for all the rows.
  std::string in, onShelf, out, onLoan;
  std::string scratch;
  for (IXMLNode copy = aRoot.first_child(); copy; copy = copy.next_sibling()) {
    if (copy.type() != pugi::node_element || !SameText(copy.name(), "copy")) continue;
    const char* attrs[std::size(kCopyAttrNames)];
    XMLstoredAttrs(copy, kCopyAttrNames, attrs);
    const char* fields[std::size(kCopyFieldNames)];
    XMLstoredValues(copy, kCopyFieldNames, fields);
    aOut.Line("<tr>");
    const auto attrInt = [&](const char* aStored) {
      return XMLstrToInt(XMLstoredValue(aStored, scratch, false), 0);
    };
    if (attrInt(attrs[0]) == attrInt(attrs[1])) {
      if (in.empty()) in = HTMLtext(TrC("copy status", "IN")), onShelf = HTMLtext(Tr("On Shelf"));
      aOut.Line("<td>").Add(in).Add("</td>");
      aOut.Line("<td>").Add(onShelf).Add("</td>");
    } else {
      if (out.empty()) out = HTMLtext(TrC("copy status", "OUT")), onLoan = HTMLtext(Tr("On Loan"));
      aOut.Line("<td>").Add(out).Add("</td>");
      const TDateTime due = attrs[2] ? XMLstrToFloat(XMLstoredValue(attrs[2], scratch, false), 0) : 0;
      aOut.Line("<td>").Add(due > NullDate ? HTMLtext(FormatDate(due)) : onLoan).Add("</td>");
    }
    aOut.Line("<td>").Add(HTMLtext(XMLstoredValue(fields[0], scratch))).Add("</td>");
    aOut.Line("<td>").Add(HTMLtext(XMLstoredValue(fields[1], scratch))).Add("</td>");
    // A copy without its library's number shows "0".
    aOut.Line("<td>").Add(fields[2] ? HTMLtext(XMLstoredValue(fields[2], scratch)) : "0").Add("</td>");
    aOut.Line("</tr>");
  }
  aOut.Line("</tbody>");
  aOut.Line("</table>");
  aOut.Line("</section>");
}

}  // namespace

void AddDetailRow(THTML5& aPage, std::string_view /*aField*/, std::string_view aLabel,
                  std::string_view aValue) {
  const std::string value = Trim(aValue);
  if (value.empty()) return;
  aPage.AddToBody("<tr><td><b>" + std::string(aLabel) + "&nbsp;</b></td><td>" + value +
                  "</td></tr>");
}

namespace {

// The record's own title names the page, with the library's name after it.
std::string RecordPageTitle(const TRecord& aRecord) {
  const std::string& title = aRecord[kTitle];
  return PageTitle(title.empty() ? TrC("page title", "Detail") : title, gSvrInfo->Owner());
}

// The record of aRoot and its copies: the page's title and its body.
void AddRecordAndCopies(THTML5& aPage, const TDetailInput& aIn, IXMLNode aRoot) {
  const TRecord record = ReadRecord(XMLfindNode(aRoot, "resource", false));
  aPage.SetTitle(RecordPageTitle(record));
  TBodyLines out(4096);
  AddRecord(out, aIn, record);
  AddCopies(out, aRoot);
  out.Line("</section>");
  out.AddTo(aPage);
}

THTTPAnswer TitleNotFound(const TPageRequest& aRequest) {
  return NotFoundAnswer(aRequest, TrC("page title", "Title not found"),
                        Tr("This title is not in the catalogue"));
}

}  // namespace

THTTPAnswer DoDetailPage(const TPageRequest& aRequest) {
  TTraceScope trace("DoDetailPage");
  TDetailInput in;
  in.ID = StrToIntDef(ReadParam(aRequest.Params, "id"), 0);
  // No number names no record: nothing to ask the main server.
  if (in.ID <= 0) return TitleNotFound(aRequest);
  THTML5 page(TrC("page title", "Detail"), Tr("Quirolex Library System - Detail"));
  in.User = ReadParam(aRequest.Params, "user");
  in.Pswd = ReadParam(aRequest.Params, "pswd");
  in.Method = ReadParam(aRequest.Params, "srchmethod");
  in.SortOrder = ReadParam(aRequest.Params, "sortorder");
  in.Keep = HTMLattr(KeepLanguage(aRequest.QueryLanguage));
  page.AddToHeader(PageHeader("", aRequest.QueryLanguage));
  page.AddToFooter(PageFooter());
  AddLanguageParts(page, aRequest);
  AddSearchBoxLink(page);
  page.AddToBody("<section>");
  IXMLDocument reply;
  XMLnewDoc(reply);
  const std::string key =
      "resourceget|" + aRequest.QXhost + "|" + std::to_string(aRequest.QXport) + "|" + std::to_string(in.ID);
  const TQXstatus status =
      AskMainServer(aRequest, key, reply, [&](const TQXcall& aCall, const IXMLDocument& aInto) {
        return gComms->XMLresource(aRequest.QXhost, aRequest.QXport, in.ID, aInto, aCall);
      });
  if (status.Answered()) {
    if (aRequest.Copy && aRequest.Copy->Writer() && XMLhasContent(reply->document_element()))
      aRequest.Copy->Writer()->OfferRecord(in.ID, reply);
  } else if (AnswerFromCopy(aRequest, status)) {
    IXMLDocument copy;
    XMLnewDoc(copy);
    if (const TStoreAnswer found = aRequest.Copy->Reader()->Record(in.ID, copy); found.Found) {
      page.AddToBody(CopyNoticeSection(found.Newest));
      AddRecordAndCopies(page, in, copy->document_element());
      return CopyAnswer(page.ThePage());
    }
  }
  if (!status.Answered()) {
    page.AddToBody(NotAnsweringSection());
    page.AddToBody("</section>");
    return NotAnsweringAnswer(aRequest, page.ThePage());
  }
  const IXMLNode root = reply->document_element();
  // An answer with neither the record nor a copy of it: no such title.
  if (!XMLhasContent(root)) return TitleNotFound(aRequest);
  AddRecordAndCopies(page, in, root);
  THTTPAnswer answer;
  answer.Body = page.ThePage();
  return answer;
}
