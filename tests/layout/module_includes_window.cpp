// Must not build: module knowledge sits below the window.
#include "app/main/buttons.h"
