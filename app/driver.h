// The utility's driver: the whole run, from the command line to the restart.
#ifndef TOVRIN_APP_DRIVER_H
#define TOVRIN_APP_DRIVER_H

// The program's entry point: app/main.cpp's main() on DOS, called by
// tovrin-vm on the host with argv[0] = the program's full DOS path. Returns
// the exit code (0 or 1); a run that ends in the warm boot does not return.
int UtilityMain(int argc, char* argv[]);

#endif
