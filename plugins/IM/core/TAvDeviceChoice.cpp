/*
 * Saves and loads a chosen device as two preferences, index and id, with one key rule shared by
 * both directions.
 */
#include "TAvDeviceChoice.h"

#include "TPrefController.h"

namespace {
QString IdKey(const QString& key)
{
    return key + QStringLiteral("Id");
}
} // namespace

TAvDeviceChoice ReadAvDeviceChoice(const TPrefController& prefs, const QString& key)
{
    TAvDeviceChoice choice;
    choice.Index = prefs.GetInt(key);
    choice.Id = prefs.GetString(IdKey(key)).toUtf8();
    return choice;
}

void WriteAvDeviceChoice(TPrefController& prefs, const QString& key, const TAvDeviceChoice& choice)
{
    prefs.BeginUpdate();
    prefs.SetInt(key, choice.Index);
    // With a negative index the id is stored empty, so no earlier device's id outlives the choice.
    prefs.SetString(IdKey(key), choice.Index < 0 ? QString() : QString::fromUtf8(choice.Id));
    prefs.EndUpdate();
}
