// The reading aids' peer: a simulator with a synthetic catalogue, and a
// catalogue copy in a temporary folder that the pages fill as they do in
// the service (lists from searches, records from detail pages).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QXwwwSVCpageTestSim.h"
#include "copy/QXwwwSVCcatalogueCopy.h"
#include "kxApplicationInfo.h"
#include "support/tempdir.h"

class TCopySim : public TTestSim {
 public:
  explicit TCopySim(int aTitles = 400) : TTestSim({"--synthetic", std::to_string(aTitles)}) {
    std::filesystem::create_directories(gAppInfo->FolderImage());  // the detail page draws its QR code there
    TWebSettings web;
    // The words are read again at every change, so what Fill stored is known at once.
    TVocabularyOptions words;
    words.RefreshEvery = std::chrono::seconds(0);
    words.Background = false;
    zCopy = std::make_shared<TCatalogueCopy>(zDir.Path() / "catalogue.sqlite", web, nullptr, THarvestHooks{},
                                             std::chrono::seconds(15), words);
  }

  // A request of the router aimed at the simulator, with the copy.
  TPageRequest Request(std::string aCommand, std::string_view aQuery) const {
    TPageRequest r;
    r.Command = std::move(aCommand);
    if (!aQuery.empty()) r.Params = SplitString(aQuery, "&");
    r.QXhost = Address();
    r.QXport = Port();
    r.Copy = zCopy;
    return r;
  }
  // Searches each query live (the copy keeps the lists) and waits until
  // the copy holds them.
  void Fill(const std::vector<std::string>& aQueries) {
    for (const std::string& q : aQueries) DoSearchPage(Request("search", q));
    zCopy->Writer()->Flush();
  }
  TCatalogueCopy& Copy() { return *zCopy; }

 private:
  TTempDir zDir{"qxcopysim"};
  std::shared_ptr<TCatalogueCopy> zCopy;
};
