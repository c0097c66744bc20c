/*
 * The constructor and destructor are defaulted; the member order in the header alone fixes the
 * order of creation and teardown.
 */
#include "qxProcess.h"

TProductObjects::TProductObjects() = default;
TProductObjects::~TProductObjects() = default;
