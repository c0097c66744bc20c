// The catalogue's MARCXML import: MARC 21 slim records (plain or gzip, with
// or without a namespace prefix) read into titles.
#include <pugixml.hpp>
#include <zlib.h>

#include <array>
#include <map>
#include <stdexcept>

#include "kxStrings.h"
#include "qxsimCatalogue.h"

namespace {

// gzread reads plain files unchanged, so one path serves both forms.
std::string ReadMaybeGzip(const std::filesystem::path& aFile) {
  gzFile f = gzopen(aFile.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + aFile.string());
  std::string data;
  std::array<char, 65536> buf;
  int n;
  while ((n = gzread(f, buf.data(), static_cast<unsigned>(buf.size()))) > 0) data.append(buf.data(), n);
  const bool failed = n < 0;
  gzclose(f);
  if (failed) throw std::runtime_error("cannot read " + aFile.string());
  return data;
}

// Element name without a namespace prefix ("marc:record" -> "record").
std::string_view LocalName(const pugi::xml_node& aNode) {
  std::string_view name = aNode.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

class TMarcRecord {
 public:
  explicit TMarcRecord(pugi::xml_node aRecord) : zRecord(aRecord) {}

  // First subfield aCode of the first datafield aTag, "" when none.
  std::string Sub(std::string_view aTag, char aCode) const {
    for (auto field : DataFields(aTag)) {
      const std::string value = SubOf(field, aCode);
      if (!value.empty()) return value;
    }
    return {};
  }
  std::vector<pugi::xml_node> DataFields(std::string_view aTag) const {
    std::vector<pugi::xml_node> fields;
    for (auto child : zRecord.children())
      if (LocalName(child) == "datafield" && aTag == child.attribute("tag").value()) fields.push_back(child);
    return fields;
  }
  static std::string SubOf(pugi::xml_node aField, char aCode) {
    for (auto sub : aField.children()) {
      const char* code = sub.attribute("code").value();
      if (LocalName(sub) == "subfield" && code[0] == aCode && code[1] == 0) return Trim(sub.text().get());
    }
    return {};
  }
  std::string Control(std::string_view aTag) const {
    for (auto child : zRecord.children())
      if (LocalName(child) == "controlfield" && aTag == child.attribute("tag").value()) return child.text().get();
    return {};
  }
  // Subject headings of every 6XX field: $a with its subdivisions ($v, $x,
  // $y, $z) joined by "-", the headings joined by ";".
  std::string Subjects() const {
    std::string all;
    for (auto child : zRecord.children()) {
      const std::string_view tag = child.attribute("tag").value();
      if (LocalName(child) != "datafield" || tag.size() != 3 || tag[0] != '6') continue;
      std::string heading = SubOf(child, 'a');
      if (heading.empty()) continue;
      for (auto sub : child.children()) {
        const std::string_view code = sub.attribute("code").value();
        if (code == "v" || code == "x" || code == "y" || code == "z") heading += "-" + Trim(sub.text().get());
      }
      if (!all.empty()) all += ";";
      all += heading;
    }
    return all;
  }

 private:
  pugi::xml_node zRecord;
};

std::string LanguageName(std::string_view aCode) {
  static const std::map<std::string, std::string, std::less<>> kNames = {
      {"eng", "English"}, {"fre", "French"},   {"ger", "German"},   {"ita", "Italian"},
      {"spa", "Spanish"}, {"por", "Portuguese"}, {"dut", "Dutch"}, {"lat", "Latin"},
      {"rus", "Russian"}, {"jpn", "Japanese"}, {"chi", "Chinese"}, {"swe", "Swedish"},
      {"dan", "Danish"},  {"nor", "Norwegian"}, {"pol", "Polish"}, {"cze", "Czech"},
      {"hun", "Hungarian"}, {"gre", "Greek"},  {"heb", "Hebrew"},  {"ara", "Arabic"},
      {"kor", "Korean"},  {"fin", "Finnish"},  {"zxx", "No linguistic content"}, {"mul", "Multiple languages"}};
  const std::string code = LowerCase(Trim(aCode));
  const auto it = kNames.find(code);
  return it != kNames.end() ? it->second : code;
}

TSimTitle TitleFromMarc(const TMarcRecord& aRec) {
  TSimTitle t;
  t.Title = aRec.Sub("245", 'a');
  if (const std::string b = aRec.Sub("245", 'b'); !b.empty()) t.Title += " " + b;
  t.GMD = aRec.Sub("245", 'h');
  t.Author = aRec.Sub("100", 'a');
  if (t.Author.empty()) t.Author = aRec.Sub("110", 'a');
  if (t.Author.empty()) t.Author = aRec.Sub("111", 'a');
  t.ISBN = aRec.Sub("020", 'a');
  t.Dewey = aRec.Sub("082", 'a');
  t.Edition = aRec.Sub("250", 'a');
  const bool has260 = !aRec.DataFields("260").empty();
  const char* pubTag = has260 ? "260" : "264";
  t.Publisher = aRec.Sub(pubTag, 'b');
  t.PubPlace = aRec.Sub(pubTag, 'a');
  t.PubDate = aRec.Sub(pubTag, 'c');
  const char* seriesTag = aRec.DataFields("490").empty() ? "830" : "490";
  t.Series = aRec.Sub(seriesTag, 'a');
  t.SeriesNo = aRec.Sub(seriesTag, 'v');
  t.Subject = aRec.Subjects();
  for (auto field : aRec.DataFields("655")) {
    const std::string g = TMarcRecord::SubOf(field, 'a');
    if (g.empty()) continue;
    if (!t.Genre.empty()) t.Genre += ";";
    t.Genre += g;
  }
  t.URL = aRec.Sub("856", 'u');
  const std::string f008 = aRec.Control("008");
  if (f008.size() >= 38) t.Language = LanguageName(f008.substr(35, 3));
  return t;
}

}  // namespace

int TSimCatalogue::LoadMarcXml(const std::filesystem::path& aFile) {
  const std::string data = ReadMaybeGzip(aFile);
  pugi::xml_document doc;
  const auto parsed = doc.load_buffer(data.data(), data.size());
  if (!parsed) throw std::runtime_error(aFile.string() + ": " + parsed.description());
  int added = 0;
  const auto addRecord = [&](pugi::xml_node aRecord) {
    TSimTitle t = TitleFromMarc(TMarcRecord(aRecord));
    if (t.Title.empty()) return;
    zTitles.push_back(std::move(t));
    ++added;
  };
  // Records are children of the collection, or the document element itself.
  const pugi::xml_node top = doc.document_element();
  if (LocalName(top) == "record") {
    addRecord(top);
  } else {
    for (auto child : top.children())
      if (LocalName(child) == "record") addRecord(child);
  }
  return added;
}

