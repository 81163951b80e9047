// Export markers for the public classes of the shared libraries TyxCore1 and KRVCore1.
#pragma once

// Both libraries compile the same objects in, so one marker serves both; it keeps
// the exported interface explicit should the default visibility ever be hidden.
#define TYX_EXPORT __attribute__((visibility("default")))
#define KRV_EXPORT __attribute__((visibility("default")))
