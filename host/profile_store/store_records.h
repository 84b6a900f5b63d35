#pragma once
// The record types and descriptors a profile store can hold, registered with a Tessel root:
// every host that loads a store file (compat-host, the e2e tests over the sample store) calls
// this once, so what one of them saves another reads.
#include "host/tessel/tessel_root.h"

namespace host::profile_store {

void RegisterStoreRecords(TesselRoot& root);

}  // namespace host::profile_store
