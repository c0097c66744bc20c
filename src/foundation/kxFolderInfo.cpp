/*
 * Builds folder inventories and carries them as XML or Base64 text. SetFolder turns a directory
 * listing, via stat and the version reader, into TFileInfo entries and sub-folder names.
 * WriteToXMLnode and ReadFromXMLnode are the pair that Text and SetText wrap. Node creation and
 * clearing take XMLlock exclusively; reading takes it shared only while collecting child handles.
 * File entries stay in insertion or directory order until Sort reorders them. The free routines at
 * the end stat, match and retime single paths.
 */
#include "kxFolderInfo.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "kxBase64.h"
#include "kxStrings.h"
#include "kxVersionInfo.h"

namespace fs = std::filesystem;

namespace {

// Modification time as the inventory keeps it: local time, whole even seconds.
TDateTime InventoryTime(std::time_t aTime) { return DateTimeFromUnix(aTime - (aTime & 1)); }

// Empty when the file carries no version marker, so an unversioned file still gets an entry with
// Ver "".
std::string BuildVersionOf(const std::string& aPath) {
  const TVersionInfo v(aPath);
  return v.HasVerInfo() ? v.BuildVersion() : std::string();
}

std::string JoinPath(std::string_view aFolder, std::string_view aName) {
  return (fs::path(aFolder) / fs::path(aName)).string();
}

// append_child changes the document tree, so it runs under the exclusive XMLlock, like XMLclear in
// WriteToXMLnode.
IXMLNode AppendChild(IXMLNode aParent, const char* aName) {
  std::unique_lock lock(XMLlock());
  return aParent.append_child(aName);
}

}  // namespace

// ---- TFileInfo ------------------------------------------------------------

TFileInfo::TFileInfo(bool aExists, std::string aName, std::string aVer, std::int64_t aSize,
                     TDateTime aDT)
    : zExists(aExists), zName(std::move(aName)), zVer(std::move(aVer)), zSize(aSize), zDT(aDT) {}

TFileInfo::TFileInfo(IXMLNode aNode) { ReadFromXMLnode(aNode); }

void TFileInfo::WriteToXMLnode(IXMLNode aNode) const {
  XMLsetAttrBool(aNode, "E", zExists);
  XMLsetAttrStr(aNode, "N", zName);
  XMLsetAttrFloat(aNode, "T", zDT);
  XMLsetAttrInt64(aNode, "S", zSize);
  XMLsetAttrStr(aNode, "V", zVer);
}

void TFileInfo::ReadFromXMLnode(IXMLNode aNode) {
  zExists = XMLgetAttrBool(aNode, "E", false);
  zName = XMLgetAttrStr(aNode, "N", "");
  // A missing T reads as 0, the 1899-12-30 00:00 base of TDateTime.
  zDT = XMLgetAttrDateTime(aNode, "T", 0);
  zSize = XMLgetAttrInt64(aNode, "S", 0);
  zVer = XMLgetAttrStr(aNode, "V", "");
}

// ---- TFolderInfo ----------------------------------------------------------

void TFolderInfo::Clear() {
  zFolder.clear();
  zFolders.clear();
  zFiles.clear();
}

void TFolderInfo::SetFolder(const std::string& aValue) {
  Clear();
  std::error_code ec;
  // A missing path or a plain file stops here after Clear, leaving Folder "" and no entries. The
  // error code keeps is_directory from throwing.
  if (aValue.empty() || !fs::is_directory(aValue, ec)) return;
  zFolder = aValue;
  // An iteration error ends the scan quietly through ec and keeps the entries found so far.
  for (fs::directory_iterator it(aValue, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Hidden names and names not matching zSpec are skipped before any stat call. The default
    // "*.*" matches every name.
    if (name.empty() || name[0] == '.' || !MatchesFileSpec(name, zSpec)) continue;
    struct stat st {};
    // An entry that cannot be examined (a dangling link) describes no file.
    if (::stat(it->path().c_str(), &st) != 0) continue;
    // stat follows symbolic links, so a link to a folder is listed as a folder, and a link to a
    // file gets the target's size and time.
    if (S_ISDIR(st.st_mode)) {
      AddFolder(name);
    } else {
      // Only regular files are asked for a version and given a size. Other non-folder entries are
      // listed as existing with size 0 and Ver "".
      const std::string version = S_ISREG(st.st_mode) ? BuildVersionOf(it->path().string()) : "";
      AddFile(true, name, version, S_ISREG(st.st_mode) ? st.st_size : 0,
              InventoryTime(st.st_mtime));
    }
  }
}

void TFolderInfo::AddFolder(std::string_view aName) { zFolders.emplace_back(aName); }

void TFolderInfo::AddFile(bool aExists, std::string_view aName, std::string_view aVer,
                          std::int64_t aSize, TDateTime aDT) {
  zFiles.emplace_back(aExists, std::string(aName), std::string(aVer), aSize, aDT);
}

// Linear search with SameText, so "A.EXE" finds "a.exe". Among entries differing only in case, the
// first in the current order wins.
int TFolderInfo::FileIndex(std::string_view aName) const {
  for (std::size_t i = 0; i < zFiles.size(); ++i)
    if (SameText(zFiles[i].Name(), aName)) return static_cast<int>(i);
  return -1;
}

const TFileInfo* TFolderInfo::Files(int aIndex) const {
  // Both ends of the range are checked, so the -1 from FileIndex gives null.
  return aIndex >= 0 && aIndex < FileCount() ? &zFiles[aIndex] : nullptr;
}

std::string TFolderInfo::FileNames(int aIndex) const {
  const TFileInfo* f = Files(aIndex);
  // With an empty Folder, operator/ yields the bare file name.
  return f ? JoinPath(zFolder, f->Name()) : std::string();
}

std::string TFolderInfo::Folders(int aIndex) const {
  return aIndex >= 0 && aIndex < FolderCount() ? zFolders[aIndex] : std::string();
}

std::string TFolderInfo::FolderNames(int aIndex) const {
  return aIndex >= 0 && aIndex < FolderCount() ? JoinPath(zFolder, zFolders[aIndex])
                                               : std::string();
}

void TFolderInfo::Sort(TFolderSortOrder aFSO) {
  // stable_sort keeps the current relative order of entries with equal keys; for example, two
  // files of the same size stay as scanned. Only file entries are reordered; zFolders keeps its
  // order.
  const auto by = [this](auto aKey) {
    std::stable_sort(zFiles.begin(), zFiles.end(),
                     [&](const TFileInfo& a, const TFileInfo& b) { return aKey(a) < aKey(b); });
  };
  switch (aFSO) {
    case fsoNone: break;
    case fsoName: by([](const TFileInfo& f) -> const std::string& { return f.Name(); }); break;
    case fsoSize: by([](const TFileInfo& f) { return f.Size(); }); break;
    case fsoVer: by([](const TFileInfo& f) -> const std::string& { return f.Ver(); }); break;
    case fsoDateTime: by([](const TFileInfo& f) { return f.DT(); }); break;
  }
}

void TFolderInfo::WriteToXMLnode(IXMLNode aNode) const {
  // An empty node handle is refused before anything is cleared.
  if (!aNode) throw std::invalid_argument("XML write to a nil node");
  {
    std::unique_lock lock(XMLlock());
    // Clearing first makes a repeated write to the same node replace its entries instead of adding
    // to them.
    XMLclear(aNode);
  }
  XMLsetAttrInt(aNode, "Files", FileCount());
  XMLsetAttrInt(aNode, "Folders", FolderCount());
  // Folder children are written first, then file children. Each child is created under the lock
  // and then filled by the attribute helpers.
  for (const std::string& folder : zFolders) XMLsetAttrStr(AppendChild(aNode, "Folder"), "N", folder);
  for (const TFileInfo& file : zFiles) file.WriteToXMLnode(AppendChild(aNode, "File"));
}

void TFolderInfo::ReadFromXMLnode(IXMLNode aNode) {
  // Entries already held are dropped. A missing P gives Folder "".
  zFolder = XMLgetAttrStr(aNode, "P", "");
  zFolders.clear();
  zFiles.clear();
  // Child handles are collected under the shared lock, which is released before the attribute
  // reads below.
  std::vector<IXMLNode> children;
  {
    std::shared_lock lock(XMLlock());
    // Comments, text and other non-element nodes are skipped.
    for (IXMLNode c : aNode.children())
      if (c.type() == pugi::node_element) children.push_back(c);
  }
  for (const IXMLNode& c : children) {
    // Child names compare without case, so "file" is read too. Other element names are ignored.
    if (SameText(c.name(), "Folder")) {
      AddFolder(XMLgetAttrStr(c, "N", ""));
    } else if (SameText(c.name(), "File")) {
      zFiles.emplace_back(c);
    }
  }
}

std::string TFolderInfo::Text() const {
  IXMLDocument doc;
  XMLnewDoc(doc, "root");
  WriteToXMLnode(doc->document_element());
  const std::string xml = XMLdocText(doc);
  // The shared gBase64 encoder is used when it is set; otherwise a temporary TBase64 is built for
  // this call.
  return gBase64 ? gBase64->Encode(xml) : TBase64().Encode(xml);
}

void TFolderInfo::SetText(std::string_view aText) {
  const std::string xml = gBase64 ? gBase64->Decode(aText) : TBase64().Decode(aText);
  IXMLDocument doc = std::make_shared<pugi::xml_document>();
  // Undecodable text, unparsable XML or a document without a root element throws before
  // ReadFromXMLnode, so the inventory keeps its old content.
  if (xml.empty() || !XMLloadText(doc, xml) || !doc->document_element())
    throw std::runtime_error("The folder inventory text is not Base64 of an XML document");
  ReadFromXMLnode(doc->document_element());
}

// ---- file routines --------------------------------------------------------

bool MatchesFileSpec(std::string_view aName, std::string_view aSpec) {
  // Here "*.*" means every name, so a dotless name such as "README" matches, though fnmatch alone
  // would reject it.
  if (aSpec.empty() || aSpec == "*" || aSpec == "*.*") return true;
  // fnmatch needs NUL-terminated strings, hence the copies. Flags 0 means case-sensitive matching,
  // with no special handling of '/' or a leading '.'.
  return ::fnmatch(std::string(aSpec).c_str(), std::string(aName).c_str(), 0) == 0;
}

bool SetFileDate(const std::string& aFileName, TDateTime aDT) {
  struct stat st {};
  // An empty name or a missing file returns false without touching anything.
  if (aFileName.empty() || ::stat(aFileName.c_str(), &st) != 0) return false;
  std::time_t t = UnixFromDateTime(aDT);
  // Rounds down to an even second, e.g. 1001 becomes 1000, the same rounding InventoryTime applies
  // on a scan.
  t -= t & 1;
  // UTIME_OMIT leaves the access time alone. Only the modification time (second element) is set,
  // with zero nanoseconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
  return ::utimensat(AT_FDCWD, aFileName.c_str(), times, 0) == 0;
}

std::int64_t FileSizeOf(const std::string& aFileName) {
  const fs::path path(aFileName);
  const std::string spec = path.filename().string();
  const auto sizeOf = [](const fs::path& p) -> std::int64_t {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  };
  // Only the last part is checked for '*', '?' or '['. Without one, the path is looked up
  // directly.
  if (spec.find_first_of("*?[") == std::string::npos) return sizeOf(path);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  // The first match in directory order decides and the search stops there. The size is 0 when that
  // match is a folder or cannot be stat'ed.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (MatchesFileSpec(it->path().filename().string(), spec)) return sizeOf(it->path());
  }
  return 0;
}

std::string AddHTTPprefix(std::string_view aText) {
  if (StartsText("http:", aText) || StartsText("https:", aText) || StartsText("file:", aText))
    return std::string(aText);
  return "http://" + std::string(aText);
}
