/*
 * Defines the constructors of the two small member types, which load the umask and locale format.
 */
#include "kxProcess.h"

#include "kxFiles.h"
#include "kxStrings.h"

TFoundationObjects::TUmask::TUmask() { LoadProcessUmask(); }
TFoundationObjects::TLocaleFormat::TLocaleFormat() { LoadLocaleFormat(); }

TFoundationObjects::TFoundationObjects() = default;
TFoundationObjects::~TFoundationObjects() = default;
