// Unescaping one large stored value (10 MB, the kind a runaway reply can
// carry) with XMLdecode, against the row-by-row table pass over the same
// text; and the value readers on a search reply, against the same values
// read straight from the DOM. Each pair is measured in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "benchRatios.h"
#include "kxXMLutils.h"
#include "support/orderedTableDecode.h"

namespace {

// Stored text as the server writes it: words, escaped blanks and line
// breaks, "&" forms, now and then a doubled "&amp;lt;".
const std::string& StoredValue() {
  static const std::string value = [] {
    const std::string piece = XMLencode("Main Street & \"Co\" <Ltd>\r\n\xC2\xA9 2024 ") + "&amp;lt;";
    std::string text;
    text.reserve(10'000'000 + piece.size());
    while (text.size() < 10'000'000) text.append(piece);
    return text;
  }();
  return value;
}

void BM_XMLdecode(benchmark::State& state) {
  const std::string& value = StoredValue();
  for (auto _ : state) benchmark::DoNotOptimize(XMLdecode(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(value.size()));
}
BENCHMARK(BM_XMLdecode)->Unit(benchmark::kMillisecond);

void BM_OrderedTableDecode(benchmark::State& state) {
  const std::string& value = StoredValue();
  for (auto _ : state) benchmark::DoNotOptimize(OrderedTableDecode(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(value.size()));
}
BENCHMARK(BM_OrderedTableDecode)->Unit(benchmark::kMillisecond);

// A search reply as the main server sends it: 102 copies of 50 titles, each
// a resource element with five attributes and six text children, values
// escaped (a blank is stored as "%20;").
IXMLDocument SearchReply() {
  std::string text = "<root><info found=\"713\" titles=\"50\" copies=\"102\"/>";
  for (int copy = 0; copy < 102; ++copy) {
    const int title = copy / 2;
    const std::string n = std::to_string(title);
    text += "<resource CC=\"" + n + "\" ID=\"" + std::to_string(1000 + copy) + "\" LocID=\"" +
            std::to_string(copy % 3) + "\" LibID=\"1\" Match=\"3\">";
    text += "<title>" + XMLencode("A History of Art, part " + n) + "</title>";
    text += "<author>" + XMLencode("Lee, Mia " + n + ".") + "</author>";
    text += "<dewey>" + XMLencode("567.9 LEE") + "</dewey>";
    text += "<url>https://library.example/title/" + n + "</url>";
    text += "<isbn>97811429" + std::to_string(30806 + title) + "</isbn><gmd>Book</gmd></resource>";
  }
  text += "</root>";
  IXMLDocument doc;
  XMLnewDoc(doc);
  XMLloadText(doc, text);
  return doc;
}

// Reads every copy of the reply with aRead (which returns the bytes it
// read) in each iteration.
template <typename TRead>
void ReadEveryCopy(benchmark::State& state, TRead aRead) {
  const IXMLDocument doc = SearchReply();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (IXMLNode res = doc->document_element().child("resource"); res;
         res = res.next_sibling("resource"))
      bytes += aRead(res);
    benchmark::DoNotOptimize(bytes);
  }
}

constexpr const char* kChildren[] = {"title", "author", "dewey", "url", "isbn", "gmd"};

// Every value the search page reads from each copy, through the readers
// (shared lock, case-insensitive child search, decode, trim).
void BM_XMLreaders(benchmark::State& state) {
  ReadEveryCopy(state, [](IXMLNode aRes) {
    std::size_t bytes = static_cast<std::size_t>(XMLgetAttrInt(aRes, "CC", 0) + XMLgetAttrInt(aRes, "ID", 0));
    bytes += XMLgetAttrStr(aRes, "LibID", "").size() + XMLgetAttrStr(aRes, "LocID", "").size();
    bytes += XMLgetAttrStr(aRes, "Match", "").size();
    for (const char* name : kChildren) bytes += XMLgetStr(aRes, name, "").size();
    return bytes;
  });
}
BENCHMARK(BM_XMLreaders)->Unit(benchmark::kMicrosecond);

// The same values straight from pugixml: exact names, no lock, no decoding
// or trimming, each text copied into a string. The floor of a DOM walk.
void BM_PugiReads(benchmark::State& state) {
  ReadEveryCopy(state, [](IXMLNode aRes) {
    std::size_t bytes =
        static_cast<std::size_t>(aRes.attribute("CC").as_int() + aRes.attribute("ID").as_int());
    bytes += std::string(aRes.attribute("LibID").value()).size() +
             std::string(aRes.attribute("LocID").value()).size();
    bytes += std::string(aRes.attribute("Match").value()).size();
    for (const char* name : kChildren) bytes += std::string(aRes.child(name).text().get()).size();
    return bytes;
  });
}
BENCHMARK(BM_PugiReads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TXMLlockOwner xml_lock;  // the readers take it; nothing else of the process is needed
  TRatioReporter reporter({{"BM_XMLdecode", "BM_OrderedTableDecode"},
                           {"BM_XMLreaders", "BM_PugiReads"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
