#pragma once

#include "Workbook.h"

// Structural changes need the workbook's protection off; it comes back as
// it was on every path, an exception included.
class TemplateProtectionLift {
public:
    explicit TemplateProtectionLift(workbook::Workbook& book) : book_(book), was_(book.isProtected())
    {
        book_.setProtected(false);
    }
    ~TemplateProtectionLift() { book_.setProtected(was_); }
    TemplateProtectionLift(const TemplateProtectionLift&) = delete;
    TemplateProtectionLift& operator=(const TemplateProtectionLift&) = delete;

private:
    workbook::Workbook& book_;
    bool was_;
};
