// Shared by the service control routines and their backends only.
#pragma once

#include <string>
#include <string_view>

#include "kxServiceManager.h"

// Writes one line "Service control : <aMsg>" to gLogger; never throws.
void SvcLog(std::string_view aMsg);
// Logs aWhy and hands it to the caller as a failure of aKind; false, for
// `return SvcFail(...)`.
bool SvcFail(TSvcFailure& aFailure, TSvcFailure::TKind aKind, std::string aWhy);
