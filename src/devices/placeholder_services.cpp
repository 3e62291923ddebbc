// TEMPORARY until the services land.
#include "devices/services.h"
void DoService() {}
