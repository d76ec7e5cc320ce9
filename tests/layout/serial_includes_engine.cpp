// Must not build: the serial layer sits below the request engine.
#include "engine/engine.h"
