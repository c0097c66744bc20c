#include "kxXMLutils.h"
#include "kxXMLfields.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "kxDateTime.h"
#include "kxFiles.h"
#include "kxStrings.h"
#include "kxUnicode.h"

namespace {

std::shared_mutex* gXMLlock = nullptr;

constexpr std::string_view kControlChars[32] = {
    {"\x00", 1}, "\x01", "\x02", "\x03", "\x04", "\x05", "\x06", "\x07",
    "\x08",      "\x09", "\x0A", "\x0B", "\x0C", "\x0D", "\x0E", "\x0F",
    "\x10",      "\x11", "\x12", "\x13", "\x14", "\x15", "\x16", "\x17",
    "\x18",      "\x19", "\x1A", "\x1B", "\x1C", "\x1D", "\x1E", "\x1F"};

// Node names as a DOM reports them, so non-element children compare by
// their "#text" style names rather than matching an empty name.
const char* NodeName(const pugi::xml_node& aNode) {
  switch (aNode.type()) {
    case pugi::node_element: return aNode.name();
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    case pugi::node_pi: return aNode.name();
    default: return "";
  }
}

// A child's name against the name looked for, ignoring case. Names are
// nearly always ASCII on both sides: those compare byte by byte, without
// measuring the child's name first. A byte beyond ASCII on either side hands
// the pair to SameText, whose Unicode case rules can match names of other
// lengths (the Kelvin sign "\xE2\x84\xAA" matches "k").
bool NameMatches(const char* aNodeName, std::string_view aName) {
  for (std::size_t i = 0;; ++i) {
    const char c = aNodeName[i];
    // Each side gives one character per step, so a longer name never matches.
    if (i == aName.size()) return c == '\0';
    const char n = aName[i];
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(n) >= 0x80)
      return SameText(aNodeName, aName);
    if (c == '\0' || AsciiLower(c) != AsciiLower(n)) return false;
  }
}

// True when a child whose DOM name is aRaw cannot match a name starting with
// the ASCII byte aStart (aFirst: its lower case). A child with a name of its
// own (element, instruction, declaration) is named by it or by ""; one
// without is named "#text", "#comment" and the like, or "".
bool RejectsAtFirst(const char* aRaw, char aStart, char aFirst) {
  const auto c = static_cast<unsigned char>(aRaw[0]);
  if (c == 0) return aStart != '#';
  return c < 0x80 && AsciiLower(static_cast<char>(c)) != aFirst;
}

// Attribute names match exactly, as the DOM's own look-up does (which reads
// the name as a C string: it ends at a NUL byte).
bool IsExactName(const char* aStored, std::string_view aName) {
  for (std::size_t i = 0; i < aName.size(); ++i) {
    if (aName[i] == '\0') return aStored[i] == '\0';
    if (aStored[i] != aName[i]) return false;
  }
  return aStored[aName.size()] == '\0';
}

bool IsTextElement(const pugi::xml_node& aNode) {
  const pugi::xml_node first = aNode.first_child();
  return first && !first.next_sibling() &&
         (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata);
}

// Text a reply keeps in its element itself (parsed with parse_embed_pcdata:
// the element's first text, when nothing came before it, is no child node).
// Documents parsed otherwise never have it.
bool HasOwnText(const pugi::xml_node& aNode) {
  return aNode.type() == pugi::node_element && aNode.value()[0] != '\0';
}

// Drops an element's own text; the DOM's text setter is the one way to it.
void ClearOwnText(pugi::xml_node aNode) {
  if (HasOwnText(aNode)) aNode.text().set("");
}

bool HasElementChild(const pugi::xml_node& aNode) {
  for (pugi::xml_node c = aNode.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escaped forms after "&amp;" in the table ("&lt;" ... "&trade;").
constexpr std::size_t kFirstAmpersandForm = 34;

// The row whose escaped form, without its leading "&", starts aTail
// (ignoring case); null when none does. The forms are ASCII, so only ASCII
// case applies: a letter of another length (the long s for "s") leaves
// too few bytes for the rest of the form, as it would under SameText.
const THTMLpair* AmpersandForm(std::string_view aTail) {
  for (std::size_t row = kFirstAmpersandForm; row < std::size(HTMLpairs); ++row) {
    const THTMLpair& pair = HTMLpairs[row];
    const std::string_view form = pair.B.substr(1);
    if (aTail.size() >= form.size() && SameAsciiText(aTail.substr(0, form.size()), form)) return &pair;
  }
  return nullptr;
}

// Writes what the escaped form at aText[i] stands for at aOut and returns
// the position after it; returns i (and writes nothing) when none starts
// there. No form is shorter than what it stands for, so a decoded value
// never outgrows its stored text.
// One pass gives what the rows give applied one after another:
// - "#hh;" (00 to 1F) and "%20;" cannot overlap each other or an "&" form,
//   and what they turn into (a control character or a blank) is part of
//   no escaped form, so their order among themselves does not matter;
// - "&amp;" runs before the other "&" forms, so the "&" it leaves starts
//   one of them when the text right after it completes one ("&amp;lt;"
//   reads as "<"), but never a second "&amp;" (a pass does not rescan
//   what it produced);
// - the other "&" forms cannot overlap and produce nothing that a later
//   row matches.
std::size_t DecodeForm(std::string_view aText, std::size_t i, char*& aOut) {
  const std::size_t n = aText.size();
  const char c = aText[i];
  if (c == '#' && i + 3 < n && aText[i + 3] == ';' && (aText[i + 1] == '0' || aText[i + 1] == '1')) {
    const int low = HexDigitValue(aText[i + 2]);
    if (low < 0) return i;
    *aOut++ = static_cast<char>((aText[i + 1] - '0') * 16 + low);
    return i + 4;
  }
  if (c == '%' && aText.substr(i + 1, 3) == "20;") {
    *aOut++ = ' ';
    return i + 4;
  }
  if (c == '&') {
    std::size_t tail = i + 1;
    if (SameAsciiText(aText.substr(tail, 4), "amp;")) tail += 4;
    if (const THTMLpair* pair = AmpersandForm(aText.substr(tail))) {
      for (const char plain : pair->A) *aOut++ = plain;
      return tail + pair->B.size() - 1;
    }
    if (tail != i + 1) {  // a lone "&amp;"
      *aOut++ = '&';
      return tail;
    }
  }
  return i;
}

// XMLdecode into aOut, which has room for aText.size() bytes; returns the
// end of what was written. Values are short and escapes frequent (every
// blank of the main server's values is one), so bytes are copied one by one
// rather than in runs.
char* DecodeInto(std::string_view aText, char* aOut) {
  std::size_t i = 0;
  while (i < aText.size()) {
    const char c = aText[i];
    if (c != '#' && c != '%' && c != '&') {
      *aOut++ = c;
      ++i;
      continue;
    }
    const std::size_t next = DecodeForm(aText, i, aOut);
    if (next == i) {  // no form starts here
      *aOut++ = c;
      ++i;
    } else {
      i = next;
    }
  }
  return aOut;
}

// XMLdecode appended to aOut.
void DecodeAppend(std::string_view aText, std::string& aOut) {
  const std::size_t start = aOut.size();
  aOut.resize(start + aText.size());
  char* const end = DecodeInto(aText, aOut.data() + start);
  aOut.resize(static_cast<std::size_t>(end - aOut.data()));
}

// Length of the text before the first character that can start an escaped
// form ("#", "%", "&"); at the end of aStored, nothing in it needs decoding.
// (A plain loop: values are a few dozen bytes, too short for strcspn's
// vector set-up to pay.)
std::size_t PlainPrefix(const char* aStored) {
  std::size_t i = 0;
  for (char c = aStored[0]; c != '\0' && c != '#' && c != '%' && c != '&'; c = aStored[++i]) {
  }
  return i;
}

// A stored value as the string readers give it: decoded, then trimmed when
// aTrim. The result is the only copy made; text with nothing to decode is
// copied straight from the document.
std::string StoredString(const char* aStored, bool aTrim) {
  const std::size_t plain = PlainPrefix(aStored);
  if (aStored[plain] == '\0') {
    const std::string_view text(aStored, plain);
    return std::string(aTrim ? TrimView(text) : text);
  }
  const std::string_view text(aStored);
  std::string value(text.size(), '\0');
  std::string_view kept(value.data(),
                        static_cast<std::size_t>(DecodeInto(text, value.data()) - value.data()));
  if (aTrim) kept = TrimView(kept);
  const std::size_t first = static_cast<std::size_t>(kept.data() - value.data());
  value.resize(first + kept.size());
  if (first > 0) value.erase(0, first);
  return value;
}

// Hands aConvert a stored value decoded (and trimmed when aTrim), copying it
// only when there is something to decode.
template <typename TConvert>
auto ConvertStored(const char* aStored, bool aTrim, TConvert aConvert) {
  const std::size_t plain = PlainPrefix(aStored);
  if (aStored[plain] == '\0') {
    const std::string_view text(aStored, plain);
    return aConvert(aTrim ? TrimView(text) : text);
  }
  const std::string decoded = XMLdecode(aStored);
  return aConvert(aTrim ? TrimView(decoded) : std::string_view(decoded));
}

// The stored text that the child readers read from aNode's child aName;
// null when they read the default instead: no such child, no text, or a
// child holding elements (readers never throw on what a peer sent).
// REQUIRES: XMLlock held; aNode not null.
const char* StoredTextOf(IXMLNode aChild);

const char* StoredChildText(IXMLNode aNode, std::string_view aName) {
  const IXMLNode child = XMLfindNode(aNode, aName, false);
  if (!child) return nullptr;
  return StoredTextOf(child);
}

// The stored text of a child found by name, as StoredChildText reads it.
const char* StoredTextOf(IXMLNode aChild) {
  const IXMLNode child = aChild;
  // Nearly every value of a reply is its element's own text (no node to
  // step to); of other documents, the element's one text node.
  const pugi::xml_node first = child.first_child();
  if (!first) {
    const char* own = child.value();
    return own[0] != '\0' ? own : nullptr;
  }
  if (first.type() == pugi::node_pcdata && !first.next_sibling()) return first.value();
  if (HasElementChild(child)) return nullptr;
  const pugi::xml_text text = child.text();
  return text ? text.get() : nullptr;
}

// The stored value of aNode's attribute aName; null when it has none.
// REQUIRES: XMLlock held; aNode not null.
const char* StoredAttr(IXMLNode aNode, std::string_view aName) {
  // A short name is looked up by the DOM itself, which walks the attributes
  // without a call per attribute; it reads its name as a C string, as
  // IsExactName does.
  if (char name[64]; aName.size() < sizeof name) {
    aName.copy(name, aName.size());
    name[aName.size()] = '\0';
    const pugi::xml_attribute a = aNode.attribute(name);
    return a ? a.value() : nullptr;
  }
  for (pugi::xml_attribute a = aNode.first_attribute(); a; a = a.next_attribute())
    if (IsExactName(a.name(), aName)) return a.value();
  return nullptr;
}

// The typed child readers: aConvert of the value XMLgetStr reads, "" when
// it would read its default. The value is used where it lies, so under the
// shared lock.
template <typename TConvert>
auto ConvertChild(IXMLNode aNode, std::string_view aName, TConvert aConvert) {
  std::shared_lock lock(XMLlock());
  const char* stored = StoredChildText(aNode, aName);
  return ConvertStored(stored ? stored : "", true, aConvert);
}

// The typed attribute readers: aDefault for a nil node or a missing
// attribute, else aConvert of the decoded (untrimmed) value.
template <typename T, typename TConvert>
T ConvertAttr(IXMLNode aNode, std::string_view aName, T aDefault, TConvert aConvert) {
  if (!aNode) return aDefault;
  std::shared_lock lock(XMLlock());
  const char* stored = StoredAttr(aNode, aName);
  return stored ? ConvertStored(stored, false, aConvert) : aDefault;
}

void WriteStamp(IXMLNode aNode) {
  pugi::xml_node root = aNode.root().find_child(
      [](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
  if (!root) throw std::logic_error("XML node belongs to no document element");
  pugi::xml_attribute a = root.attribute("changed");
  if (!a) a = root.append_attribute("changed");
  a.set_value(XMLint64ToStr(XMLchangeStamp()).c_str());
}

// The name characters of XML 1.0 (fifth edition), section 2.3, without ":".
bool IsNameStartChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void RequireName(std::string_view aName) {
  if (!XMLisName(aName))
    throw std::invalid_argument("not a valid XML name: \"" + std::string(aName) + "\"");
}

// Collects a document's text. Unlike a stream, it lets an out-of-memory
// error reach the caller instead of ending the text early.
struct TStringWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* aData, std::size_t aSize) override {
    Text.append(static_cast<const char*>(aData), aSize);
  }
};

void RequireNode(const IXMLNode& aNode) {
  if (!aNode) throw std::invalid_argument("XML write to a nil node");
}

// What every base writer checks before it changes anything.
void RequireTarget(const IXMLNode& aNode, std::string_view aName) {
  RequireNode(aNode);
  RequireName(aName);
}

}  // namespace

const THTMLpair HTMLpairs[kHTMLpairCount] = {
    {kControlChars[0], "#00;"},  {kControlChars[1], "#01;"},  {kControlChars[2], "#02;"},
    {kControlChars[3], "#03;"},  {kControlChars[4], "#04;"},  {kControlChars[5], "#05;"},
    {kControlChars[6], "#06;"},  {kControlChars[7], "#07;"},  {kControlChars[8], "#08;"},
    {kControlChars[9], "#09;"},  {kControlChars[10], "#0A;"}, {kControlChars[11], "#0B;"},
    {kControlChars[12], "#0C;"}, {kControlChars[13], "#0D;"}, {kControlChars[14], "#0E;"},
    {kControlChars[15], "#0F;"}, {kControlChars[16], "#10;"}, {kControlChars[17], "#11;"},
    {kControlChars[18], "#12;"}, {kControlChars[19], "#13;"}, {kControlChars[20], "#14;"},
    {kControlChars[21], "#15;"}, {kControlChars[22], "#16;"}, {kControlChars[23], "#17;"},
    {kControlChars[24], "#18;"}, {kControlChars[25], "#19;"}, {kControlChars[26], "#1A;"},
    {kControlChars[27], "#1B;"}, {kControlChars[28], "#1C;"}, {kControlChars[29], "#1D;"},
    {kControlChars[30], "#1E;"}, {kControlChars[31], "#1F;"}, {" ", "%20;"},
    {"&", "&amp;"},              {"<", "&lt;"},               {">", "&gt;"},
    {"\"", "&quot;"},            {"'", "&apos;"},             {"\xC2\xA9", "&copy;"},
    {"\xC2\xAE", "&trade;"}};

TXMLlockOwner::TXMLlockOwner() { gXMLlock = &zLock; }
TXMLlockOwner::~TXMLlockOwner() { gXMLlock = nullptr; }

std::shared_mutex& XMLlock() {
  if (!gXMLlock) throw std::logic_error("XMLlock used before the process objects exist");
  return *gXMLlock;
}

std::string XMLencode(std::string_view aText) {
  // The rows' plain characters never occur in an earlier row's escaped form,
  // so one pass over the text gives the same result as forty.
  std::string out;
  out.reserve(aText.size() + aText.size() / 8);
  for (std::size_t i = 0; i < aText.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(aText[i]);
    if (c < 0x20) {
      out.append(HTMLpairs[c].B);
    } else if (c == 0xC2 && i + 1 < aText.size() &&
               (aText[i + 1] == '\xA9' || aText[i + 1] == '\xAE')) {
      out.append(aText[i + 1] == '\xA9' ? HTMLpairs[38].B : HTMLpairs[39].B);
      ++i;
    } else {
      switch (c) {
        case ' ': out.append(HTMLpairs[32].B); break;
        case '&': out.append(HTMLpairs[33].B); break;
        case '<': out.append(HTMLpairs[34].B); break;
        case '>': out.append(HTMLpairs[35].B); break;
        case '"': out.append(HTMLpairs[36].B); break;
        case '\'': out.append(HTMLpairs[37].B); break;
        default: out.push_back(static_cast<char>(c));
      }
    }
  }
  return out;
}

std::string XMLdecode(std::string_view aText) {
  std::string out;
  out.reserve(aText.size());
  DecodeAppend(aText, out);
  return out;
}

std::string XMLintToStr(std::int32_t aValue) { return std::to_string(aValue); }
std::string XMLint64ToStr(std::int64_t aValue) { return std::to_string(aValue); }

std::int32_t XMLstrToInt(std::string_view aText, std::int32_t aDefault) {
  return StrToIntDef(aText, aDefault);
}

std::string XMLfloatToStr(double aValue) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.12f", aValue);
  std::string s(buf);
  const std::size_t point = s.find_first_of(".,");
  if (point != std::string::npos) {
    std::size_t end = s.size();
    while (end > point + 2 && s[end - 1] == '0') --end;
    s.resize(end);
    s[point] = DecimalSeparator();
  }
  if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
  return s;
}

double XMLstrToFloat(std::string_view aText, double aDefault) {
  double v;
  return TryStrToFloat(TrimView(aText), v) ? v : aDefault;
}

std::string XMLboolToStr(bool aValue) { return aValue ? "1" : "0"; }

bool XMLstrToBool(std::string_view aText, bool aDefault) {
  const std::string_view t = TrimView(aText);
  if (t == "1" || SameAsciiText(t, "true")) return true;
  if (t == "0" || SameAsciiText(t, "false")) return false;
  return aDefault;
}

void XMLnewDoc(IXMLDocument& aDoc, std::string_view aRootName) {
  aDoc = std::make_shared<pugi::xml_document>();
  XMLresetDoc(aDoc, aRootName);
}

// An ASCII name is judged byte by byte: the names the programs look up
// (settings, record fields) are all ASCII, and checked on every look-up.
static bool IsAsciiNameByte(char c, bool aFirst) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return true;
  return !aFirst && ((c >= '0' && c <= '9') || c == '-' || c == '.');
}

bool XMLisName(std::string_view aName) {
  if (aName.empty()) return false;
  bool ascii = true;
  for (std::size_t i = 0; i < aName.size() && ascii; ++i) {
    if (static_cast<unsigned char>(aName[i]) >= 0x80) ascii = false;
    else if (!IsAsciiNameByte(aName[i], i == 0)) return false;
  }
  if (ascii) return true;
  if (!IsValidUTF8(aName)) return false;
  std::size_t pos = 0;
  if (!IsNameStartChar(NextUTF8(aName, pos))) return false;
  while (pos < aName.size())
    if (!IsNameChar(NextUTF8(aName, pos))) return false;
  return true;
}

IXMLNode XMLfindNode(IXMLNode aParent, std::string_view aName, bool aCreate) {
  if (!aParent) return IXMLNode();
  // Most children differ from the name looked for in its first byte: those
  // are passed over on the DOM's own name, without asking their type.
  const bool quick = !aName.empty() && static_cast<unsigned char>(aName[0]) < 0x80;
  const char first = quick ? AsciiLower(aName[0]) : '\0';
  for (IXMLNode child = aParent.first_child(); child; child = child.next_sibling()) {
    if (quick && RejectsAtFirst(child.name(), aName[0], first)) continue;
    if (!NameMatches(NodeName(child), aName)) continue;
    // The one text node of an element holding only text is its value, not
    // a child ("#text" finds nothing there).
    if (IsTextElement(aParent)) break;
    return child;
  }
  if (!aCreate) return IXMLNode();
  RequireName(aName);
  return aParent.append_child(std::string(aName).c_str());
}

void XMLclear(IXMLNode aNode) {
  if (!aNode) return;
  aNode.remove_attributes();
  ClearOwnText(aNode);
  // The DOM frees a removed subtree recursively, so a deep one would use
  // up the stack: take it apart from the leaves up instead.
  IXMLNode node = aNode;
  while (node != aNode || node.first_child()) {
    if (const IXMLNode child = node.first_child()) {
      node = child;
      continue;
    }
    IXMLNode parent = node.parent();
    parent.remove_child(node);  // a leaf
    node = parent;
  }
}

void XMLresetDoc(const IXMLDocument& aDoc, std::string_view aRootName) {
  if (!aDoc) return;
  aDoc->reset();  // frees the document's memory as a whole, never node by node
  std::string name = Trim(aRootName);
  if (name.empty()) name = "root";
  aDoc->append_child(name.c_str());
}

bool XMLhasContent(IXMLNode aNode) { return aNode.first_child() || HasOwnText(aNode); }

std::size_t XMLcontentCount(IXMLNode aNode) {
  std::size_t count = HasOwnText(aNode) ? 1 : 0;
  for (IXMLNode c = aNode.first_child(); c; c = c.next_sibling()) ++count;
  return count;
}

std::size_t XMLdepth(const pugi::xml_node& aNode) {
  // The DOM's own walk: no stack per level, and none of the calls into the
  // library per node that a walk by first child, sibling and parent makes.
  // An element's own text (a reply's) is a level, as a text node is.
  struct TDeepest : pugi::xml_tree_walker {
    int Deepest = 0;  // the walk's depth counts the first level as 0
    bool for_each(pugi::xml_node& aNode) override {
      const int level = depth() + 1;
      // Own text is asked for only where it would be the deepest level yet:
      // once per depth in a reply's thousands of values.
      if (level + 1 > Deepest && HasOwnText(aNode))
        Deepest = level + 1;
      else
        Deepest = std::max(Deepest, level);
      return true;
    }
  } walker;
  pugi::xml_node node = aNode;
  node.traverse(walker);
  // The walk starts below aNode: its own text is the second level.
  if (HasOwnText(aNode)) walker.Deepest = std::max(walker.Deepest, 1);
  return static_cast<std::size_t>(walker.Deepest);
}

bool XMLreadAttr(IXMLNode aNode, std::string_view aName, std::string& aValue) {
  std::shared_lock lock(XMLlock());
  aValue.clear();
  if (!aNode) return false;
  const char* stored = StoredAttr(aNode, aName);
  if (!stored) return false;
  aValue = StoredString(stored, false);
  return true;
}

bool XMLreadValue(IXMLNode aNode, std::string_view aName, std::string& aValue,
                  std::string_view aDefault) {
  std::shared_lock lock(XMLlock());
  if (!aNode) return false;
  const char* stored = StoredChildText(aNode, aName);
  aValue = stored ? StoredString(stored, false) : std::string(aDefault);
  return true;
}

void XMLwriteAttr(IXMLNode aNode, std::string_view aName, std::string_view aValue) {
  RequireTarget(aNode, aName);
  std::unique_lock lock(XMLlock());
  WriteStamp(aNode);
  const std::string name(aName);
  pugi::xml_attribute a = aNode.attribute(name.c_str());
  if (!a) a = aNode.append_attribute(name.c_str());
  if (a) a.set_value(XMLencode(aValue).c_str());
}

IXMLNode XMLwriteValue(IXMLNode aNode, std::string_view aName, std::string_view aValue) {
  RequireTarget(aNode, aName);
  std::unique_lock lock(XMLlock());
  WriteStamp(aNode);
  const std::string name(aName);
  IXMLNode child = aNode.child(name.c_str());
  if (!child) child = aNode.append_child(name.c_str());
  if (HasElementChild(child))
    throw std::runtime_error("XML element " + name + " does not contain a single text node");
  // Only the text changes: comments and attributes of the child stay.
  for (IXMLNode c = child.first_child(); c;) {
    IXMLNode next = c.next_sibling();
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) child.remove_child(c);
    c = next;
  }
  ClearOwnText(child);
  const std::string encoded = XMLencode(aValue);
  if (!encoded.empty()) child.append_child(pugi::node_pcdata).set_value(encoded.c_str());
  return child;
}

std::string XMLgetAttrStr(IXMLNode aNode, std::string_view aName, std::string_view aDefault) {
  if (!aNode) return std::string(aDefault);
  std::shared_lock lock(XMLlock());
  const char* stored = StoredAttr(aNode, aName);
  return stored ? StoredString(stored, true) : std::string(aDefault);
}

std::int32_t XMLgetAttrInt(IXMLNode aNode, std::string_view aName, std::int32_t aDefault) {
  return ConvertAttr(aNode, aName, aDefault,
                     [aDefault](std::string_view aText) { return XMLstrToInt(aText, aDefault); });
}

std::int64_t XMLgetAttrInt64(IXMLNode aNode, std::string_view aName, std::int64_t aDefault) {
  return ConvertAttr(aNode, aName, aDefault,
                     [aDefault](std::string_view aText) { return StrToInt64Def(aText, aDefault); });
}

double XMLgetAttrFloat(IXMLNode aNode, std::string_view aName, double aDefault) {
  return ConvertAttr(aNode, aName, aDefault,
                     [aDefault](std::string_view aText) { return XMLstrToFloat(aText, aDefault); });
}

bool XMLgetAttrBool(IXMLNode aNode, std::string_view aName, bool aDefault) {
  return ConvertAttr(aNode, aName, aDefault,
                     [aDefault](std::string_view aText) { return XMLstrToBool(aText, aDefault); });
}

std::string XMLgetStr(IXMLNode aNode, std::string_view aName, std::string_view aDefault) {
  if (!aNode) return std::string(aDefault);
  std::shared_lock lock(XMLlock());
  const char* stored = StoredChildText(aNode, aName);
  return stored ? StoredString(stored, true) : std::string(TrimView(aDefault));
}

std::int32_t XMLgetInt(IXMLNode aNode, std::string_view aName, std::int32_t aDefault) {
  if (!aNode) return aDefault;
  return ConvertChild(aNode, aName,
                      [aDefault](std::string_view aText) { return XMLstrToInt(aText, aDefault); });
}

std::int64_t XMLgetInt64(IXMLNode aNode, std::string_view aName, std::int64_t aDefault) {
  if (!aNode) return aDefault;
  return ConvertChild(aNode, aName,
                      [aDefault](std::string_view aText) { return StrToInt64Def(aText, aDefault); });
}

double XMLgetFloat(IXMLNode aNode, std::string_view aName, double aDefault) {
  if (!aNode) return aDefault;
  return ConvertChild(aNode, aName,
                      [aDefault](std::string_view aText) { return XMLstrToFloat(aText, aDefault); });
}

bool XMLgetBool(IXMLNode aNode, std::string_view aName, bool aDefault) {
  if (!aNode) return aDefault;
  return ConvertChild(aNode, aName,
                      [aDefault](std::string_view aText) { return XMLstrToBool(aText, aDefault); });
}

double XMLgetDateTime(IXMLNode aNode, std::string_view aName, double aDefault) {
  const double value = XMLgetFloat(aNode, aName, aDefault);
  return IsValidDateTime(value) ? value : aDefault;
}

double XMLgetAttrDateTime(IXMLNode aNode, std::string_view aName, double aDefault) {
  const double value = XMLgetAttrFloat(aNode, aName, aDefault);
  return IsValidDateTime(value) ? value : aDefault;
}

void XMLsetAttrStr(IXMLNode aNode, std::string_view aName, std::string_view aValue) {
  XMLwriteAttr(aNode, aName, Trim(aValue));
}
void XMLsetAttrInt(IXMLNode aNode, std::string_view aName, std::int32_t aValue) {
  XMLwriteAttr(aNode, aName, XMLintToStr(aValue));
}
void XMLsetAttrInt64(IXMLNode aNode, std::string_view aName, std::int64_t aValue) {
  XMLwriteAttr(aNode, aName, XMLint64ToStr(aValue));
}
void XMLsetAttrFloat(IXMLNode aNode, std::string_view aName, double aValue) {
  XMLwriteAttr(aNode, aName, XMLfloatToStr(aValue));
}
void XMLsetAttrBool(IXMLNode aNode, std::string_view aName, bool aValue) {
  XMLwriteAttr(aNode, aName, XMLboolToStr(aValue));
}
IXMLNode XMLsetStr(IXMLNode aNode, std::string_view aName, std::string_view aValue) {
  return XMLwriteValue(aNode, aName, Trim(aValue));
}
IXMLNode XMLsetInt(IXMLNode aNode, std::string_view aName, std::int32_t aValue) {
  return XMLwriteValue(aNode, aName, XMLintToStr(aValue));
}
IXMLNode XMLsetFloat(IXMLNode aNode, std::string_view aName, double aValue) {
  return XMLwriteValue(aNode, aName, XMLfloatToStr(aValue));
}
IXMLNode XMLsetBool(IXMLNode aNode, std::string_view aName, bool aValue) {
  return XMLwriteValue(aNode, aName, XMLboolToStr(aValue));
}

std::int64_t XMLchangeStamp() { return DateTimeToSeconds(Now()); }

std::string XMLdocText(const IXMLDocument& aDoc, bool aDeclaration) {
  if (!aDoc) return "";
  TStringWriter out;
  unsigned flags = XMLdepth(*aDoc) <= kXMLmaxDepth ? pugi::format_indent : pugi::format_raw;
  if (!aDeclaration) flags |= pugi::format_no_declaration;
  aDoc->save(out, "  ", flags, pugi::encoding_utf8);
  return std::move(out.Text);
}

bool XMLloadText(const IXMLDocument& aDoc, std::string_view aText) {
  if (!aDoc) return false;
  const pugi::xml_parse_result r = aDoc->load_buffer(aText.data(), aText.size());
  if (!r) aDoc->reset();
  return static_cast<bool>(r);
}

void XMLsaveFile(const IXMLDocument& aDoc, const std::filesystem::path& aPath) {
  WriteFileAtomic(aPath, XMLdocText(aDoc, true));
}

bool XMLloadFile(const IXMLDocument& aDoc, const std::filesystem::path& aPath) {
  std::string text;
  if (!aDoc || !ReadFileText(aPath, text)) return false;
  return XMLloadText(aDoc, text);
}

void XMLstoredValues(IXMLNode aNode, std::span<const std::string_view> aNames,
                     std::span<const char*> aStored) {
  if (aNames.size() > kXMLstoredValuesMax || aStored.size() < aNames.size())
    throw std::invalid_argument("XMLstoredValues: too many names or too little room");
  std::fill(aStored.begin(), aStored.end(), nullptr);
  // An element holding only text has no children to find (as XMLfindNode).
  if (!aNode || IsTextElement(aNode)) return;
  // The names by their first byte in lower case, each chain in the order
  // given (1 + index; 0 ends a chain). A name that starts beyond ASCII (or
  // is empty) may match children of any first byte: those are on "other".
  std::uint8_t head[128] = {};
  std::uint8_t next[kXMLstoredValuesMax] = {};
  std::uint8_t other = 0;
  for (std::size_t i = aNames.size(); i-- > 0;) {
    const std::string_view name = aNames[i];
    const bool ascii = !name.empty() && static_cast<unsigned char>(name[0]) < 0x80;
    std::uint8_t& chain = ascii ? head[static_cast<unsigned char>(AsciiLower(name[0]))] : other;
    next[i] = chain;
    chain = static_cast<std::uint8_t>(i + 1);
  }
  bool found[kXMLstoredValuesMax] = {};
  std::size_t left = aNames.size();
  // Looks aChild up under the names of one chain.
  auto match = [&](IXMLNode aChild, const char* aName, std::uint8_t aChain) {
    for (std::uint8_t at = aChain; at != 0; at = next[at - 1]) {
      const std::size_t i = at - 1;
      if (found[i]) continue;
      // Replies spell their names as looked for: the same bytes match at once.
      const std::string_view wanted = aNames[i];
      std::size_t j = 0;
      while (j < wanted.size() && aName[j] != '\0' && aName[j] == wanted[j]) ++j;
      const bool same = j == wanted.size() && aName[j] == '\0';
      if (!same && !NameMatches(aName, wanted)) continue;
      // Two names equal but for case find the same child, as two look-ups would.
      found[i] = true;
      aStored[i] = StoredTextOf(aChild);
      --left;
    }
  };
  for (IXMLNode child = aNode.first_child(); child && left > 0; child = child.next_sibling()) {
    const char* name = NodeName(child);
    const auto c = static_cast<unsigned char>(name[0]);
    if (c >= 0x80) {
      // Beyond ASCII, case rules may match a name of any first byte.
      for (std::size_t i = 0; i < aNames.size(); ++i)
        if (!found[i] && NameMatches(name, aNames[i])) {
          found[i] = true;
          aStored[i] = StoredTextOf(child);
          --left;
        }
      continue;
    }
    if (c != 0) match(child, name, head[static_cast<unsigned char>(AsciiLower(static_cast<char>(c)))]);
    match(child, name, other);
  }
}

void XMLstoredAttrs(IXMLNode aNode, std::span<const std::string_view> aNames,
                    std::span<const char*> aStored) {
  if (aStored.size() < aNames.size()) throw std::invalid_argument("XMLstoredAttrs: too little room");
  std::fill(aStored.begin(), aStored.end(), nullptr);
  if (!aNode) return;
  // Attributes mostly come in the order the names are given: each search
  // starts after the name found last.
  const std::size_t n = aNames.size();
  std::size_t from = 0;
  for (pugi::xml_attribute a = aNode.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = from + k < n ? from + k : from + k - n;
      if (aStored[i] || name[0] != aNames[i].front() || !IsExactName(name, aNames[i])) continue;
      aStored[i] = a.value();
      from = i + 1 < n ? i + 1 : 0;
      break;
    }
  }
}

std::string_view XMLstoredValue(const char* aStored, std::string& aScratch, bool aTrim) {
  if (!aStored) return {};
  const std::size_t plain = PlainPrefix(aStored);
  std::string_view text(aStored, plain);
  if (aStored[plain] != '\0') {
    text = std::string_view(aStored);
    aScratch.resize(text.size());
    text = std::string_view(aScratch.data(),
                            static_cast<std::size_t>(DecodeInto(text, aScratch.data()) - aScratch.data()));
  }
  return aTrim ? TrimView(text) : text;
}
