#include "../app/screens.h"
