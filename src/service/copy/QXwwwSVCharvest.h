// TQXharvest: fills the catalogue copy with the whole catalogue, record by
// record, with the detail page's own request (resourceget?id=N), so that
// readers find at night what the main server finds by day.
//
// A pass walks the record numbers from 1 until, past the highest number
// known (from any reply, and from earlier passes), Gap numbers in a row
// answer nothing; the numbers of copies that a fetched record already lists
// are not asked again (one request per title). At the end of a complete
// pass, titles that it did not find and that no page saw while it ran leave
// the copy; an interrupted pass removes nothing. A pass starts when the last
// complete one is older than EveryHours. Where it stands is kept in the
// copy's file (through the writer), so a restart goes on from there.
//
// The main server is a desktop PC that readers use too: one request at a
// time, on this object's own thread (and so its own connection), at most
// Rate a second; none while a reader's page is asking; at half the pace
// while answers take more than twice the walk's median; paused while the
// breaker is open or after a request got no answer, resuming at the same
// number. It logs when a pass starts and ends, nothing per record.
//
// Ownership: the catalogue copy owns it next to its writer and reader; the
// destructor stops the thread (interrupting a request under way) and joins
// it. Thread-safety: Status may be called from any thread and takes no lock
// that the walk holds while it asks or writes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "copy/QXwwwSVCstore.h"
#include "copy/QXwwwSVCstoreWriter.h"
#include "qxComms.h"

struct THarvestSettings {
  bool Enabled = true;        // HarvestEnabled
  std::int32_t Rate = 5;      // HarvestRate: requests a second, 1..100
  std::int32_t Gap = 500;     // HarvestGap: numbers in a row answering nothing that end a pass
  std::int32_t EveryHours = 6;  // HarvestEveryHours
  std::chrono::milliseconds Pause{15000};  // after a request got no answer
  // How often a harvest waiting for its next pass looks at the clock (the
  // wall clock may be set meanwhile).
  std::chrono::milliseconds Recheck{60000};
};

// What the walk needs of the service; each may be called from its thread.
struct THarvestHooks {
  // Asks the main server for record aID into aInto, ended early by aStop.
  std::function<TQXstatus(std::int32_t aID, const IXMLDocument& aInto, std::stop_token aStop)> Fetch;
  // True while a reader's page is asking the main server.
  std::function<bool()> PageAsking;
  // True while the breaker keeps pages from asking.
  std::function<bool()> BreakerOpen;
  TStoreLog Log;
  TUnixNow Now = UnixNow;
};

enum class THarvestState { Off, Waiting, Walking, Paused };
const char* HarvestStateText(THarvestState aState);  // "off", "waiting", ...

struct THarvestStatus {
  THarvestState State = THarvestState::Off;
  std::int64_t Pass = 0;
  std::int64_t Position = 0;
  std::int64_t LastComplete = 0;  // Unix seconds; 0: none yet
};

class TQXharvest {
 public:
  // REQUIRES: aWriter and aReader outlive this object.
  TQXharvest(THarvestSettings aSettings, THarvestHooks aHooks, TQXstoreWriter& aWriter, TQXstore& aReader);
  ~TQXharvest();
  TQXharvest(const TQXharvest&) = delete;
  TQXharvest& operator=(const TQXharvest&) = delete;

  THarvestStatus Status() const;

  // Ends the walk and waits for its thread (a request under way is cut
  // short): after it, no hook is called again. The owner of the hooks'
  // targets calls it before they go; the status stays readable.
  void Stop();

 private:
  void xRun(std::stop_token aStop);
  // Walks the pass in zMark from its position; false when stopped first.
  bool xWalk(std::stop_token aStop);
  // Sleeps aFor unless aStop comes first; false when stopped.
  bool xSleep(std::chrono::steady_clock::duration aFor, std::stop_token aStop);
  void xPublish(THarvestState aState);

  const THarvestSettings zSettings;
  const THarvestHooks zHooks;
  TQXstoreWriter& zWriter;
  TQXstore& zReader;
  THarvestMark zMark;  // only the thread touches it

  std::atomic<THarvestState> zState{THarvestState::Off};
  std::atomic<std::int64_t> zPass{0}, zPosition{0}, zLastComplete{0};
  std::mutex zStopLock;  // Stop may meet the destructor on another thread
  // Last: the thread starts when everything it uses exists.
  std::jthread zThread;
};
