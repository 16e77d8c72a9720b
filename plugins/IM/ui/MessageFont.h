#pragma once

#include <QFont>

class TPrefController;

// The base font with the family and size of the user's default message
// font (font_name, font_size) where those are set.
QFont MessageFont(const TPrefController& prefs, QFont base);
