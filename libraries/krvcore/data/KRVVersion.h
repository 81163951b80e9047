// The version of the KRVCore library, written into the first line of its peak and cell files.
#pragma once

namespace KRV {
constexpr const char kLibraryVersion[] = "1.3.1";
}
