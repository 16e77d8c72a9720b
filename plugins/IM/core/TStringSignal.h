#pragma once

#include "TSignal.h"
#include "TStringListener.h"

// The signal of raw traffic: every listener is called as (event, integer, text).
class TStringSignal : public TSignal
{
public:
    QString KindName() const override { return QStringLiteral("TStringSignal"); }
    TSignalListener* RegisterListener(TStringCallback callback);
    // Raw-traffic listeners take no (event, tag) callback: nothing is registered.
    TSignalListener* RegisterListener(const QString& key, TSignalCallback callback) override;
    void Invoke(const QString& event, int value, const QString& text);
    // Raw traffic carries no tag: an event dispatched with one calls nobody.
    void Invoke(const QString& event, TXMLTag* tag) override;
};
