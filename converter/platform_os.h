// What the platform module's per-system files give its shared part
// (platform_files.cpp): the system's error numbers in the report's terms.
#pragma once

#include "platform.h"

// The reason an error number stands for; name, when there is one, is the
// file the failed operation named (on POSIX a missing file and a missing
// directory share one number, and the name tells them apart).
IoError platformFailure(int number, const char* name);
