// The catalogue's MARCXML import. A record's values come catalogued: each
// ends in the punctuation that separates it from the next element
// ("Goldmark, Karl,", "Paris :", "10 operatic masterpieces;"), the medium
// sits in brackets with what follows it ("[sound recording] :"), and the
// call number is spread over several fields. The import keeps what a main
// server holds for a title: clean values, a material type name and the
// number its copies are shelved under.
#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

#include "kxStrings.h"
#include "kxUnicode.h"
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

// ---- cataloguing punctuation -----------------------------------------------

// Marks that separate one element of a record from the next.
bool IsSeparator(char c) { return c == '/' || c == ':' || c == ';' || c == ',' || c == '='; }

// Words whose full stop is part of the word, so a value may end in them
// ("King, Martin Luther, Jr.", "Walker & Co.").
constexpr std::string_view kAbbreviations[] = {
    "jr", "sr", "co", "inc", "ltd", "corp", "bros", "assn", "dept", "univ", "st", "dr", "mr",
    "mrs", "ms", "prof", "rev", "ed", "eds", "edn", "enl", "comp", "illus", "trans", "tr", "arr",
    "vol", "vols", "no", "op", "bk", "etc", "hrsg"};

// Marks that combine with the letter before them; records converted from
// MARC-8 spell accented letters that way ("A" U+030A for "Å").
bool IsCombiningMark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// True when the full stop after aWord belongs to it: an initial ("J.",
// "Å."), an abbreviation with inner stops ("N.Y.", "Ph.D."), a known
// abbreviation, or the end of an ellipsis.
bool KeepsItsFullStop(std::string_view aWord) {
  if (aWord.empty() || aWord.find('.') != std::string_view::npos) return true;
  std::u32string letters = DecodeUTF8(aWord);
  std::erase_if(letters, IsCombiningMark);
  if (letters.size() == 1) return letters[0] < U'0' || letters[0] > U'9';
  return std::any_of(std::begin(kAbbreviations), std::end(kAbbreviations),
                     [&](std::string_view aAbbreviation) { return SameText(aWord, aAbbreviation); });
}

// aText without the cataloguing punctuation at its end: separators
// (" /", " :", " ;", ",", " =") and a final full stop that is not part of
// an abbreviation or an initial ("Saba. /" -> "Saba", "Bach, J. S." stays).
std::string WithoutEndPunctuation(std::string_view aText) {
  std::string text = Trim(aText);
  while (!text.empty() && IsSeparator(text.back())) text = TrimRight(std::string_view(text).substr(0, text.size() - 1));
  if (text.empty() || text.back() != '.') return text;
  const std::string_view before = std::string_view(text).substr(0, text.size() - 1);
  const std::size_t wordStart = before.find_last_of(" ([") + 1;  // npos + 1 == 0
  if (KeepsItsFullStop(before.substr(wordStart))) return text;
  return TrimRight(before);
}

// Runs of blanks and controls become one space; the ends are trimmed.
std::string OneSpaced(std::string_view aText) {
  std::string out;
  bool blank = false;
  for (const char c : Trim(aText)) {
    if (static_cast<unsigned char>(c) <= ' ') {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The material type as a name, from the medium statement (245 $h): its
// bracketed words without what follows them, first letter upper case
// ("[sound recording] ; La forza del destino /" -> "Sound recording").
std::string MaterialType(std::string_view aMedium) {
  std::string_view medium = aMedium;
  while (!medium.empty() && static_cast<unsigned char>(medium.front()) <= ' ') medium.remove_prefix(1);
  if (medium.starts_with('[')) {
    medium.remove_prefix(1);
    medium = medium.substr(0, medium.find(']'));
  } else {
    medium = medium.substr(0, medium.find_first_of(".,:;/=]"));
  }
  std::string name = OneSpaced(medium);
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

// Title and remainder of title (245 $a, $b). The mark that introduces the
// remainder is catalogued at the end of the medium when one sits between
// them ("Règne Amour" "[sound recording] :" "love songs ..."), so it moves
// into the title with the remainder.
std::string TitleOf(const TMarcRecord& aRec) {
  std::string title = aRec.Sub("245", 'a');
  const std::string remainder = aRec.Sub("245", 'b');
  if (remainder.empty()) return WithoutEndPunctuation(title);
  const std::string medium = TrimRight(aRec.Sub("245", 'h'));
  const bool titleHasMark = !title.empty() && IsSeparator(title.back());
  if (!titleHasMark && !medium.empty() && (medium.back() == ':' || medium.back() == ';' || medium.back() == '='))
    title += std::string(" ") + medium.back();
  return WithoutEndPunctuation(title + " " + remainder);
}

// The number the title's copies are shelved under: its Dewey class (082 $a)
// without the segmentation marks that show where it may be cut
// ("782.1/092/4" -> "782.10924"); else the local call number (090), else the
// Library of Congress one (050), each as class and item number
// ("MT95" ".T36" -> "MT95 .T36").
std::string CallNumber(const TMarcRecord& aRec) {
  if (std::string dewey = aRec.Sub("082", 'a'); !dewey.empty()) {
    std::erase_if(dewey, [](char c) { return c == '/' || c == '\''; });
    return Trim(dewey);
  }
  for (const char* tag : {"090", "050"}) {
    for (auto field : aRec.DataFields(tag)) {
      std::string number = TMarcRecord::SubOf(field, 'a');
      if (number.empty()) continue;
      if (const std::string item = TMarcRecord::SubOf(field, 'b'); !item.empty()) number += " " + item;
      return number;
    }
  }
  return {};
}

TSimTitle TitleFromMarc(const TMarcRecord& aRec) {
  TSimTitle t;
  t.Title = TitleOf(aRec);
  t.GMD = MaterialType(aRec.Sub("245", 'h'));
  t.Author = aRec.Sub("100", 'a');
  if (t.Author.empty()) t.Author = aRec.Sub("110", 'a');
  if (t.Author.empty()) t.Author = aRec.Sub("111", 'a');
  t.Author = WithoutEndPunctuation(t.Author);
  t.ISBN = aRec.Sub("020", 'a');
  t.Dewey = CallNumber(aRec);
  t.Edition = aRec.Sub("250", 'a');
  const bool has260 = !aRec.DataFields("260").empty();
  const char* pubTag = has260 ? "260" : "264";
  t.Publisher = WithoutEndPunctuation(aRec.Sub(pubTag, 'b'));
  t.PubPlace = WithoutEndPunctuation(aRec.Sub(pubTag, 'a'));
  t.PubDate = aRec.Sub(pubTag, 'c');
  const char* seriesTag = aRec.DataFields("490").empty() ? "830" : "490";
  t.Series = WithoutEndPunctuation(aRec.Sub(seriesTag, 'a'));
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
