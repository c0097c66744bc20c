#include "kxProcess.h"

#include "kxStrings.h"

TFoundationObjects::TLocaleFormat::TLocaleFormat() { LoadLocaleFormat(); }

TFoundationObjects::TFoundationObjects() = default;
TFoundationObjects::~TFoundationObjects() = default;
