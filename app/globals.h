// The process-wide objects the driver owns, besides gHardwareIo (hw/) and
// gConsoleLog (text/). Each is null until the driver creates it.
#ifndef TOVRIN_APP_GLOBALS_H
#define TOVRIN_APP_GLOBALS_H

class BiosIdentity;
class CommandLine;
class SmiVariableService;

extern CommandLine* gCommandLine;
extern BiosIdentity* gBiosIdentity;
extern SmiVariableService* gSmiVariableService;

#endif
