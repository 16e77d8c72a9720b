#include "TSignalListener.h"

#include <gtest/gtest.h>

// In a process of its own: no listener exists before this one.
TEST(SignalListener, FirstListenerOfTheProcessHasIdZero)
{
    TSignalListener first(nullptr);
    EXPECT_EQ(first.Id(), 0);
}
