// The DOS program's entry point; the host calls UtilityMain from tovrin-vm.
#include "app/driver.h"

int main(int argc, char* argv[]) { return UtilityMain(argc, argv); }
