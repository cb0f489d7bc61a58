// A console header that reaches into the application.
#pragma once
#include "app/screens.h"
