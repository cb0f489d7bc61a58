// Console headers and the standard library only: allowed.
#pragma once
#include <string>
