#pragma once

#include "TZarnException.h"

// A parse error of TXmlReader; its text is one of xmlmsg's.
class EXmlReader : public TZarnException {
public:
    using TZarnException::TZarnException;
};
