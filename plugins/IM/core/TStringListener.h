#pragma once

#include "TSignalListener.h"

// A listener of raw traffic: called with (event, integer, text).
using TStringCallback = std::function<void(const QString& event, int value, const QString& text)>;

class TStringListener : public TSignalListener
{
public:
    explicit TStringListener(TStringCallback callback);

    const TStringCallback& StringCallback() const { return m_stringCallback; }

private:
    TStringCallback m_stringCallback;
};
