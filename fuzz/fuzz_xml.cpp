// XMLencode / XMLdecode, and values stored in a document, saved as text and
// loaded again. Properties:
// - decoding any text gives what the row-by-row table gives;
// - an encoded value holds no byte that means something in XML markup (no
//   "<", ">", quotes, blanks or control characters) and each of its "&"
//   starts an escaped form;
// - decode(encode(v)) is v unless v holds "#", "%" or an "&" that starts
//   an escaped form (those read back as their character, by design);
// - a value written as child text and as attribute, saved and reloaded,
//   reads back as decode(encode(v)), trimmed;
// - any document that loads saves as text that loads again.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>
#include <string_view>

#include "fuzzProcess.h"
#include "kxStrings.h"
#include "kxXMLutils.h"
#include "support/orderedTableDecode.h"

namespace {

constexpr std::array<std::string_view, 7> kAmpersandForms = {"amp;", "lt;", "gt;", "quot;",
                                                              "apos;", "copy;", "trade;"};

bool StartsAmpersandForm(std::string_view aTail) {
  for (const std::string_view form : kAmpersandForms)
    if (StartsText(form, aTail)) return true;
  return false;
}

void CheckEncoded(std::string_view aEncoded) {
  for (std::size_t i = 0; i < aEncoded.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(aEncoded[i]);
    FuzzCheck(c > 0x20 && c != '<' && c != '>' && c != '"' && c != '\'', "encoded value holds markup",
              aEncoded);
    if (c == '&') FuzzCheck(StartsAmpersandForm(aEncoded.substr(i + 1)), "bare & in encoded value", aEncoded);
  }
}

// Whether a plain value comes back unchanged from decode(encode(value)).
bool RoundTrips(std::string_view aPlain) {
  for (std::size_t i = 0; i < aPlain.size(); ++i) {
    const char c = aPlain[i];
    if (c == '#' || c == '%') return false;
    if (c == '&' && StartsAmpersandForm(aPlain.substr(i + 1)) && !StartsText("amp;", aPlain.substr(i + 1)))
      return false;
  }
  return true;
}

void CheckValueThroughDocument(const std::string& aValue) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  const IXMLNode root = doc->document_element();
  XMLsetStr(root, "v", aValue);
  XMLsetAttrStr(root, "a", aValue);
  const std::string text = XMLdocText(doc);

  IXMLDocument again;
  XMLnewDoc(again);
  FuzzCheck(XMLloadText(again, text), "saved document does not load", text);
  const std::string expected = Trim(XMLdecode(XMLencode(Trim(aValue))));
  const IXMLNode root2 = again->document_element();
  FuzzCheck(XMLgetStr(root2, "v", "") == expected, "child value changed on the way", text);
  FuzzCheck(XMLgetAttrStr(root2, "a", "") == expected, "attribute value changed on the way", text);
}

void CheckDocumentText(std::string_view aText) {
  IXMLDocument doc;
  XMLnewDoc(doc);
  if (!XMLloadText(doc, aText)) return;
  // Our own reads over whatever arrived: never throw, whatever the shape.
  const IXMLNode root = doc->document_element();
  for (IXMLNode child = root.first_child(); child; child = child.next_sibling()) {
    XMLgetStr(root, child.name(), "");
    XMLgetAttrStr(child, "id", "");
    XMLgetInt(root, child.name(), 0);
    XMLgetDateTime(root, child.name(), 0);
  }
  const std::string text = XMLdocText(doc);
  IXMLDocument again;
  XMLnewDoc(again);
  FuzzCheck(XMLloadText(again, text), "document saved from a loaded one does not load", text);
  XMLclear(doc->document_element());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  const std::string_view input(reinterpret_cast<const char*>(aData), aSize);

  const std::string decoded = XMLdecode(input);
  FuzzCheck(decoded == OrderedTableDecode(input), "XMLdecode differs from the ordered table", input);

  const std::string encoded = XMLencode(input);
  CheckEncoded(encoded);
  if (RoundTrips(input)) FuzzCheck(XMLdecode(encoded) == input, "encode/decode round trip", input);

  CheckValueThroughDocument(std::string(input));
  CheckDocumentText(input);
  return 0;
}
