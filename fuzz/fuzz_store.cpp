// The catalogue copy's search input: the form's text, field, method and
// sort order, split into slots as the search page splits them, then
// searched in a small copy. Properties:
// - no input makes SQLite fail (a reader's text is never query syntax);
// - the words handed to the full-text index hold only word characters;
// - every answer is a reply the pages can read: resources with a CC.
// Input: byte 0 the method, byte 1 the field (an index into the form's
// fields; beyond them a field name taken from the input), byte 2 the sort
// order, the rest the search text.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "pages/QXwwwSVCpageSearch.h"
#include "copy/QXwwwSVCstore.h"
#include "copy/QXwwwSVCstoreQuery.h"
#include "fuzzProcess.h"
#include "support/tempdir.h"

namespace {

constexpr std::array<std::string_view, 10> kFields = {"searchable", "title", "series", "author", "dewey",
                                                      "subject",    "genre", "tags",   "publisher", "isbn"};
constexpr std::array<std::string_view, 3> kSorts = {"title", "author", "dewey"};

// A copy with a few titles whose values hold the characters that mean
// something to FTS5 and to SQL.
struct TFuzzStore {
  TTempDir Dir{"qxfuzzstore"};
  std::unique_ptr<TQXstore> Writer, Reader;
  TFuzzStore() {
    TStoreOptions o;
    o.File = Dir / "catalogue.sqlite";
    o.Role = TStoreRole::Write;
    Writer = std::make_unique<TQXstore>(o);
    IXMLDocument list;
    XMLnewDoc(list);
    const char* titles[] = {"Near the sea OR not", "\"Quoted\" * stars (and) brackets: {x}", "Café - Crème ^ caret",
                            "AND NOT OR NEAR", "O'Brien's 100% & more"};
    int cc = 1;
    for (const char* title : titles) {
      IXMLNode res = list->document_element().append_child("resource");
      XMLsetAttrInt(res, "CC", cc);
      XMLsetAttrInt(res, "ID", cc * 10);
      XMLsetStr(res, "title", title);
      XMLsetStr(res, "author", std::string("Author ") + title);
      XMLsetStr(res, "dewey", "782.1");
      ++cc;
    }
    Writer->PutList(list, 1765634520);
    o.Role = TStoreRole::Read;
    Reader = std::make_unique<TQXstore>(o);
  }
};

bool OnlyWordBytes(std::string_view aWord) {
  for (const char ch : aWord) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return !aWord.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  static TFuzzStore store;
  FuzzedDataProvider provider(aData, aSize);
  const auto method = static_cast<std::int32_t>(provider.ConsumeIntegralInRange<int>(-1, 6));
  const std::size_t fieldIndex = provider.ConsumeIntegralInRange<std::size_t>(0, kFields.size());
  const std::string field = fieldIndex < kFields.size() ? std::string(kFields[fieldIndex])
                                                        : provider.ConsumeRandomLengthString(16);
  const std::string_view sort = kSorts[provider.ConsumeIntegralInRange<std::size_t>(0, kSorts.size() - 1)];
  const std::string text = provider.ConsumeRemainingBytesAsString();

  const TQuerySlots slots = SplitQuery(text, field);
  TStoreQuery query;
  query.Words = slots.W;
  query.Fields = slots.F;
  query.Joins = slots.B;
  query.Method = method;
  query.SortOrder = std::string(sort);
  for (const std::string& w : slots.W)
    for (const std::string& word : StoreWords(w)) FuzzCheck(OnlyWordBytes(word), "a word holds syntax", word);

  IXMLDocument reply;
  XMLnewDoc(reply);
  const TStoreAnswer answer = store.Reader->Search(query, reply);
  FuzzCheck(!answer.Failed, "the copy's search failed", text);
  for (IXMLNode r = reply->document_element().child("resource"); r; r = r.next_sibling("resource"))
    FuzzCheck(XMLgetAttrInt(r, "CC", 0) > 0, "a listed copy without its title", text);
  FuzzCheck(answer.Found == bool(reply->document_element().child("resource")), "found without a resource", text);
  return 0;
}
