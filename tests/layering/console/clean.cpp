#include "console/clean.h"
