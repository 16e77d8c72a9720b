#pragma once

#include <QString>

// The look of the client's windows: a Qt style sheet applied to the whole
// application. A name picks a user skin (a style sheet file of that name in
// the program's folder) or else a skin built into the program; an empty name
// or "NONE" shows the platform's own style.
class ZarnSkin {
public:
    static constexpr char kDefaultName[] = "Office2007Blue";

    // Applies the skin; false (and the skin as it was) when it cannot be loaded.
    static bool Apply(const QString& name);
    // The style sheet of a skin: the user file in `programFolder`, else the
    // built-in one. Names are reduced to a file name, so a configured name
    // never reaches outside the program's folder. Empty when there is none.
    static QString Load(const QString& name, const QString& programFolder);
    // The name reduced to a file name; empty when nothing usable is left.
    static QString BaseName(const QString& name);
    static bool IsNone(const QString& name);
};
