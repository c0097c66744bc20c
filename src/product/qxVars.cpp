/*
 * Search settings live in globals that start at fixed defaults. Each TSearchSettingsOwner resets
 * them to those defaults when constructed and again when destroyed, so no value set during its
 * life outlives it.
 */
#include "qxVars.h"

namespace {
constexpr bool kHideLost = true;
constexpr bool kHideOrdered = true;
constexpr std::int32_t kMaxResults = 50;
constexpr const char* kCollList = "1,2,3,4,5,6,7,8";

void ResetSearchSettings() {
  gHideLost = kHideLost;
  gHideOrdered = kHideOrdered;
  gMaxResults = kMaxResults;
  gCollList = kCollList;
}
}  // namespace

bool gHideLost = kHideLost;
bool gHideOrdered = kHideOrdered;
std::int32_t gMaxResults = kMaxResults;
std::string gCollList = kCollList;

TSearchSettingsOwner::TSearchSettingsOwner() { ResetSearchSettings(); }
TSearchSettingsOwner::~TSearchSettingsOwner() { ResetSearchSettings(); }
