#include "console/leaky.h"
