#pragma once

#include "SessionMediaEnd.h"
#include "TMessagingMedia.h"

// The program's media part as far as a logout or a quit reaches it: the
// session's media windows end on the context the test gives it.
class SessionEndingMedia : public TMessagingMedia
{
public:
    void EndSessionMedia() override
    {
        ++ended;
        if (context)
            EndSessionMediaWindows(*context);
    }
    TMediaContext* context = nullptr;
    int ended = 0;
};
