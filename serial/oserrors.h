// The one place where operating-system errors become the serial library's
// results, for terminals and for connections to serial servers alike.
#pragma once

namespace pcomm {

int FromErrno(int err);

}  // namespace pcomm
