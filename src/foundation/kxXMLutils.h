// Typed reading and writing of values on XML nodes, the one way every unit
// touches XML. A value lives in an attribute of a node or as the text of a
// named child. Every value passes through one escaping scheme (XMLencode on
// the way in, XMLdecode on the way out) which is also the value convention
// of the main library server's replies; every write stamps the document
// element's "changed" attribute.
//
// Thread-safety: readers hold the process-wide XMLlock shared, writers hold
// it exclusively, so no reader sees a half-written value of any document.
// XMLnewDoc, XMLfindNode and XMLclear take no lock; a caller combining
// several calls gets no atomicity across them. Readers never throw: a nil
// node, a missing or empty child or attribute, or text that does not convert
// gives the caller's default.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

using IXMLDocument = std::shared_ptr<pugi::xml_document>;
using IXMLNode = pugi::xml_node;

// One plain character and its escaped form.
struct THTMLpair {
  std::string_view A;
  std::string_view B;
};
inline constexpr int kHTMLpairCount = 40;
// The escaping table; its order is part of the stored format.
extern const THTMLpair HTMLpairs[kHTMLpairCount];

// The process-wide lock guarding every XML value read and write.
// REQUIRES: the process-wide owner (TFoundationObjects) exists.
std::shared_mutex& XMLlock();

// Owns XMLlock; created first and destroyed last by the process-wide owner.
class TXMLlockOwner {
 public:
  TXMLlockOwner();
  ~TXMLlockOwner();
  TXMLlockOwner(const TXMLlockOwner&) = delete;
  TXMLlockOwner& operator=(const TXMLlockOwner&) = delete;

 private:
  std::shared_mutex zLock;
};

// Escapes / unescapes a value (row by row, ignoring case; see HTMLpairs).
std::string XMLencode(std::string_view aText);
std::string XMLdecode(std::string_view aText);

// Text conversions.
std::string XMLintToStr(std::int32_t aValue);
std::string XMLint64ToStr(std::int64_t aValue);
// Untrimmed; aDefault unless the whole text is a 32-bit integer.
std::int32_t XMLstrToInt(std::string_view aText, std::int32_t aDefault);
// At least one and at most twelve decimals, the process decimal separator.
std::string XMLfloatToStr(double aValue);
// Trimmed; parsed with the process decimal separator.
double XMLstrToFloat(std::string_view aText, double aDefault);
std::string XMLboolToStr(bool aValue);
// "true"/"1" and "false"/"0", trimmed and ignoring case; else aDefault.
bool XMLstrToBool(std::string_view aText, bool aDefault);

// Replaces aDoc with a new document whose element is Trim(aRootName), or
// "root" when that is empty.
void XMLnewDoc(IXMLDocument& aDoc, std::string_view aRootName = "root");
// True when aName can name an element or attribute: an XML name without a
// colon (letters, digits, "_", "-", "." and the other name characters of
// XML 1.0, not starting with a digit, "-" or "."), in valid UTF-8.
bool XMLisName(std::string_view aName);
// First child of aParent whose name equals aName ignoring case; with aCreate
// a missing child is appended (std::invalid_argument when aName is not an
// XML name). A null node when none (or aParent is null).
IXMLNode XMLfindNode(IXMLNode aParent, std::string_view aName, bool aCreate);
// Removes every attribute and child of aNode. No lock, no stamp. Takes a
// subtree of any depth apart without recursion.
void XMLclear(IXMLNode aNode);
// Empties aDoc for reuse and gives it the document element aRootName (as
// XMLnewDoc names it). Handles to its old nodes are dead afterwards.
void XMLresetDoc(const IXMLDocument& aDoc, std::string_view aRootName = "root");

// Whether aNode holds anything, and how many things: its child nodes, and
// text kept in the element itself counted as one more (the first), so a
// reply parsed with pugi::parse_embed_pcdata counts as it would parsed
// without. Every reader here reads such a reply as it reads the other.
bool XMLhasContent(IXMLNode aNode);
std::size_t XMLcontentCount(IXMLNode aNode);

// Nesting a document may have to be read, written and emptied at bounded
// cost: every document the system reads is a few levels deep.
inline constexpr std::size_t kXMLmaxDepth = 256;
// Levels of nodes below aNode (a document with only its element: 1).
std::size_t XMLdepth(const pugi::xml_node& aNode);

// Base readers: see the typed readers below for the usual entry points.
// XMLreadAttr: true when the attribute exists (aValue decoded, else "").
bool XMLreadAttr(IXMLNode aNode, std::string_view aName, std::string& aValue);
// XMLreadValue: false only for a null node (aValue untouched); a missing or
// empty child, or one that holds elements, gives aDefault.
bool XMLreadValue(IXMLNode aNode, std::string_view aName, std::string& aValue,
                  std::string_view aDefault);

// Base writers: stamp the document, then set the encoded value. The child
// writer finds the child by exact name (appending it when missing) and
// returns it so the caller may add attributes. A name that is not an XML
// name throws std::invalid_argument before anything changes: the document
// could not be read back.
// REQUIRES: aNode is not null and belongs to a document (else they throw).
void XMLwriteAttr(IXMLNode aNode, std::string_view aName, std::string_view aValue);
IXMLNode XMLwriteValue(IXMLNode aNode, std::string_view aName, std::string_view aValue);

// Typed attribute readers: aDefault for a null node or missing attribute.
std::string XMLgetAttrStr(IXMLNode aNode, std::string_view aName, std::string_view aDefault);
std::int32_t XMLgetAttrInt(IXMLNode aNode, std::string_view aName, std::int32_t aDefault);
std::int64_t XMLgetAttrInt64(IXMLNode aNode, std::string_view aName, std::int64_t aDefault);
double XMLgetAttrFloat(IXMLNode aNode, std::string_view aName, double aDefault);
bool XMLgetAttrBool(IXMLNode aNode, std::string_view aName, bool aDefault);

// Typed child readers: XMLgetStr trims; the others convert its text.
std::string XMLgetStr(IXMLNode aNode, std::string_view aName, std::string_view aDefault);
std::int32_t XMLgetInt(IXMLNode aNode, std::string_view aName, std::int32_t aDefault);
std::int64_t XMLgetInt64(IXMLNode aNode, std::string_view aName, std::int64_t aDefault);
double XMLgetFloat(IXMLNode aNode, std::string_view aName, double aDefault);
bool XMLgetBool(IXMLNode aNode, std::string_view aName, bool aDefault);
// Date-times (days since 1899-12-30) read as floats, aDefault also for a
// number outside the years 1 to 9999.
double XMLgetDateTime(IXMLNode aNode, std::string_view aName, double aDefault);
double XMLgetAttrDateTime(IXMLNode aNode, std::string_view aName, double aDefault);

// Typed writers (strings are trimmed before they are stored).
void XMLsetAttrStr(IXMLNode aNode, std::string_view aName, std::string_view aValue);
void XMLsetAttrInt(IXMLNode aNode, std::string_view aName, std::int32_t aValue);
void XMLsetAttrInt64(IXMLNode aNode, std::string_view aName, std::int64_t aValue);
void XMLsetAttrFloat(IXMLNode aNode, std::string_view aName, double aValue);
void XMLsetAttrBool(IXMLNode aNode, std::string_view aName, bool aValue);
IXMLNode XMLsetStr(IXMLNode aNode, std::string_view aName, std::string_view aValue);
IXMLNode XMLsetInt(IXMLNode aNode, std::string_view aName, std::int32_t aValue);
IXMLNode XMLsetFloat(IXMLNode aNode, std::string_view aName, double aValue);
IXMLNode XMLsetBool(IXMLNode aNode, std::string_view aName, bool aValue);

// The change stamp: whole seconds from 1899-12-30 00:00 to local now.
std::int64_t XMLchangeStamp();

// Whole documents. The text form is indented UTF-8 without declaration
// unless aDeclaration (a document nested deeper than kXMLmaxDepth is
// written without indentation, which would grow with the square of its
// depth); failing to produce it (out of memory) throws. XMLloadText
// replaces the document's content and is false (content empty) when the
// text is not well-formed XML.
std::string XMLdocText(const IXMLDocument& aDoc, bool aDeclaration = false);
bool XMLloadText(const IXMLDocument& aDoc, std::string_view aText);
// Saves through WriteFileAtomic (throws on failure); loading is false when
// the file is missing or not well-formed.
void XMLsaveFile(const IXMLDocument& aDoc, const std::filesystem::path& aPath);
bool XMLloadFile(const IXMLDocument& aDoc, const std::filesystem::path& aPath);
