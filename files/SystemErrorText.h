#pragma once
// The reason of a failed system call in the user's language. The common
// reasons a technician meets (a full disk, a missing file, a refused
// connection...) get their own words; a rare one keeps the system's text.
#include <QString>

namespace SystemErrorText {
// The reason for the error number errnum, in Portuguese: "disco cheio".
QString reason(int errnum);
} // namespace SystemErrorText
