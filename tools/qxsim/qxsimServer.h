// TSimServer: the simulated main library server. It owns the catalogue and
// its index, answers the server's command set over HTTP (libmicrohttpd, one
// thread per connection so a slow or stalled answer holds up nobody else),
// and offers control endpoints under /_sim/ that make it misbehave on demand
// and report the request targets it received.
//
// Thread-safety: Command and the HTTP callbacks run on many connection
// threads at once. Copy states and their cached reply fragments are guarded
// by zDataLock (searches share it, circulation takes it alone); each other
// piece of mutable state has its own mutex, named next to it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kxXMLutils.h"
#include "qxsimCatalogue.h"
#include "qxsimSearch.h"

struct MHD_Daemon;

struct TSimOptions {
  std::string Bind = "127.0.0.1";
  int Port = 16001;
  std::vector<std::filesystem::path> MarcFiles;
  int Synthetic = 0;
  std::uint64_t Seed = 1;
  int LatencyMs = 0;
  std::string Owner = "Quirolex Demo School";
  std::string HostList = "127.0.0.1";
  std::filesystem::path Files;  // empty: no file areas
};

// The query of a request split into pairs at "&" and "|" and percent-decoded
// ("+" is a space). A pair without "=" has an empty value and NoEquals set.
class TSimParams {
 public:
  struct TPair {
    std::string Key, Value;
    bool NoEquals = false;
  };
  explicit TSimParams(std::string_view aQuery);
  // First value of aKey (ignoring case), or aDefault.
  std::string Get(std::string_view aKey, std::string_view aDefault = "") const;
  bool Has(std::string_view aKey) const;
  const std::vector<TPair>& Pairs() const { return zPairs; }

 private:
  std::vector<TPair> zPairs;
};

// Percent-decodes one component of a request target ("+" -> space first).
std::string SimDecode(std::string_view aText);

struct TSimReply {
  int Status = 200;
  std::string ContentType = "text/xml; charset=utf-8";
  std::string Body;
  std::string Location;  // for redirects
};

class TSimServer {
 public:
  // Loads and indexes the catalogue; throws std::runtime_error on bad input.
  explicit TSimServer(TSimOptions aOptions);
  ~TSimServer();
  TSimServer(const TSimServer&) = delete;
  TSimServer& operator=(const TSimServer&) = delete;

  // Binds and starts listening; throws std::runtime_error when it cannot.
  void Start();
  // Stops listening and ends every connection; called by the destructor.
  void Stop();
  int Port() const { return zPort.load(); }
  std::size_t TitleCount() const { return zCatalogue.Titles().size(); }
  std::size_t CopyCount() const { return zCatalogue.Copies().size(); }

  // Answers one command of the main server's set (lower-case word).
  TSimReply Command(std::string_view aCommand, const TSimParams& aParams);

 private:
  struct TEngine {
    std::string Name, Host;
    int Type = 0, Port = 0;
  };
  struct TIniSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;  // in insertion order
  };
  struct TFault {
    std::string Mode;
    int Ms = 3000;
    std::string Path;  // mode "file": the file whose bytes are the reply
  };

  // HTTP layer (qxsimServer.cpp): its callbacks live in TSimHttp.
  friend struct TSimHttp;
  TSimReply Control(std::string_view aPath, const TSimParams& aParams);
  bool FaultFor(const std::string& aCommand, TFault& aFault) const;
  // Sleeps aMs or until Stop; false when stopped.
  bool Pause(int aMs) const;

  // Commands (qxsimCommands.cpp).
  void BuildFragments();
  void BuildFragment(int aCopy);  // REQUIRES: zDataLock held exclusively (or during start)
  void BuildLookupLists();
  TSimReply Info();
  TSimReply Search(const TSimParams& aParams);
  TSimReply ResourceGet(const TSimParams& aParams);
  TSimReply PatronGet(const TSimParams& aParams);
  TSimReply LevelGet(const TSimParams& aParams);
  TSimReply GroupGet(const TSimParams& aParams);
  TSimReply Circ(const TSimParams& aParams);
  TSimReply ExternalEngine(const TSimParams& aParams);
  TSimReply TextLookup(const TSimParams& aParams);
  TSimReply Barcode(const TSimParams& aParams);
  TSimReply Ini(std::string_view aCommand, const TSimParams& aParams);
  TSimReply FileInfo(const TSimParams& aParams);
  TSimReply FileList(const TSimParams& aParams);
  TSimReply FileGet(const TSimParams& aParams);
  TSimReply Picture(bool aCover, const TSimParams& aParams);
  TSimReply Service(const TSimParams& aParams);
  // The folder of file area aArea, or empty when there is none.
  std::filesystem::path AreaFolder(std::string_view aArea) const;
  void AddCopy(IXMLNode aParent, const TSimCopy& aCopy);

  const TSimOptions zOptions;
  TSimCatalogue zCatalogue;
  std::unique_ptr<TSimIndex> zIndex;
  double zStarted = 0;

  mutable std::shared_mutex zDataLock;
  std::vector<std::string> zFragments;     // guarded by zDataLock: per copy, its search "resource" element
  std::vector<std::size_t> zMatchOffsets;  // guarded by zDataLock: where its Match digit sits

  // textlookup lists by number: (text, titles holding it), sorted by text.
  std::map<int, std::vector<std::pair<std::string, int>>> zLookups;

  mutable std::mutex zStateLock;
  std::vector<TEngine> zEngines;           // guarded by zStateLock
  std::map<std::string, TIniSection> zIni;  // guarded by zStateLock; key: file letter + lower-case section
  std::map<std::string, int> zRestarts;     // guarded by zStateLock

  mutable std::mutex zControlLock;
  std::map<std::string, TFault> zFaults;  // guarded by zControlLock; "" = every command
  std::deque<std::string> zRequestLog;     // guarded by zControlLock
  // Requests by command since the last clear, guarded by zControlLock; not
  // bounded like the log, so a test under load can count one command.
  std::map<std::string, std::uint64_t> zCommandCounts;

  MHD_Daemon* zDaemon = nullptr;
  // Set once the daemon listens, read by its connection threads.
  std::atomic<int> zPort{0};
  mutable std::mutex zStopLock;
  mutable std::condition_variable zStopSignal;
  bool zStopping = false;  // guarded by zStopLock
};
