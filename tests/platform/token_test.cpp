/*
 * Tests impersonation tokens: a thread takes on a user's identity, opens the token it runs under
 * and reverts. Identity belongs to the thread, while the handles have to be closed by whoever
 * created or opened them. Failures are injected through token_control, and the fixture clears them
 * and reverts after each test, so that one test's identity does not reach the next.
 */
#include "platform/token.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/last_error.h"

namespace {

class PlatformToken : public ::testing::Test {
protected:
    void TearDown() override {
        // Reset goes first: an injected failure still pending from a test that stopped early could
        // otherwise hit the revert below.
        platform::token_control::Reset();
        platform::RevertToSelf();
        platform::CloseHandle(m_user);
    }
    // The fixture is built anew for each test, so each has a token of its own.
    platform::HANDLE m_user = platform::token_control::CreateUserToken("alice");
};

TEST_F(PlatformToken, ProcessIdentityHasNoThreadToken) {
    platform::HANDLE token = nullptr;
    EXPECT_FALSE(platform::OpenThreadToken(platform::GetCurrentThread(), 14, true, &token));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_NO_TOKEN);
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "");
}

TEST_F(PlatformToken, ImpersonationIsPerThreadAndOpensTheSameToken) {
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(m_user));
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");
    // The new thread starts without the impersonation of its creator. Joining at once keeps the
    // check inside this step.
    std::thread([] { EXPECT_EQ(platform::token_control::CurrentIdentity(), ""); }).join();

    platform::HANDLE token = nullptr;
    ASSERT_TRUE(platform::OpenThreadToken(platform::GetCurrentThread(), 14, true, &token));
    ASSERT_TRUE(platform::RevertToSelf());
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "");
    // The opened handle outlives the revert and still stands for the same user.
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(token));
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");
    EXPECT_TRUE(platform::CloseHandle(token));
    // The first close used the handle up, so the second must fail and set the error.
    EXPECT_FALSE(platform::CloseHandle(token));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
}

TEST_F(PlatformToken, InjectedFailuresCarryTheirErrors) {
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(m_user));
    platform::token_control::DenyOpenAsSelf(true);
    platform::HANDLE token = nullptr;
    EXPECT_FALSE(platform::OpenThreadToken(platform::GetCurrentThread(), 14, true, &token));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    // The denial applies to opening as self only; with that argument false the same call succeeds.
    ASSERT_TRUE(platform::OpenThreadToken(platform::GetCurrentThread(), 14, false, &token));
    platform::CloseHandle(token);

    // The count of 1 is used up by the first revert, which leaves the thread impersonating; the
    // second one works.
    platform::token_control::FailNextReverts(1, platform::ERROR_BAD_IMPERSONATION_LEVEL);
    EXPECT_FALSE(platform::RevertToSelf());
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_BAD_IMPERSONATION_LEVEL);
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");
    EXPECT_TRUE(platform::RevertToSelf());

    // A failed impersonation must leave the thread's identity as it was after the revert.
    platform::token_control::FailNextImpersonations(1, platform::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(platform::ImpersonateLoggedOnUser(m_user));
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "");
}

}  // namespace
