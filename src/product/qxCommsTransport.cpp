// The client's building blocks that know nothing of the command set: the
// request URL, the GET with its limits, the reply's decoding, and the
// status that says how a request went.
#include <string>

#include "kxHTML.h"
#include "kxUnicode.h"
#include "qxComms.h"

std::string QXencodeValue(std::string_view aValue) { return URLencode(aValue); }

std::string QXbuildURL(std::string_view aIP, std::uint16_t aPort, std::string_view aCommand,
                       const std::vector<TQXpair>& aPairs) {
  std::string url = "http://";
  url.append(aIP).append(":").append(std::to_string(aPort)).append("/").append(aCommand);
  bool first = true;
  for (const TQXpair& pair : aPairs) {
    url.append(first ? "?" : "|").append(pair.Key);
    if (pair.Equals) url.push_back('=');
    url.append(QXencodeValue(pair.Value));
    first = false;
  }
  return url;
}

std::string QXdecodeReply(std::string_view aBody) { return BytesToUTF8(aBody); }

bool QXloadReply(const IXMLDocument& aXML, std::string_view aBody, const TQXlimits& aLimits) {
  // Nearly every reply is UTF-8 already and is parsed where it lies (the
  // parser copies it anyway); the others are converted first.
  std::string converted;
  const std::optional<std::string_view> utf8 = BytesAsUTF8(aBody);
  if (!utf8) converted = QXdecodeReply(aBody);
  const std::string_view text = utf8 ? *utf8 : converted;
  // The text is UTF-8 now whatever the declaration says. Parsing takes no
  // stack per level; what is done with the document afterwards may, so
  // depth is bounded here, once for every reader. A value's text stays in
  // its element (no node of its own): half the nodes to build, walk and
  // step through, and the value readers read it as they read a text node.
  constexpr unsigned kFlags = pugi::parse_default | pugi::parse_embed_pcdata;
  const pugi::xml_parse_result r = aXML->load_buffer(text.data(), text.size(), kFlags, pugi::encoding_utf8);
  if (r && XMLdepth(*aXML) <= aLimits.MaxDepth) return true;
  XMLresetDoc(aXML);
  if (!r) return false;
  throw TQXcommsError("reply nested deeper than " + std::to_string(aLimits.MaxDepth) + " levels");
}

std::string QXhttpGet(const std::string& aURL, const TQXlimits& aLimits, std::stop_token aStop) {
  using TReason = TQXstatus::TReason;
  try {
    return HttpGet(aURL, aLimits, aStop);
  } catch (const THttpError& e) {
    TReason reason = TReason::NoAnswer;
    switch (e.Kind()) {
      case THttpError::TKind::NoAnswer: reason = TReason::NoAnswer; break;
      case THttpError::TKind::TimeLimit: reason = TReason::TimeLimit; break;
      case THttpError::TKind::Status: reason = TReason::HTTPstatus; break;
      case THttpError::TKind::Refused: reason = TReason::Refused; break;
      case THttpError::TKind::Stopped: reason = TReason::Stopped; break;
    }
    throw TQXcommsError(e.what(), reason);
  }
}

namespace {

TQXstatus::TKind KindOf(TQXstatus::TReason aReason) {
  using TReason = TQXstatus::TReason;
  using TKind = TQXstatus::TKind;
  switch (aReason) {
    case TReason::None: return TKind::Answered;
    case TReason::NoAnswer:
    case TReason::TimeLimit: return TKind::NoAnswer;
    case TReason::HTTPstatus:
    case TReason::Unreadable:
    case TReason::Refused: return TKind::Refused;
    case TReason::Stopped: return TKind::Stopped;
  }
  return TKind::Refused;
}

TQXstatus::TReason ReasonOf(TQXstatus::TKind aKind) {
  switch (aKind) {
    case TQXstatus::TKind::Answered: return TQXstatus::TReason::None;
    case TQXstatus::TKind::NoAnswer: return TQXstatus::TReason::NoAnswer;
    case TQXstatus::TKind::Refused: return TQXstatus::TReason::Refused;
    case TQXstatus::TKind::Stopped: return TQXstatus::TReason::Stopped;
  }
  return TQXstatus::TReason::Refused;
}

}  // namespace

TQXstatus::TQXstatus(TKind aKind, std::string aError)
    : Kind(aKind), Error(std::move(aError)), Reason(ReasonOf(aKind)) {}

TQXstatus::TQXstatus(TReason aReason, std::string aError)
    : Kind(KindOf(aReason)), Error(std::move(aError)), Reason(aReason) {}

std::string_view QXreasonText(TQXstatus::TReason aReason) {
  switch (aReason) {
    case TQXstatus::TReason::None: return "answered";
    case TQXstatus::TReason::NoAnswer: return "no answer";
    case TQXstatus::TReason::TimeLimit: return "time limit";
    case TQXstatus::TReason::HTTPstatus: return "HTTP status";
    case TQXstatus::TReason::Unreadable: return "unreadable";
    case TQXstatus::TReason::Refused: return "refused";
    case TQXstatus::TReason::Stopped: return "stopped";
  }
  return "refused";
}

std::string TQXstatus::Describe() const {
  std::string text(QXreasonText(Reason));
  if (!Error.empty()) text += " (" + Error + ")";
  return text;
}
