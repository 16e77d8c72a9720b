#pragma once

#include <gtest/gtest.h>
#include <memory>

// One T for a whole test program, made on first use. It is destroyed when the
// tests end, before the application object goes, because the windows it holds
// need that object to be destroyed.
template <class T>
class SharedFixture {
public:
    static T& Get()
    {
        (void)cleanup_;  // makes sure the clean-up is registered
        if (!held())
            held() = std::make_unique<T>();
        return *held();
    }

private:
    static std::unique_ptr<T>& held()
    {
        static std::unique_ptr<T> instance;
        return instance;
    }
    struct Cleanup : ::testing::Environment {
        void TearDown() override { held().reset(); }
    };
    static inline ::testing::Environment* const cleanup_ = ::testing::AddGlobalTestEnvironment(new Cleanup);
};
