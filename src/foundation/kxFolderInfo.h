// The folder inventory: what one folder holds (its sub-folder names and,
// per file, name, version, size and modification time), filled by scanning
// a folder or entry by entry, sortable, and written as an XML element or as
// the Base64 text of that XML. The server information describes the
// service's own program files with it, and the library server client fills
// one from the main server's file list. Also the small file routines the
// upgrades use (SetFileDate, FileSizeOf) and AddHTTPprefix.
//
// Patterns are shell wildcards ("*", "?", "[...]", case-sensitive) matched
// against the whole name; "*.*" and "*" match every name, dotted or not.
// Versions are read from our version marker (kxVersionInfo.h).
//
// An inventory belongs to the thread that uses it. XML reads and writes go
// through the value helpers (XMLlock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kxDateTime.h"
#include "kxXMLutils.h"

enum TFolderSortOrder { fsoNone, fsoName, fsoSize, fsoVer, fsoDateTime };

class TFileInfo {
 public:
  TFileInfo(bool aExists, std::string aName, std::string aVer, std::int64_t aSize, TDateTime aDT);
  // Reads an entry written by WriteToXMLnode.
  explicit TFileInfo(IXMLNode aNode);

  // Writes E, N, T, S, V attributes; reads them back (defaults false, "",
  // 0, 0, "").
  void WriteToXMLnode(IXMLNode aNode) const;
  void ReadFromXMLnode(IXMLNode aNode);

  bool Exists() const { return zExists; }
  const std::string& Name() const { return zName; }
  const std::string& Title() const { return zTitle; }
  const std::string& Ver() const { return zVer; }  // "" when the file has no version
  std::int64_t Size() const { return zSize; }
  TDateTime DT() const { return zDT; }  // local time, two-second resolution when scanned

 private:
  bool zExists = false;
  std::string zName;
  std::string zTitle;
  std::string zVer;
  std::int64_t zSize = 0;
  TDateTime zDT = 0;
};

class TFolderInfo {
 public:
  TFolderInfo() = default;

  // Empties Folder, the folder names and the file entries.
  void Clear();
  const std::string& Folder() const { return zFolder; }
  // Scans aValue: sub-folders and files matching FileSpec, skipping names
  // that begin with "."; entries in directory order. A path that is not an
  // existing folder leaves the inventory empty with Folder "".
  void SetFolder(const std::string& aValue);
  const std::string& FileSpec() const { return zSpec; }
  void SetFileSpec(std::string_view aSpec) { zSpec = aSpec; }
  TFolderSortOrder SortOrder() const { return zFSO; }

  void AddFolder(std::string_view aName);
  void AddFile(bool aExists, std::string_view aName, std::string_view aVer, std::int64_t aSize,
               TDateTime aDT);
  // Whether / where (-1: nowhere) a file entry has aName, ignoring case.
  bool Exists(std::string_view aName) const { return FileIndex(aName) >= 0; }
  int FileIndex(std::string_view aName) const;
  int FileCount() const { return static_cast<int>(zFiles.size()); }
  int FolderCount() const { return static_cast<int>(zFolders.size()); }

  // Index-based access: null / "" for an index out of range.
  const TFileInfo* Files(int aIndex) const;
  std::string FileNames(int aIndex) const;    // Folder + "/" + name
  std::string Folders(int aIndex) const;      // the folder's name
  std::string FolderNames(int aIndex) const;  // Folder + "/" + folder name

  // Name and Ver compare by bytes (case-sensitive, so "10.0" < "9.0");
  // Size and DateTime ascending; fsoNone keeps the order.
  void Sort(TFolderSortOrder aFSO);

  // Replaces aNode's attributes and children with Files, Folders, one
  // "Folder" child (N) per folder name and one "File" child per entry.
  // REQUIRES: aNode belongs to a document.
  void WriteToXMLnode(IXMLNode aNode) const;
  // Folder from attribute "P"; entries from "Folder" and "File" children.
  void ReadFromXMLnode(IXMLNode aNode);
  // The Base64 text of the XML form; setting reads it back (throws
  // std::runtime_error, inventory unchanged, when it is not such a text).
  std::string Text() const;
  void SetText(std::string_view aText);

 private:
  std::string zFolder;
  std::string zSpec = "*.*";
  TFolderSortOrder zFSO = fsoNone;
  std::vector<TFileInfo> zFiles;
  std::vector<std::string> zFolders;
};

// Sets the file's last-write time to aDT (local time) at the two-second
// resolution of the inventory. False when the file does not exist or the
// change failed.
bool SetFileDate(const std::string& aFileName, TDateTime aDT);
// Size of the first directory entry matching aFileName (whose last part may
// hold wildcards), 0 when none matches.
std::int64_t FileSizeOf(const std::string& aFileName);
// aText unchanged when it starts with "http:", "https:" or "file:" (any
// case); otherwise "http://" + aText.
std::string AddHTTPprefix(std::string_view aText);
// Whether aName matches the wildcard pattern aSpec (see above).
bool MatchesFileSpec(std::string_view aName, std::string_view aSpec);
