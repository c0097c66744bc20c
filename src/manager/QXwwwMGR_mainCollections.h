// The names of the main server's collections, for the settings window's
// list of searchable collections: the window keeps numbers in the settings
// and shows "3 – Fiction" where the main server names collection 3.
//
// The window has no server information of its own: it asks the main server
// at the address in its fields ("info", the record the service fetches
// every minute), on a thread of its own, and bounded in time so that a main
// server that is off delays nothing.
//
// Thread-safety: AskCollectionNames may run on any thread; aComms is the
// caller's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qxComms.h"

// The window lists collections 1 to 32; Names[n - 1] is collection n's name,
// empty where the main server gives none (or only the number).
using TCollectionNames = std::array<std::string, 32>;

// Asks the main server at aHost:aPort for its information record; nothing
// when it does not answer with one.
std::optional<TCollectionNames> AskCollectionNames(TQXcomms& aComms, std::string_view aHost, std::uint16_t aPort);

// "3 – Fiction", or "3" where the collection has no name.
std::string CollectionItemText(int aNumber, std::string_view aName);
