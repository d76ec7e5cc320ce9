// Must not build: the commissioning window does not know the trend window.
#include "app/trend/trendwindow.h"
