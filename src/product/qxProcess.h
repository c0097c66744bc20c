// The owner of the service's process-wide objects: the foundation's first,
// then the product's, in their fixed order; destroyed in reverse. main() of
// the service and the product tests' main create exactly one.
#pragma once

#include "kxProcess.h"
#include "qxComms.h"
#include "qxSvrInfo.h"

class TProductObjects {
 public:
  TProductObjects();
  ~TProductObjects();
  TProductObjects(const TProductObjects&) = delete;
  TProductObjects& operator=(const TProductObjects&) = delete;

 private:
  // Members are constructed in this order and destroyed in reverse.
  TFoundationObjects zFoundation;
  TSvrInfoOwner zSvrInfo;
  TQXcommsOwner zComms;
};
