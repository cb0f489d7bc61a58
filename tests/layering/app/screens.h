// Stands for any header of the application.
#pragma once
