// Must not build: the command line has no widgets.
#include <QWidget>
