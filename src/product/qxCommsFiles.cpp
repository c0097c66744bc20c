// Files of the main server: information, downloads, record images, and
// the server's service control.
#include <filesystem>
#include <string>
#include <system_error>

#include "kxApplicationInfo.h"
#include "kxFiles.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "qxComms.h"
#include "qxCommsText.h"

namespace {

// Turns the one-character area code into a string, for trace text and request values.
std::string W(char aSFT) { return std::string(1, aSFT); }

}  // namespace

// Asks the server about one file in area aSFT and returns true only when the reply says it exists;
// size, version and date then come from the reply's child nodes, each defaulting to 0 or empty
// when absent.
bool TQXcomms::FileInfo(std::string_view aIP, std::uint16_t aPort, char aSFT,
                        std::string_view aFilename, std::int64_t& fSize, std::string& fVer,
                        TDateTime& fDT) {
  TTraceScope trace("FileInfo : " + W(aSFT) + " - " + std::string(aFilename));
  // Outputs are reset first, so a false return leaves size 0, an empty version and date 0 rather
  // than the caller's old values.
  fSize = 0;
  fVer.clear();
  fDT = 0;
  const IXMLDocument reply =
      xRequest(aIP, aPort, "fileinfo", {{"sft", W(aSFT)}, {"fn", LastNamePart(aFilename)}});
  const IXMLNode root = reply->document_element();
  // Present and not "False": an "exists" of any other text counts as yes.
  if (!XMLfindNode(root, "exists", false) || SameText(XMLgetStr(root, "exists", ""), "False"))
    return false;
  fVer = XMLgetStr(root, "ver", "");
  fDT = XMLgetDateTime(root, "dt", 0);
  fSize = XMLgetInt64(root, "size", 0);
  return true;
}

bool TQXcomms::DownloadFile(std::string_view aIP, std::uint16_t aPort, char aSFT,
                            std::string_view aFilename, std::string_view aLocPath) {
  // zLock serialises downloads made through this method; the image downloads below call
  // xxXMLdownload without taking it.
  std::scoped_lock lock(zLock);
  TTraceScope trace("DownloadFile");
  return xxXMLdownload(aIP, aPort, aSFT, aFilename, aLocPath);
}

// Shared tail of UpdatePhoto and UpdateCover. It reads the area and file name from the root
// attributes of a photo or cover reply, downloads that file into the image folder, and returns its
// local path, or an empty string when nothing was saved.
std::string TQXcomms::xImageDownload(std::string_view aIP, std::uint16_t aPort,
                                     const IXMLDocument& aReply) {
  const IXMLNode root = aReply->document_element();
  // Appending M means an empty or missing sft attribute yields M, while an sft of B still yields
  // B.
  const std::string area = QXfirstChar(XMLgetAttrStr(root, "sft", "") + "M");
  const std::string name = XMLgetAttrStr(root, "file", "");
  const std::string folder = gAppInfo->FolderImage();
  // Asked even for an empty name; a record without an image is no error
  // for the caller, who gets an empty path then.
  bool saved = false;
  try {
    saved = xxXMLdownload(aIP, aPort, area.empty() ? 'M' : area[0], name, folder);
  } catch (const std::exception& e) {
    gLogger->Trace(std::string("Image not downloaded: ") + e.what());
  }
  // The local path joins the image folder with LastNamePart of the served name, not with the name
  // as served.
  const std::string path =
      saved ? (std::filesystem::path(folder) / LastNamePart(name)).string() : std::string();
  gLogger->Trace(path);
  return path;
}

std::string TQXcomms::UpdatePhoto(std::string_view aIP, std::uint16_t aPort, std::int32_t aID) {
  TTraceScope trace("UpdatePhoto : ID=" + std::to_string(aID));
  return xImageDownload(aIP, aPort, xRequest(aIP, aPort, "photo", {{"id", std::to_string(aID)}}));
}

std::string TQXcomms::UpdateCover(std::string_view aIP, std::uint16_t aPort, std::int32_t aID,
                                  std::string_view aISBN) {
  TTraceScope trace("UpdateCover : ID=" + std::to_string(aID) + " ISBN=" + std::string(aISBN));
  return xImageDownload(
      aIP, aPort, xRequest(aIP, aPort, "cover", {{"id", std::to_string(aID)}, {"ISBN", std::string(aISBN)}}));
}

// Sends action R for service aSvc. The reply body is ignored, and only whether the server answered
// is returned.
bool TQXcomms::XMLsvcRestart(std::string_view aIP, std::uint16_t aPort, std::string_view aSvc) {
  TTraceScope trace("XMLsvcRestart");
  bool answered = false;
  xRequest(aIP, aPort, "service", {{"A", "R"}, {"C", std::string(aSvc)}}, &answered);
  return answered;
}

bool TQXcomms::XMLsvcStatus(std::string_view aIP, std::uint16_t aPort, std::string_view aSvc,
                            std::string& msg) {
  TTraceScope trace("XMLsvcStatus");
  bool answered = false;
  const IXMLDocument reply =
      xRequest(aIP, aPort, "service", {{"A", "S"}, {"C", std::string(aSvc)}}, &answered);
  // The status text is the root's msg attribute, empty when absent; it is read whether or not the
  // server answered.
  msg = XMLgetAttrStr(reply->document_element(), "msg", "");
  return answered;
}
