/*
 * Gives the base class an empty callback and keeps the text callback itself.
 */
#include "TStringListener.h"

TStringListener::TStringListener(TStringCallback callback)
    : TSignalListener(TSignalCallback()), m_stringCallback(std::move(callback))
{
}
