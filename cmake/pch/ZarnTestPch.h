// GoogleTest on top of the target's Qt headers, for the test programs.
#pragma once

#include <gtest/gtest.h>
