#include "base/HostCode.h"

// Defined at the bottom so that every layer that reports to an app host links without the shell.
HostCallback hostCallback = nullptr;
