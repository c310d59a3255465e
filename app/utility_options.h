// UtilityOptions: the option switches of one run of the utility.
#ifndef TOVRIN_APP_UTILITY_OPTIONS_H
#define TOVRIN_APP_UTILITY_OPTIONS_H

// The first seven map one to one onto the flag bits of the flash request
// (app/flash_request.h); the others steer the run only.
struct UtilityOptions {
    bool qtAging = false;    // "/C"
    bool noCheck = false;    // "/X", also "/ALL"
    bool updateMe = false;   // "/ME"
    bool allFlags = false;   // "/ALL"
    bool updateGbe = false;  // "/GBE"
    bool burnHole = false;   // "/HOLE"
    bool qelOption = false;  // "/QEL"
    bool silent = false;     // "/S"
    bool romGiven = false;   // an argument begins with "/ROM:"
    bool reboot = true;      // cleared by "/NR"
    bool cancel = false;     // "/CANCEL": take back a stored request instead of staging
};

#endif
