// Marks a text that a window shows translated, in a library without Qt: the
// text is left as it is here (the command line, files and the gateway use it
// so), and the translation tools file it under context for the window that
// looks it up with QCoreApplication::translate(context, text).
#pragma once

#define TRM_TRANSLATE_NOOP(context, text) text
