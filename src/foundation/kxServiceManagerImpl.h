// Shared by the service control routines and their backends only.
#pragma once

#include <string_view>

// Writes one line "Service control : <aMsg>" to gLogger; never throws.
void SvcLog(std::string_view aMsg);
