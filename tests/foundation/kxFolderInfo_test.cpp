/*
 * Tests TFolderInfo, which lists a folder's subfolders and files that match a wildcard spec, with
 * each file's existence, version, size and time. It also tests the list's XML and Base64 text
 * forms, as well as SetFileDate, FileSizeOf and AddHTTPprefix. The fixture builds a folder holding
 * two subfolders, a file with a version marker, a plain file, a dot file and a dangling symbolic
 * link. Scanning happens on SetFolder, after which entries are read by index or looked up by name.
 */
#include "kxFolderInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kxVersionInfo.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Collects the file names in list order.
std::vector<std::string> FileNamesOf(const TFolderInfo& aInfo) {
  std::vector<std::string> names;
  for (int i = 0; i < aInfo.FileCount(); ++i) names.push_back(aInfo.Files(i)->Name());
  return names;
}

std::vector<std::string> FolderNamesOf(const TFolderInfo& aInfo) {
  std::vector<std::string> names;
  for (int i = 0; i < aInfo.FolderCount(); ++i) names.push_back(aInfo.Folders(i));
  return names;
}

// The scan order is not fixed, so names are sorted before they are compared.
std::vector<std::string> Sorted(std::vector<std::string> aList) {
  std::sort(aList.begin(), aList.end());
  return aList;
}

class FolderInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(zDir / "lib");
    // A folder named like an executable checks that the spec filters folders as well as files.
    fs::create_directories(zDir / "tools.exe");
    // a.exe carries our version marker; the others carry none.
    Write("a.exe", "\x7F" "ELF" + std::string(kVersionMarkerHead) + "FileVersion=2.3.4.5\x1F" +
                       std::string(kVersionMarkerEnd));
    Write("b.txt", std::string(1000, 'b'));
    Write(".hidden", "h");
    // The link points nowhere; it does not appear among the scanned files.
    fs::create_symlink(zDir / "nowhere", zDir / "dangling");
  }
  // Binary mode writes the marker bytes unchanged.
  void Write(const char* aName, const std::string& aData) const {
    std::ofstream(zDir / aName, std::ios::binary) << aData;
  }

  TTempDir zTemp;
  // Must stay declared after zTemp, because members are initialised in declaration order.
  const fs::path zDir = zTemp.Path();
};

TEST_F(FolderInfoTest, ScanListsFoldersAndFilesButNoDotFiles) {
  const TDateTime odd = EncodeDateTime({2023, 5, 6, 7, 8, 9, 0});
  ASSERT_TRUE(SetFileDate((zDir / "b.txt").string(), odd));

  TFolderInfo info;
  // A new TFolderInfo starts with "*.*" as its spec.
  EXPECT_EQ(info.FileSpec(), "*.*");
  info.SetFolder(zDir.string());
  EXPECT_EQ(info.Folder(), zDir.string());
  EXPECT_EQ(Sorted(FolderNamesOf(info)), (std::vector<std::string>{"lib", "tools.exe"}));
  EXPECT_EQ(Sorted(FileNamesOf(info)), (std::vector<std::string>{"a.exe", "b.txt"}));

  const TFileInfo* a = info.Files(info.FileIndex("a.exe"));
  const TFileInfo* b = info.Files(info.FileIndex("b.txt"));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->Exists());
  EXPECT_TRUE(b->Exists());
  EXPECT_EQ(a->Ver(), "2.3d [5]");
  EXPECT_EQ(b->Ver(), "");
  EXPECT_EQ(b->Size(), 1000);
  // The size of a.exe is whatever the marker bytes came to, so it is read back from the file
  // system.
  EXPECT_EQ(a->Size(), static_cast<std::int64_t>(fs::file_size(zDir / "a.exe")));
  // Two-second resolution: 07:08:09 reads as 07:08:08.
  EXPECT_DOUBLE_EQ(b->DT(), EncodeDateTime({2023, 5, 6, 7, 8, 8, 0}));
  // FileNames and FolderNames join the folder with an entry's name.
  EXPECT_EQ(info.FileNames(info.FileIndex("b.txt")), (zDir / "b.txt").string());
  EXPECT_EQ(info.FolderNames(0), (zDir / info.Folders(0)).string());
}

TEST_F(FolderInfoTest, PatternFiltersFilesAndFolders) {
  const struct {
    const char* spec;
    std::vector<std::string> files, folders;
  } rows[] = {
      {"*.exe", {"a.exe"}, {"tools.exe"}},
      {"*", {"a.exe", "b.txt"}, {"lib", "tools.exe"}},
      {"?.txt", {"b.txt"}, {}},
      {"*.EXE", {}, {}},  // names are case-sensitive here
      {"l*", {}, {"lib"}},
  };
  for (const auto& r : rows) {
    // A fresh TFolderInfo for each spec, so no entries are left over from the previous row.
    TFolderInfo info;
    info.SetFileSpec(r.spec);
    info.SetFolder(zDir.string());
    EXPECT_EQ(Sorted(FileNamesOf(info)), r.files) << r.spec;
    EXPECT_EQ(Sorted(FolderNamesOf(info)), r.folders) << r.spec;
  }
}

TEST_F(FolderInfoTest, NotAFolderLeavesItEmpty) {
  TFolderInfo info;
  info.SetFolder(zDir.string());
  ASSERT_GT(info.FileCount(), 0);
  // A missing path, a file and an empty path each clear the folder and both lists.
  for (const fs::path& p : {zDir / "missing", zDir / "b.txt", fs::path()}) {
    // Filling the lists again first lets each clearing be seen.
    info.SetFolder(zDir.string());
    info.SetFolder(p.string());
    EXPECT_EQ(info.Folder(), "") << p;
    EXPECT_EQ(info.FileCount(), 0) << p;
    EXPECT_EQ(info.FolderCount(), 0) << p;
  }
}

TEST(FolderInfo, LookupsAndSorting) {
  TFolderInfo info;
  // AddFile takes existence, name, version, size and time, in that order.
  info.AddFile(true, "a", "9.0", 30, 3.0);
  info.AddFile(false, "C", "10.0", 10, 1.0);
  info.AddFile(true, "B", "8.8r [966]", 20, 2.0);

  // Lookup by name ignores case, so "c" finds "C".
  EXPECT_EQ(info.FileIndex("c"), 1);
  EXPECT_TRUE(info.Exists("b"));
  EXPECT_EQ(info.FileIndex("d"), -1);
  EXPECT_FALSE(info.Exists("d"));
  // An index out of range gives nullptr or "" rather than failing.
  EXPECT_EQ(info.Files(3), nullptr);
  EXPECT_EQ(info.Files(-1), nullptr);
  EXPECT_EQ(info.FileNames(3), "");
  EXPECT_EQ(info.Folders(0), "");
  EXPECT_EQ(info.FolderNames(-1), "");

  const struct {
    TFolderSortOrder order;
    std::vector<std::string> names;
  } rows[] = {
      {fsoNone, {"a", "C", "B"}},
      {fsoName, {"B", "C", "a"}},  // ordinal: upper case first
      {fsoSize, {"C", "B", "a"}},
      {fsoVer, {"C", "B", "a"}},  // "10.0" < "8.8r [966]" < "9.0"
      {fsoDateTime, {"C", "B", "a"}},
  };
  for (const auto& r : rows) {
    // Each row sorts its own copy, starting from the insertion order.
    TFolderInfo copy = info;
    copy.Sort(r.order);
    EXPECT_EQ(FileNamesOf(copy), r.names) << r.order;
  }
}

TEST(FolderInfo, XMLForm) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  IXMLNode node = doc->document_element().append_child("exe");
  // A stale attribute and child show that WriteToXMLnode clears the node before writing.
  node.append_attribute("P").set_value("old");
  node.append_child("stale");

  TFolderInfo empty;
  empty.WriteToXMLnode(node);
  EXPECT_EQ(XMLdocText(doc).find("stale"), std::string::npos);
  EXPECT_STREQ(node.attribute("Files").value(), "0");
  EXPECT_STREQ(node.attribute("Folders").value(), "0");
  EXPECT_FALSE(node.attribute("P"));
  EXPECT_FALSE(node.first_child());

  TFolderInfo info;
  // Blanks around a folder name are trimmed when it is written.
  info.AddFolder(" lib ");
  // A size beyond 32 bits is written in full.
  info.AddFile(true, "a b.exe", "8.8r [966]", 5000000000LL, 45000.5);
  info.AddFile(false, "c.dll", "", 0, 0);
  info.WriteToXMLnode(node);
  EXPECT_STREQ(node.attribute("Files").value(), "2");
  EXPECT_STREQ(node.attribute("Folders").value(), "1");
  EXPECT_STREQ(node.child("Folder").attribute("N").value(), "lib");
  const IXMLNode file = node.child("File");
  const struct {
    const char* attr;
    const char* stored;
  } rows[] = {{"E", "1"}, {"N", "a%20;b.exe"}, {"T", "45000.5"}, {"S", "5000000000"},
              {"V", "8.8r%20;[966]"}};
  for (const auto& r : rows) EXPECT_STREQ(file.attribute(r.attr).value(), r.stored) << r.attr;
  EXPECT_STREQ(file.next_sibling().attribute("E").value(), "0");
  // Writing stamps "changed" on the document element.
  EXPECT_NE(std::string(doc->document_element().attribute("changed").value()), "");

  // Reading: "P" is the folder, names ignore case, other children are skipped.
  XMLloadText(doc, "<root><x P=' /srv/app '><FOLDER N='sub'/><note/><file N='z' S='7'/>"
                   "<File/></x></root>");
  TFolderInfo read;
  read.ReadFromXMLnode(doc->document_element().child("x"));
  EXPECT_EQ(read.Folder(), "/srv/app");
  EXPECT_EQ(FolderNamesOf(read), std::vector<std::string>{"sub"});
  ASSERT_EQ(read.FileCount(), 2);
  EXPECT_EQ(read.Files(0)->Size(), 7);
  EXPECT_FALSE(read.Files(0)->Exists());
  EXPECT_EQ(read.Files(1)->Name(), "");
  // A File child with no attributes gives an entry with an empty name and time 0.
  EXPECT_EQ(read.Files(1)->DT(), 0);
}

TEST_F(FolderInfoTest, TextRoundTripLosesOnlyTheFolder) {
  TFolderInfo info;
  info.SetFolder(zDir.string());
  // A name holding non-ASCII letters, '&' and '<' must come back unchanged.
  info.AddFile(false, "\xC3\xA9t\xC3\xA9 & <co>.txt", "1.0a [1]", 12, 45123.75);
  const std::string text = info.Text();
  EXPECT_NE(text.find("\r\n"), std::string::npos);  // 76-character lines
  EXPECT_EQ(text.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n"),
            std::string::npos);

  TFolderInfo back;
  back.SetText(text);
  // The folder does not travel in the text form.
  EXPECT_EQ(back.Folder(), "");
  EXPECT_EQ(FolderNamesOf(back), FolderNamesOf(info));
  ASSERT_EQ(back.FileCount(), info.FileCount());
  for (int i = 0; i < info.FileCount(); ++i) {
    const TFileInfo& a = *info.Files(i);
    const TFileInfo& b = *back.Files(i);
    EXPECT_EQ(b.Exists(), a.Exists()) << a.Name();
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.Ver(), a.Ver()) << a.Name();
    EXPECT_EQ(b.Size(), a.Size()) << a.Name();
    EXPECT_NEAR(b.DT(), a.DT(), 1e-9) << a.Name();
  }

  // Not the Base64 of an XML document: an error, and nothing changes.
  for (const char* bad : {"", "!!!!", "bm90IHhtbA=="}) {  // the last is "not xml"
    EXPECT_THROW(back.SetText(bad), std::runtime_error) << bad;
    // A failed SetText keeps the entries that were there before.
    EXPECT_EQ(back.FileCount(), info.FileCount()) << bad;
  }
}

TEST_F(FolderInfoTest, FileDatesAndSizes) {
  const std::string b = (zDir / "b.txt").string();
  // Setting the date of a missing file reports false.
  EXPECT_FALSE(SetFileDate((zDir / "missing").string(), 45000.0));
  const struct {
    TDateParts set, stored;
  } rows[] = {
      {{2020, 2, 29, 23, 59, 59, 900}, {2020, 2, 29, 23, 59, 58, 0}},
      {{1999, 12, 31, 0, 0, 0, 0}, {1999, 12, 31, 0, 0, 0, 0}},
      {{2024, 7, 1, 12, 30, 1, 0}, {2024, 7, 1, 12, 30, 0, 0}},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(SetFileDate(b, EncodeDateTime(r.set)));
    struct stat st {};
    ASSERT_EQ(::stat(b.c_str(), &st), 0);
    // The stored time is read through stat, so the check shows what the file system kept: odd
    // seconds are rounded down to even and milliseconds are dropped.
    EXPECT_DOUBLE_EQ(DateTimeFromUnix(st.st_mtime), EncodeDateTime(r.stored));
  }

  EXPECT_EQ(FileSizeOf(b), 1000);
  // A wildcard pattern gives the size of the file that matches it, and no match, a missing file or
  // a missing folder gives 0.
  EXPECT_EQ(FileSizeOf((zDir / "*.txt").string()), 1000);
  EXPECT_EQ(FileSizeOf((zDir / "b.t?t").string()), 1000);
  EXPECT_EQ(FileSizeOf((zDir / "*.none").string()), 0);
  EXPECT_EQ(FileSizeOf((zDir / "missing").string()), 0);
  EXPECT_EQ(FileSizeOf((zDir / "nodir" / "*.txt").string()), 0);
}

TEST(FolderInfo, AddHTTPprefix) {
  const struct {
    const char* text;
    const char* result;
  } rows[] = {
      {"www.library.org/catalogue/1", "http://www.library.org/catalogue/1"},
      {"FILE:///srv/x.pdf", "FILE:///srv/x.pdf"},
      {"file:c:/x", "file:c:/x"},
      {"http://a.b", "http://a.b"},
      {"HTTPS://a.b/c", "HTTPS://a.b/c"},
      // Only a leading scheme counts: a script scheme never passes through.
      {"javascript:alert(1)//http://x", "http://javascript:alert(1)//http://x"},
      {"see http://a.b", "http://see http://a.b"},
      {"", "http://"},
  };
  for (const auto& r : rows) EXPECT_EQ(AddHTTPprefix(r.text), r.result) << r.text;
}

}  // namespace
