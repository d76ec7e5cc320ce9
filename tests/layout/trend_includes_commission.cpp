// Must not build: the trend window does not know the commissioning window.
#include "app/commission/commissiondialog.h"
