#pragma once

#include <QString>

// One property of an item group of a bean.
struct TItemProperty {
    QString Name;
    QString DataType;
    QString Value;
    QString Text;

    // Value when it is not empty, else Text.
    QString GetValue() const { return Value.isEmpty() ? Text : Value; }
};
