#include "kxProcess.h"

TFoundationObjects::TFoundationObjects() = default;
TFoundationObjects::~TFoundationObjects() = default;
