/*
 * Serves the simulator over HTTP through libmicrohttpd. OnUri logs and counts each non-control
 * request before OnAccess runs. OnAccess waits for its second call, splits the target into path
 * and query, and sends /_sim/ paths to Control. Every other request goes through latency and any
 * injected fault before reaching Command. Faults are set by Control and read by FaultFor, both
 * under zControlLock, while Pause lets every wait end early once Stop sets zStopping. The
 * constructor builds the catalogue, index and cached lists, and only then does Start bind the
 * daemon.
 */
#include "qxsimServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "kxDateTime.h"
#include "kxFiles.h"
#include "kxStrings.h"

namespace {

// The request log holds at most this many targets; once it is full, the oldest is dropped as each
// new one arrives.
constexpr std::size_t kLogSize = 1000;
// The "huge" body is exactly 100 MiB (104857600 bytes), produced piece by piece by HugeBody rather
// than held in memory.
constexpr std::uint64_t kHugeSize = 100ULL * 1024 * 1024;
constexpr int kStallSeconds = 120;
// These are the only modes /_sim/fault accepts; any other mode gets a 400 reply.
const char* const kModes[] = {"status500", "empty", "malformed", "redirect", "slow",
                              "stall",     "huge",  "reset",     "file"};

TSimReply TextReply(int aStatus, std::string aBody) {
  TSimReply r;
  r.Status = aStatus;
  r.ContentType = "text/plain; charset=utf-8";
  r.Body = std::move(aBody);
  return r;
}

// The command a decoded request path names: "/Search" is "search".
std::string CommandOf(std::string_view aPath) {
  // Only the leading character is dropped, so "/a/b" gives "a/b", and "/" or an empty path gives
  // the empty command.
  return LowerCase(aPath.size() > 1 ? aPath.substr(1) : "");
}

}  // namespace

std::string SimDecode(std::string_view aText) {
  std::string s(aText);
  // Plus signs turn into spaces before unescaping, so an encoded "%2B" still ends up as a literal
  // plus.
  for (char& c : s)
    if (c == '+') c = ' ';
  // MHD_http_unescape decodes in place and returns the shorter length, so the string is cut to
  // that length.
  s.resize(MHD_http_unescape(s.data()));
  return s;
}

TSimParams::TSimParams(std::string_view aQuery) {
  // The client joins pairs with "&" but sends file downloads with "|".
  std::size_t start = 0;
  // Using "<=" lets the piece after the last separator be examined; empty pieces such as "a=1&&b"
  // or a trailing "&" are skipped. For example, "q=a+b|x" gives (q, "a b") and (x, "", NoEquals).
  while (start <= aQuery.size()) {
    std::size_t end = aQuery.find_first_of("&|", start);
    if (end == std::string_view::npos) end = aQuery.size();
    const std::string_view pair = aQuery.substr(start, end - start);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      if (eq == std::string_view::npos) {
        zPairs.push_back({SimDecode(pair), "", true});
      } else {
        // The pair splits only at its first "=", so "k=a=b" has the value "a=b".
        zPairs.push_back({SimDecode(pair.substr(0, eq)), SimDecode(pair.substr(eq + 1)), false});
      }
    }
    // After the last pair, end equals the query size, so start moves one past it and the loop
    // stops.
    start = end + 1;
  }
}

std::string TSimParams::Get(std::string_view aKey, std::string_view aDefault) const {
  // A linear scan in which the first pair wins when a key is repeated.
  for (const auto& p : zPairs)
    if (SameText(p.Key, aKey)) return p.Value;
  return std::string(aDefault);
}

bool TSimParams::Has(std::string_view aKey) const {
  for (const auto& p : zPairs)
    if (SameText(p.Key, aKey)) return true;
  return false;
}

// One HTTP request: its target exactly as received.
struct TSimRequestState {
  std::string Target;
  bool Seen = false;  // the first call (headers only) has passed
};

struct TSimHttp {
  static void* OnUri(void* aCls, const char* aUri, MHD_Connection*) {
    auto* server = static_cast<TSimServer*>(aCls);
    // The pointer returned here becomes *aReq for OnAccess and OnCompleted.
    auto* request = new TSimRequestState{aUri ? aUri : "", false};
    // Control requests stay out of the log so tests see only the client's.
    if (!request->Target.starts_with("/_sim/")) {
      // Counts key on the decoded path alone, so every parameter set of one command adds to the
      // same count; the log keeps the raw, undecoded target.
      const std::string path = SimDecode(request->Target.substr(0, request->Target.find('?')));
      std::scoped_lock lock(server->zControlLock);
      server->zRequestLog.push_back(request->Target);
      if (server->zRequestLog.size() > kLogSize) server->zRequestLog.pop_front();
      ++server->zCommandCounts[CommandOf(path)];
    }
    return request;
  }

  static void OnCompleted(void*, MHD_Connection*, void** aReq, MHD_RequestTerminationCode) {
    delete static_cast<TSimRequestState*>(*aReq);
    *aReq = nullptr;
  }

  // Each byte is derived from its position alone, so any offset and chunk size yields the same
  // stream. For example, aPos 0 with aMax 10 gives "<root><x>f".
  static ssize_t HugeBody(void*, std::uint64_t aPos, char* aBuf, std::size_t aMax) {
    static constexpr std::string_view kHead = "<root>", kTail = "</root>", kFill = "<x>filler text</x>\n";
    std::size_t n = 0;
    for (; n < aMax && aPos + n < kHugeSize; ++n) {
      const std::uint64_t p = aPos + n;
      if (p < kHead.size()) {
        aBuf[n] = kHead[p];
      } else if (p >= kHugeSize - kTail.size()) {
        aBuf[n] = kTail[p - (kHugeSize - kTail.size())];
      } else {
        aBuf[n] = kFill[(p - kHead.size()) % kFill.size()];
      }
    }
    // Once aPos reaches kHugeSize no byte is written, which ends the stream.
    return n ? static_cast<ssize_t>(n) : MHD_CONTENT_READER_END_OF_STREAM;
  }

  // Headers went out already; send nothing more until the stall ends.
  static ssize_t StallBody(void* aCls, std::uint64_t, char*, std::size_t) {
    // This blocks only this connection's thread. After 120 seconds, or at Stop, the reply ends
    // with an error, so the client sees a cut-off body.
    static_cast<TSimServer*>(aCls)->Pause(kStallSeconds * 1000);
    return MHD_CONTENT_READER_END_WITH_ERROR;
  }

  static MHD_Result Queue(MHD_Connection* aConnection, const TSimReply& aReply) {
    MHD_Response* response =
        MHD_create_response_from_buffer(aReply.Body.size(), const_cast<char*>(aReply.Body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, aReply.ContentType.c_str());
    if (!aReply.Location.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, aReply.Location.c_str());
    const MHD_Result result = MHD_queue_response(aConnection, aReply.Status, response);
    // Dropping this reference after queueing is enough, because the queued response holds its own.
    MHD_destroy_response(response);
    return result;
  }

  static MHD_Result QueueCallback(MHD_Connection* aConnection, std::uint64_t aSize,
                                  MHD_ContentReaderCallback aReader, void* aCls) {
    // The reader is asked for blocks of up to 64 KiB.
    MHD_Response* response = MHD_create_response_from_callback(aSize, 64 * 1024, aReader, aCls, nullptr);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/xml; charset=utf-8");
    const MHD_Result result = MHD_queue_response(aConnection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return result;
  }

  static MHD_Result OnAccess(void* aCls, MHD_Connection* aConnection, const char*, const char* aMethod,
                             const char*, const char*, std::size_t*, void** aReq) {
    auto* server = static_cast<TSimServer*>(aCls);
    auto* request = static_cast<TSimRequestState*>(*aReq);
    if (std::strcmp(aMethod, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(aMethod, MHD_HTTP_METHOD_HEAD) != 0)
      return Queue(aConnection, TextReply(MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed\n"));
    // An answer queued at the first call (headers only, before the request
    // is complete) makes the HTTP layer close the connection; a main server
    // keeps it, so the answer waits for the second call.
    if (request && !request->Seen) {
      request->Seen = true;
      return MHD_YES;
    }
    // Without request state the target is empty, so the path decodes to "" and falls through to
    // the command handling.
    const std::string& target = request ? request->Target : std::string();
    const auto question = target.find('?');
    const std::string path = SimDecode(target.substr(0, question));
    const TSimParams params(question == std::string::npos ? std::string_view() : std::string_view(target).substr(question + 1));
    // Control paths skip faults and latency, so a test can always reconfigure or query the server.
    if (path.starts_with("/_sim/")) return Queue(aConnection, server->Control(path, params));

    const std::string command = CommandOf(path);
    TSimServer::TFault fault;
    // A fault set for this exact command wins over the catch-all fault stored under "".
    const bool faulty = server->FaultFor(command, fault);
    // Returning MHD_NO closes the connection without any reply.
    if (faulty && fault.Mode == "reset") return MHD_NO;  // drops the connection unanswered
    // Configured latency applies to every other request, faulty or not; if Stop cuts the wait
    // short, the connection is dropped.
    if (server->zOptions.LatencyMs > 0 && !server->Pause(server->zOptions.LatencyMs)) return MHD_NO;
    if (faulty) {
      if (fault.Mode == "status500") return Queue(aConnection, TextReply(500, "internal server error\n"));
      // A default reply: status 200, the XML content type and an empty body.
      if (fault.Mode == "empty") return Queue(aConnection, TSimReply{});
      if (fault.Mode == "malformed") {
        TSimReply r;
        r.Body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><info found=\"1\"/><resource CC=\"1\" ID=\"1\"><title>Unclosed";
        return Queue(aConnection, r);
      }
      if (fault.Mode == "redirect") {
        TSimReply r = TextReply(MHD_HTTP_FOUND, "moved\n");
        // Points back at this server's own /_sim/redirected, using the bound address and the port
        // it actually got.
        r.Location = "http://" + server->zOptions.Bind + ":" + IntToStr(server->zPort.load()) + "/_sim/redirected";
        return Queue(aConnection, r);
      }
      // After the delay there is no return, so a slow request still gets the normal Command
      // answer.
      if (fault.Mode == "slow" && !server->Pause(fault.Ms)) return MHD_NO;
      if (fault.Mode == "stall") return QueueCallback(aConnection, MHD_SIZE_UNKNOWN, &StallBody, server);
      if (fault.Mode == "huge") return QueueCallback(aConnection, kHugeSize, &HugeBody, nullptr);
      if (fault.Mode == "file") {
        TSimReply r;
        // If the file cannot be read, a 500 reply naming the path goes out instead of its bytes.
        if (!ReadFileText(fault.Path, r.Body)) r = TextReply(500, "cannot read " + fault.Path + "\n");
        return Queue(aConnection, r);
      }
    }
    return Queue(aConnection, server->Command(command, params));
  }
};

TSimServer::TSimServer(TSimOptions aOptions) : zOptions(std::move(aOptions)) {
  for (const auto& file : zOptions.MarcFiles) zCatalogue.LoadMarcXml(file);
  if (zOptions.Synthetic > 0) zCatalogue.AddSynthetic(zOptions.Synthetic, zOptions.Seed);
  // Finish must come before the index is built, since TSimIndex requires a finished catalogue.
  zCatalogue.Finish(zOptions.Seed);
  zIndex = std::make_unique<TSimIndex>(zCatalogue);
  zStarted = Now();
  BuildFragments();
  BuildLookupLists();
}

TSimServer::~TSimServer() { Stop(); }

void TSimServer::Start() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // With Port 0 the system picks a free port, which is read back once the daemon listens.
  addr.sin_port = htons(static_cast<std::uint16_t>(zOptions.Port));
  if (inet_pton(AF_INET, zOptions.Bind.c_str(), &addr.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + zOptions.Bind);
  // One thread per connection means a paused or stalled reply blocks only its own client.
  zDaemon = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr, nullptr,
      &TSimHttp::OnAccess, this,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),
      MHD_OPTION_URI_LOG_CALLBACK, &TSimHttp::OnUri, this,
      MHD_OPTION_NOTIFY_COMPLETED, &TSimHttp::OnCompleted, this,
      MHD_OPTION_CONNECTION_LIMIT, 1024u,
      MHD_OPTION_CONNECTION_TIMEOUT, 60u,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(32 * 1024),
      MHD_OPTION_THREAD_STACK_SIZE, static_cast<std::size_t>(512 * 1024),
      MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
      MHD_OPTION_END);
  if (!zDaemon)
    throw std::runtime_error("cannot listen on " + zOptions.Bind + ":" + IntToStr(zOptions.Port));
  const MHD_DaemonInfo* info = MHD_get_daemon_info(zDaemon, MHD_DAEMON_INFO_BIND_PORT);
  // If the daemon reports no port, the configured one is kept.
  zPort.store(info ? info->port : zOptions.Port);
}

void TSimServer::Stop() {
  {
    std::scoped_lock lock(zStopLock);
    // zStopping is set under the lock and never cleared, so every later Pause returns false at
    // once.
    zStopping = true;
  }
  // Waking the pauses first lets connection threads blocked in them finish, so MHD_stop_daemon can
  // join them. Nulling zDaemon makes a second Stop, such as the destructor's, harmless.
  zStopSignal.notify_all();
  if (zDaemon) {
    MHD_stop_daemon(zDaemon);
    zDaemon = nullptr;
  }
}

bool TSimServer::Pause(int aMs) const {
  std::unique_lock lock(zStopLock);
  // wait_for returns true when zStopping became true; the negation makes a full sleep return true.
  return !zStopSignal.wait_for(lock, std::chrono::milliseconds(aMs), [this] { return zStopping; });
}

bool TSimServer::FaultFor(const std::string& aCommand, TFault& aFault) const {
  std::scoped_lock lock(zControlLock);
  auto it = zFaults.find(aCommand);
  if (it == zFaults.end()) it = zFaults.find("");
  if (it == zFaults.end()) return false;
  // The fault is copied out under the lock, so a later change cannot alter a request already in
  // progress.
  aFault = it->second;
  return true;
}

TSimReply TSimServer::Control(std::string_view aPath, const TSimParams& aParams) {
  if (aPath == "/_sim/fault") {
    TFault fault;
    fault.Mode = aParams.Get("mode");
    bool known = false;
    for (const char* m : kModes) known = known || fault.Mode == m;
    if (!known) return TextReply(400, "unknown mode '" + fault.Mode + "'\n");
    // A missing or unreadable "ms" means 3000, and negative values become 0.
    fault.Ms = std::max(0, StrToIntDef(aParams.Get("ms"), 3000));
    fault.Path = aParams.Get("path");
    if (fault.Mode == "file" && !fault.Path.starts_with("/"))
      return TextReply(400, "mode 'file' needs an absolute path\n");
    // A missing command gives the key "", which applies the fault to every command; setting a
    // fault again for the same key replaces the old one.
    const std::string command = LowerCase(aParams.Get("command"));
    std::scoped_lock lock(zControlLock);
    zFaults[command] = fault;
    return TextReply(200, "ok\n");
  }
  if (aPath == "/_sim/clear") {
    std::scoped_lock lock(zControlLock);
    // Faults, log and counts reset together, so a test starts each case from a known state.
    zFaults.clear();
    zRequestLog.clear();
    zCommandCounts.clear();
    return TextReply(200, "ok\n");
  }
  if (aPath == "/_sim/count") {
    std::scoped_lock lock(zControlLock);
    const auto it = zCommandCounts.find(LowerCase(aParams.Get("command")));
    return TextReply(200, std::to_string(it == zCommandCounts.end() ? 0 : it->second) + "\n");
  }
  if (aPath == "/_sim/requests") {
    std::string body;
    std::scoped_lock lock(zControlLock);
    for (const auto& target : zRequestLog) body += target + "\n";
    return TextReply(200, body);
  }
  if (aPath == "/_sim/redirected") {
    IXMLDocument doc;
    XMLnewDoc(doc, "root");
    XMLsetStr(doc->document_element(), "redirected", "1");
    TSimReply r;
    // A small parseable XML answer, so a client that follows the redirect can tell it arrived
    // here.
    r.Body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + XMLdocText(doc);
    return r;
  }
  // Any other path under /_sim/ gets a 404 reply.
  return TextReply(404, "unknown control path\n");
}
