// Any bytes as a profile file: no crash, and a profile taken as good holds
// only values the module can take and reads back the same once written out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "commission/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    const auto profile =
        commission::ParseProfile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), why);
    if (!profile)
        return 0;
    const auto again = commission::ParseProfile(commission::ProfileText(*profile), why);
    if (!again || again->values != profile->values || again->model != profile->model)
        std::abort();
    return 0;
}
