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

// "p - q : d" with the separators of the parts that follow a non-empty text.
std::string Publication(IXMLNode aRecord) {
  std::string text = StripEnds(XMLgetStr(aRecord, "publisher", ""));
  const std::string place = StripEnds(XMLgetStr(aRecord, "pubplace", ""));
  text = text.empty() ? place : text + " - " + place;
  const std::string date = StripDateEnds(XMLgetStr(aRecord, "pubdate", ""));
  text = text.empty() ? date : text + " : " + date;
  return text;
}

void AddRecord(THTML5& aPage, const TDetailInput& aIn, IXMLNode aRecord) {
  aPage.AddToBody("<section>");
  aPage.AddToBody(
      "<table style=\"width:90%; \"><colgroup><col style=\"width:15%; \"><col style=\"width:70%; "
      "\"><col style=\"width:15%; \"></colgroup>");
  aPage.AddToBody("<tr><td>");

  const std::int32_t id = XMLgetInt(aRecord, "id", 0);
  const std::string isbn = XMLgetStr(aRecord, "isbn", "");
  const std::string title = XMLgetStr(aRecord, "title", "");
  const std::string cover = CoverURL(id, isbn);
  aPage.AddToBody("<br><br><img src=\"" + HTMLattr(cover) + "\" alt=\"" +
                  HTMLattr(CoverAlt(cover, title)) + "\" width=\"150\" height=\"245\">&nbsp;&nbsp;");
  gSvrInfo->SetShowQRcodes(1);
  const std::string url = XMLgetStr(aRecord, "url", "");
  if (!url.empty() && WriteQRImage(id, url)) {
    const std::string qr = "\\cover\\QR" + std::to_string(id) + ".png";
    // Quotes are escaped, an apostrophe is left as the text has it.
    aPage.AddToBody("<br><br><img src=\"" + qr + "\" alt=\"" +
                    ReplaceAll(HTMLtext(Tr("QR code of this title's web address")), "\"", "&quot;") +
                    "\" width=\"150\" height=\"150\">&nbsp;&nbsp;");
  }
  aPage.AddToBody("</td><td>");
  aPage.AddToBody(
      "<table style=\"width:100%; \"><colgroup><col style=\"width:30%; font-style:italic; "
      "font-size:small; \"><col style=\"width:70% \"></colgroup>");

  auto dn = [](std::string_view aField) { return HTMLtext(FieldDisplayName(aField)); };
  auto searchLink = [&aIn](std::string_view aMethod, std::string_view aField,
                           std::string_view aText) {
    return SearchLink(aIn.User, aIn.Pswd, aMethod, aIn.SortOrder, aField, aText) + aIn.Keep;
  };

  // No row gives an empty heading or an empty link: a value that is missing
  // leaves its row out.
  if (!title.empty()) AddDetailRow(aPage, "title", "&nbsp;", "<h2>" + HTMLtext(title) + "</h2>");
  if (const std::string link = MakeLink(url); !link.empty())
    AddDetailRow(aPage, "url", HTMLtext(Tr("Link")),
                 "<a href=\"" + HTMLattr(link) + "\">" + HTMLtext(Tr("Link")) + "</a>");
  AddDetailRow(aPage, "isbn", dn("isbn"), HTMLtext(isbn));
  if (const std::string author = XMLgetStr(aRecord, "author", ""); !author.empty())
    AddDetailRow(aPage, "author", dn("author"),
                 "<b><a href=\"" + searchLink(aIn.Method, "author", author) + "\">" +
                     HTMLtext(author) + "</a></b><br>");
  const std::string series = XMLgetStr(aRecord, "series", "");
  const std::string seriesNo = XMLgetStr(aRecord, "seriesno", "");
  if (!series.empty())
    AddDetailRow(aPage, "series", dn("series"),
                 "<b><a href=\"" + searchLink(aIn.Method, "series", series) + "\">" +
                     HTMLtext(series) + "</a>" +
                     (seriesNo.empty() ? "" : " - " + HTMLtext(seriesNo)) + "</b><br/>");
  AddDetailRow(aPage, "edition", dn("edition"), HTMLtext(XMLgetStr(aRecord, "edition", "")));
  AddDetailRow(aPage, "publisher", dn("publisher"), HTMLtext(Publication(aRecord)));
  const std::string language = XMLgetStr(aRecord, "language", "");
  AddDetailRow(aPage, "language", dn("language"), HTMLtext(language.empty() ? TrC("record language", "English") : language));

  const std::vector<std::string> subjects = SplitString(XMLgetStr(aRecord, "subject", ""), ";");
  bool firstSubject = true;
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    const std::string s = i == 0 ? ReplaceAll(subjects[i], "-", " ") : subjects[i];
    if (Trim(s).empty()) continue;
    AddDetailRow(aPage, "subject", firstSubject ? HTMLtext(Tr("Subjects")) : "",
                 "<a href=\"" + searchLink("1", "subject", s) + "\">" + HTMLtext(s) + "</a><br>");
    firstSubject = false;
  }
  const std::vector<std::string> tags = SplitString(XMLgetStr(aRecord, "tags", ""), ";");
  for (std::size_t i = 0; i < tags.size(); ++i)
    AddDetailRow(aPage, "tags", i == 0 ? HTMLtext(Tr("Tags")) : " ", HTMLtext(tags[i]));

  // The record table ends here, then the outer table's third cell and itself.
  aPage.AddToBody("</table></td><td>");
  aPage.AddToBody("</td></tr></table>");
  aPage.AddToBody("</section>");
}

void AddCopies(THTML5& aPage, IXMLNode aRoot) {
  aPage.AddToBody("<section>");
  aPage.AddToBody("<br>" + HTMLtext(Tr("Copies ....")) + "<br><table border=1 style=\"width:100%; \">");
  aPage.AddToBody(
      "<colgroup><col style=\"width:8%; \"><col style=\"width:20%; \"><col style=\"width:20%; \">"
      "<col style=\"width:20%; \"><col style=\"width:32%; \"></colgroup>");
  // Each heading says it heads its column, for screen readers that walk the cells.
  aPage.AddToBody("<thead><tr>");
  for (const char* heading : {TrMark("Status"), TrMark("Expected"), TrMark("Dewey"), TrMark("Barcode"),
                              TrMark("Library")})
    aPage.AddToBody("<th scope=\"col\">" + HTMLtext(Tr(heading)) + "</th>");
  for (const char* line : {"</tr>", "</thead>", "<tbody>"}) aPage.AddToBody(line);
  for (IXMLNode copy = aRoot.first_child(); copy; copy = copy.next_sibling()) {
    if (copy.type() != pugi::node_element || !SameText(copy.name(), "copy")) continue;
    aPage.AddToBody("<tr>");
    if (XMLgetAttrInt(copy, "library", 0) == XMLgetAttrInt(copy, "location", 0)) {
      aPage.AddToBody("<td>" + HTMLtext(TrC("copy status", "IN")) + "</td>");
      aPage.AddToBody("<td>" + HTMLtext(Tr("On Shelf")) + "</td>");
    } else {
      aPage.AddToBody("<td>" + HTMLtext(TrC("copy status", "OUT")) + "</td>");
      const TDateTime due = XMLgetAttrFloat(copy, "due", 0);
      aPage.AddToBody("<td>" + HTMLtext(due > NullDate ? FormatDate(due) : Tr("On Loan")) + "</td>");
    }
    aPage.AddToBody("<td>" + HTMLtext(XMLgetStr(copy, "dewey", "")) + "</td>");
    aPage.AddToBody("<td>" + HTMLtext(XMLgetStr(copy, "barcode", "")) + "</td>");
    aPage.AddToBody("<td>" + HTMLtext(XMLgetStr(copy, "library", "0")) + "</td>");
    aPage.AddToBody("</tr>");
  }
  aPage.AddToBody("</tbody>");
  aPage.AddToBody("</table>");
  aPage.AddToBody("</section>");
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
std::string RecordPageTitle(IXMLNode aRoot) {
  const std::string title = XMLgetStr(XMLfindNode(aRoot, "resource", false), "title", "");
  return PageTitle(title.empty() ? TrC("page title", "Detail") : title, gSvrInfo->Owner());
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
    if (aRequest.Copy && aRequest.Copy->Writer() && reply->document_element().first_child())
      aRequest.Copy->Writer()->OfferRecord(in.ID, reply);
  } else if (AnswerFromCopy(aRequest, status)) {
    IXMLDocument copy;
    XMLnewDoc(copy);
    if (const TStoreAnswer found = aRequest.Copy->Reader()->Record(in.ID, copy); found.Found) {
      page.AddToBody(CopyNoticeSection(found.Newest));
      const IXMLNode root = copy->document_element();
      page.SetTitle(RecordPageTitle(root));
      AddRecord(page, in, XMLfindNode(root, "resource", false));
      AddCopies(page, root);
      page.AddToBody("</section>");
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
  if (!root.first_child()) return TitleNotFound(aRequest);
  page.SetTitle(RecordPageTitle(root));
  AddRecord(page, in, XMLfindNode(root, "resource", false));
  AddCopies(page, root);
  page.AddToBody("</section>");
  THTTPAnswer answer;
  answer.Body = page.ThePage();
  return answer;
}
