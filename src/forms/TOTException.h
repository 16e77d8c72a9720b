#pragma once

#include "TZarnException.h"

// The template engine's error: "[Zarn Template Parsing Error]" and the text.
class TOTException : public TZarnException {
public:
    explicit TOTException(const QString& text);
};
