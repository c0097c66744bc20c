// The main server's own settings files: single values, whole sections and
// the typed forms over them.
#include <string>

#include "kxLog.h"
#include "kxStrings.h"
#include "qxComms.h"
#include "qxCommsText.h"

namespace {

// The settings-file selector as a one-character string, the form the request's "W" pair and the
// trace labels use.
std::string W(char aWhich) { return std::string(1, aWhich); }

// Trace text naming the file and the section: WhichINI 'P' and Section "Main" give "W=P  S=Main".
std::string Label(char aWhich, std::string_view aSection) {
  return "W=" + W(aWhich) + "  S=" + std::string(aSection);
}

}  // namespace

// Sends one "iniget" request carrying the file, section, ident and Default in its pairs. The
// result is the reply root's "Value" attribute, or "" when the reply has none. This method takes
// no lock itself; the typed GetQXini forms hold zLock around their call to it.
std::string TQXcomms::xxGetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                                 std::string_view Section, std::string_view Ident,
                                 std::string_view Default) {
  TTraceScope trace("xxGetQXini : " + Label(WhichINI, Section) + "  I=" + std::string(Ident));
  const IXMLDocument reply =
      xRequest(aIP, aPort, "iniget",
               {{"W", W(WhichINI)}, {"S", std::string(Section)}, {"P", std::string(Ident)}, {"V", std::string(Default)}});
  return XMLgetAttrStr(reply->document_element(), "Value", "");
}

// Sends one "iniset" request with the value in the "V" pair. Success is the reply root's "OK"
// attribute, and a reply without it counts as false.
bool TQXcomms::xxSetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                          std::string_view Section, std::string_view Ident, std::string_view Value) {
  TTraceScope trace("xxSetQXini : " + Label(WhichINI, Section) + "  I=" + std::string(Ident) +
                    " V=" + std::string(Value));
  const IXMLDocument reply =
      xRequest(aIP, aPort, "iniset",
               {{"W", W(WhichINI)}, {"S", std::string(Section)}, {"P", std::string(Ident)}, {"V", std::string(Value)}});
  return XMLgetAttrBool(reply->document_element(), "OK", false);
}

// Sends one "iniclear" request for the section. The result is the reply's "OK" attribute, false
// when that attribute is missing.
bool TQXcomms::ClearQXiniSection(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                                 std::string_view Section) {
  TTraceScope trace("ClearQXiniSection : " + Label(WhichINI, Section));
  const IXMLDocument reply = xRequest(aIP, aPort, "iniclear", {{"W", W(WhichINI)}, {"S", std::string(Section)}});
  return XMLgetAttrBool(reply->document_element(), "OK", false);
}

bool TQXcomms::GetQXiniSection(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                               std::string_view Section, std::vector<std::string>& TheList) {
  // The list is cleared before the request, so when xRequest throws the caller holds an empty list
  // rather than stale lines.
  TheList.clear();
  TTraceScope trace("GetQXiniSection : " + Label(WhichINI, Section));
  const IXMLDocument reply = xRequest(aIP, aPort, "inisection", {{"W", W(WhichINI)}, {"S", std::string(Section)}});
  const IXMLNode root = reply->document_element();
  // The children are collected even when OK is false, so the list and the result are independent.
  const bool ok = XMLgetAttrBool(root, "OK", false);
  // Values as the document holds them (not decoded); an element without
  // text gives "name=".
  for (IXMLNode child = root.first_child(); child; child = child.next_sibling())
    TheList.push_back(std::string(child.name()) + "=" + child.text().get());
  return ok;
}

bool TQXcomms::SetQXiniSection(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                               std::string_view Section, const std::vector<std::string>& TheList) {
  TTraceScope trace("SetQXiniSection : " + Label(WhichINI, Section));
  // Clearing first leaves the section holding exactly the listed keys. When the clear fails,
  // nothing is written.
  bool ok = ClearQXiniSection(aIP, aPort, WhichINI, Section);
  // The loop stops at the first write that fails, and the result is then false. Keys written
  // before that point stay in the section.
  for (std::size_t i = 0; ok && i < TheList.size(); ++i) {
    const std::string& line = TheList[i];
    // The line splits at the first '=' only: "a=b=c" gives name "a" and value "b=c", and a line
    // with no '=' gives that whole line as the name with an empty value.
    const std::size_t eq = line.find('=');
    const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    ok = xxSetQXini(aIP, aPort, WhichINI, Section, name, value);
  }
  return ok;
}

// --- Typed forms: one request each, under zLock ---

std::string TQXcomms::GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                               std::string_view Section, std::string_view Ident,
                               std::string_view Default) {
  // The whole request runs under zLock. Each typed form locks once and calls xxGetQXini or
  // xxSetQXini directly, never another locked form.
  std::scoped_lock lock(zLock);
  TTraceScope trace("GetQXini : String");
  return xxGetQXini(aIP, aPort, WhichINI, Section, Ident, Default);
}

std::string TQXcomms::GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                               std::string_view Section, std::string_view Ident,
                               const char* Default) {
  // This form takes no lock; the string_view overload it calls does. A null Default is sent as "".
  return GetQXini(aIP, aPort, WhichINI, Section, Ident, std::string_view(Default ? Default : ""));
}

std::int32_t TQXcomms::GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                                std::string_view Section, std::string_view Ident,
                                std::int32_t Default) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("GetQXini : Integer");
  // The default travels as its decimal text. A reply that is not an integer falls back to Default,
  // so "abc" returns Default.
  return StrToIntDef(xxGetQXini(aIP, aPort, WhichINI, Section, Ident, std::to_string(Default)), Default);
}

bool TQXcomms::GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident, bool Default) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("GetQXini : Boolean");
  // The default is sent as "-1" or "0" by QXboolText, and text that TextToBool cannot read gives
  // Default.
  return TextToBool(xxGetQXini(aIP, aPort, WhichINI, Section, Ident, QXboolText(Default)), Default);
}

float TQXcomms::GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                         std::string_view Section, std::string_view Ident, float Default) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("GetQXini : Single");
  double value = 0;
  const std::string text = xxGetQXini(aIP, aPort, WhichINI, Section, Ident, QXsingleText(Default));
  // The text is parsed as a double and then narrowed to float. Text that does not parse gives
  // Default.
  return TryStrToFloat(text, value) ? static_cast<float>(value) : Default;
}

TDateTime TQXcomms::GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                             std::string_view Section, std::string_view Ident, TDateTime Default) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("GetQXini : DateTime");
  double value = 0;
  const std::string text = xxGetQXini(aIP, aPort, WhichINI, Section, Ident, FloatToStr(Default));
  // A number that parses is still rejected, giving Default, when IsValidDateTime refuses it.
  return TryStrToFloat(text, value) && IsValidDateTime(value) ? value : Default;
}

bool TQXcomms::GetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident,
                        std::vector<std::string>& TheList) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("GetQXini : List");
  // The list is stored as one value and split back here. The result is true only when at least one
  // item came back.
  TheList = QXsplitList(xxGetQXini(aIP, aPort, WhichINI, Section, Ident, ""));
  return !TheList.empty();
}

bool TQXcomms::SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident, std::string_view Value) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("SetQXini : String");
  return xxSetQXini(aIP, aPort, WhichINI, Section, Ident, Value);
}

bool TQXcomms::SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident, const char* Value) {
  // A null Value is written as "".
  return SetQXini(aIP, aPort, WhichINI, Section, Ident, std::string_view(Value ? Value : ""));
}

bool TQXcomms::SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident, std::int32_t Value) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("SetQXini : Integer");
  // The value is written as decimal text, the form the integer GetQXini parses back.
  return xxSetQXini(aIP, aPort, WhichINI, Section, Ident, std::to_string(Value));
}

bool TQXcomms::SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident, bool Value) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("SetQXini : Boolean");
  // The value is written as "-1" or "0", matching the default text the Boolean GetQXini sends.
  return xxSetQXini(aIP, aPort, WhichINI, Section, Ident, QXboolText(Value));
}

bool TQXcomms::SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident, float Value) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("SetQXini : Single");
  // The float is written through QXsingleText, so 0.1f is stored as "0.1" rather than its double
  // expansion.
  return xxSetQXini(aIP, aPort, WhichINI, Section, Ident, QXsingleText(Value));
}

bool TQXcomms::SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident, TDateTime Value) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("SetQXini : DateTime");
  // The date-time is stored as its plain number text, which the DateTime GetQXini reads back with
  // TryStrToFloat.
  return xxSetQXini(aIP, aPort, WhichINI, Section, Ident, FloatToStr(Value));
}

bool TQXcomms::SetQXini(std::string_view aIP, std::uint16_t aPort, char WhichINI,
                        std::string_view Section, std::string_view Ident,
                        const std::vector<std::string>& Value) {
  std::scoped_lock lock(zLock);
  TTraceScope trace("SetQXini : List");
  // The items are joined into one delimited value, which the List GetQXini splits back into a
  // list.
  return xxSetQXini(aIP, aPort, WhichINI, Section, Ident, QXjoinList(Value));
}
