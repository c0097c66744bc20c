/*
 * Sets the heap trim threshold once for the process.
 */
#include "QXwwwSVCprocessMemory.h"

#include <malloc.h>

void KeepPageMemory() { mallopt(M_TRIM_THRESHOLD, 1 << 20); }
