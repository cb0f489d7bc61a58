// Hides the path of an application header behind a macro.
#define SCREENS "app/screens.h"
#include SCREENS
