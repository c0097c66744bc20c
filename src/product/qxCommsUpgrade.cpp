// The main server's file lists and the upgrade of local files from it.
#include <filesystem>
#include <string>
#include <system_error>

#include "kxFiles.h"
#include "kxFolderInfo.h"
#include "kxLog.h"
#include "kxStrings.h"
#include "kxVersionInfo.h"
#include "qxComms.h"

namespace {

void LogMsg(std::string_view aMsg) { gLogger->Log(aMsg); }

std::string W(char aSFT) { return std::string(1, aSFT); }

// A download this small is the server's error text, not the file.
constexpr std::size_t kMaxErrorReplyBytes = 10;

// The build version our version marker gives the file, as the folder
// inventory reads it; empty when it has none.
std::string LocalVersion(const std::string& aPath) {
  const TVersionInfo info(aPath);
  return info.HasVerInfo() ? info.BuildVersion() : std::string();
}

}  // namespace

bool TQXcomms::FileList(std::string_view aIP, std::uint16_t aPort, char aSFT,
                        TFolderInfo& FolderInfo) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("FileList");
  bool answered = false;
  const IXMLDocument reply = xRequest(aIP, aPort, "filelist", {{"sft", W(aSFT)}}, &answered);
  FolderInfo.Clear();
  for (IXMLNode child = reply->document_element().first_child(); child; child = child.next_sibling()) {
    if (SameText(child.name(), "Folder")) {
      FolderInfo.AddFolder(XMLgetStr(child, "Name", ""));
    } else if (SameText(child.name(), "Files")) {
      FolderInfo.AddFile(true, XMLgetStr(child, "Name", ""), XMLgetStr(child, "Ver", ""),
                         XMLgetInt64(child, "Size", 0), XMLgetDateTime(child, "DT", 0));
    }
  }
  return answered;
}

bool TQXcomms::xUpgrade(std::string_view aIP, std::uint16_t aPort, char aSFT, std::string_view FN,
                        bool aForce) {
  const std::string path = ReplaceAll(FN, "//", "/");
  LogMsg("Upgrading File \"" + W(aSFT) + "\" " + path);
  const std::filesystem::path local(path);
  const std::string name = LastNamePart(path);

  const std::int64_t localSize = FileSizeOf(path);
  const std::string localVer = LocalVersion(path);
  std::int64_t svrSize = 0;
  std::string svrVer;
  TDateTime svrDT = 0;
  FileInfo(aIP, aPort, aSFT, name, svrSize, svrVer, svrDT);
  std::error_code ec;
  if (!aForce && localVer == svrVer && localSize == svrSize && std::filesystem::exists(local, ec))
    return false;

  // The download is checked before it may replace anything: a failed or
  // too small one leaves the local file exactly as it was.
  if (name.empty()) {
    LogMsg("Could NOT upgrade : " + path);
    return false;
  }
  std::string body;
  {
    std::scoped_lock lock(zLock);
    TTraceScope trace("DownloadFile");
    body = xDownloadBody(aIP, aPort, aSFT, name);
  }
  if (body.empty()) {
    LogMsg("Could NOT upgrade : " + path);
    return false;
  }
  if (body.size() <= kMaxErrorReplyBytes) {
    LogMsg("File did NOT download");
    return false;
  }
  try {
    // A temporary file beside the old one, renamed over it once complete.
    WriteFileAtomic(local, body);
  } catch (const std::exception& e) {
    throw TQXcommsError("cannot save " + path + ": " + e.what());
  }
  // A server that reports no date leaves the download's own time.
  if (svrDT > 0) SetFileDate(path, svrDT);
  return true;
}

bool TQXcomms::UpgradeFile(std::string_view aIP, std::uint16_t aPort, char aSFT,
                           std::string_view FN) {
  return xUpgrade(aIP, aPort, aSFT, FN, false);
}

std::int32_t TQXcomms::UpgradeFolder(std::string_view aIP, std::uint16_t aPort, char aSFT,
                                     std::string_view aFolder, std::string_view aSpec,
                                     bool aForceAll) {
  TTraceScope trace("UpgradeFolder");
  TFolderInfo local;
  local.SetFileSpec(aSpec);
  local.SetFolder(std::string(aFolder));
  std::int32_t upgraded = 0;
  for (int i = 0; i < local.FileCount(); ++i) {
    const std::string path = local.FileNames(i);
    try {
      if (xUpgrade(aIP, aPort, aSFT, path, aForceAll)) ++upgraded;
    } catch (const std::exception& e) {
      // One file the server cannot deliver does not stop the others.
      LogMsg("Could NOT upgrade : " + path + " (" + e.what() + ")");
    }
  }
  return upgraded;
}

