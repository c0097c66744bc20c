// Page threads read gSvrInfo while the minute refresh replaces it: every
// read must see one whole record, never a mix or a freed document. Run
// under ThreadSanitizer by scripts/tsan.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qxSvrInfo.h"

namespace {

struct TVariant {
  const char* Owner;
  const char* DeweyName;  // display name after validation
  int QR;
  std::string Xml;
};

TEST(TSvrInfoConcurrency, ReadersNeverSeeATornRecordWhileItIsReplaced) {
  const TVariant variants[2] = {
      {"Alpha Grammar", "Call No", 1,
       "<root tt=\"1\"><Licence><Owner>Alpha%20;Grammar</Owner></Licence>"
       "<System><ShowQRcodes>1</ShowQRcodes></System>"
       "<DisplayNames><resource><dewey>Call%20;No</dewey></resource></DisplayNames></root>"},
      // Lacks the sections of the other two reads: the reads add them.
      {"Beta College", "Dewey", 0,
       "<root tt=\"2\"><Licence><Owner>Beta%20;College</Owner></Licence></root>"},
  };
  TSvrInfo info;
  info.SetXML(variants[0].Xml);

  constexpr int kReplacements = 2000;
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const std::string owner = info.Owner();
        const std::string dewey = info.xxGetDispName("resource", "dewey");
        const int qr = info.ShowQRcodes();
        bool known = false;
        for (const TVariant& v : variants) known = known || owner == v.Owner;
        if (!known || (dewey != "Call No" && dewey != "Dewey") || qr < 0 || qr > 1) ++torn;
        reads.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < kReplacements; ++i) info.SetXML(variants[i % 2].Xml);
  done.store(true);
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(info.Owner(), variants[1].Owner);  // the last replacement won
  EXPECT_EQ(info.LastInfoTT(), 2);
}

}  // namespace
