// The driver's process-wide object pointers.
#include "app/globals.h"

CommandLine* gCommandLine = nullptr;
BiosIdentity* gBiosIdentity = nullptr;
SmiVariableService* gSmiVariableService = nullptr;
