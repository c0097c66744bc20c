// The settings window's catalogue copy line, read from a copy the service's
// own store wrote; in English, with numbers and dates as the C locale
// writes them (other languages: QXwwwMGR_main_test).
#include <gtest/gtest.h>

#include <QLocale>
#include <ctime>

#include "QXwwwMGR_main.h"
#include "QXwwwMGR_mainCopy.h"
#include "copy/QXwwwSVCstore.h"
#include "support/tempdir.h"

namespace {

std::string CatalogueCopyLine(const std::filesystem::path& aFile) {
  return MgrCopyLine(ReadCatalogueCopy(aFile)).toStdString();
}

TEST(CatalogueCopyLineTest, CountsTitlesAndNamesTheNewest) {
  QLocale::setDefault(QLocale::c());
  TTempDir dir("qxmgrcopy");
  const std::filesystem::path file = CatalogueCopyFile(dir.Path());
  EXPECT_EQ(CatalogueCopyLine(file), "Catalogue copy: none");

  TStoreOptions options;
  options.File = file;
  options.Role = TStoreRole::Write;
  TQXstore store(options);
  EXPECT_EQ(CatalogueCopyLine(file), "Catalogue copy: 0 titles");
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 13;
  when.tm_hour = 14;
  when.tm_min = 2;
  when.tm_isdst = -1;
  const std::int64_t seen = std::mktime(&when);  // local time, as the line shows it
  for (int cc = 1; cc <= 3; ++cc) {
    IXMLDocument list;
    XMLnewDoc(list);
    IXMLNode res = list->document_element().append_child("resource");
    XMLsetAttrInt(res, "CC", cc);
    XMLsetAttrInt(res, "ID", cc);
    XMLsetStr(res, "title", "Title");
    store.PutList(list, seen - (3 - cc) * 3600);
  }
  EXPECT_EQ(CatalogueCopyLine(file), "Catalogue copy: 3 titles, newest 13 Dec 2026 14:02");

  // A harvest under way, then complete; counts grouped by thousands.
  THarvestMark mark;
  mark.Pass = 1;
  mark.Position = 1204;
  mark.Highest = 1546;
  mark.Active = true;
  store.PutHarvested(mark, 0, nullptr, seen);
  EXPECT_EQ(CatalogueCopyLine(file), "Catalogue copy: 3 titles, fetching the whole catalogue: record 1,204 of about 1,546");
  for (int cc = 4; cc <= 1002; ++cc) {
    IXMLDocument list;
    XMLnewDoc(list);
    IXMLNode res = list->document_element().append_child("resource");
    XMLsetAttrInt(res, "CC", cc);
    XMLsetAttrInt(res, "ID", cc);
    store.PutList(list, seen);
  }
  mark.Active = false;
  mark.LastComplete = seen + 2 * 3600 + 38 * 60;
  store.PutHarvested(mark, 0, nullptr, seen);
  EXPECT_EQ(CatalogueCopyLine(file), "Catalogue copy: 1,002 titles, whole catalogue as of 13 Dec 2026 16:40");
}

}  // namespace
