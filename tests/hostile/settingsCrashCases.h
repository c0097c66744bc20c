// The two sets of settings that the crash test's saver writes in turn:
// every key of the manager's sections differs between them.
#pragma once

#include "QXwwwMGR_mainSettings.h"

inline TMgrSettings SavedSettings(int aWhich) {
  TMgrSettings settings;
  settings.QXhost = aWhich ? "library-server.school.example" : "127.0.0.1";
  settings.QXport = aWhich ? "16002" : "16001";
  settings.HTTPport = aWhich ? "8282" : "8181";
  settings.Root = aWhich ? "/srv/quirolex/www-second" : "/var/lib/Quirolex/v8/Server/WWW";
  settings.MaxResults = aWhich ? "250" : "100";
  settings.HideLost = aWhich != 0;
  settings.HideOrdered = aWhich == 0;
  for (int n = 0; n < kMgrCollectionCount; ++n) settings.Collections[n] = (n % 2 == 0) == (aWhich == 0);
  return settings;
}
