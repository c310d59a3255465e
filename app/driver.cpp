// Placeholder driver until the utility flow lands.
#include "app/driver.h"

#include <stdio.h>

int UtilityMain(int, char*[]) {
    printf("Tovrin: the utility flow is not built yet\n");
    return 1;
}
