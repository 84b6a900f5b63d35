/*
 * These tests check how a thread's impersonation token is opened and held, and how a scope drops
 * the impersonated user and takes it back. A test impersonates the fixture's user, arms a failure
 * through the platform controls where one is wanted, then runs GetThreadToken, a RevertToSelfScope
 * or an execution_context_t. The outcome is read from the current identity, the open handle count
 * and the recorded reports. Armed failures are counted, so each has to be set right before the
 * call it is meant for.
 */
#include "zul/security_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/report_recorder.h"
#include "platform/last_error.h"
#include "platform/token.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"

namespace {

// Reports are looked up by this text, so it has to follow the wording of the check that fails when
// the user cannot be impersonated again.
constexpr char kReimpersonateText[] =
    "!static_cast<const void *>(\"ZUL_SUCCEEDED(ImpersonateExecutionContext(m_context))\")";

class SecurityContext : public ::testing::Test {
protected:
    // The token controls are reset first, so that a failure left armed by a test does not hit the
    // clean-up. The revert is needed because some tests end while the thread still runs as the
    // user.
    void TearDown() override {
        platform::token_control::Reset();
        platform::RevertToSelf();
        platform::CloseHandle(m_user);
    }
    // True only if opening the thread token fails with exactly this error. A token that does open
    // is closed again, so the probe does not disturb the handle counts.
    bool OpenFails(platform::DWORD error) {
        platform::HANDLE token = nullptr;
        if (platform::OpenThreadToken(platform::GetCurrentThread(), 14, true, &token)) {
            platform::CloseHandle(token);
            return false;
        }
        return platform::GetLastError() == error;
    }
    host::ReportRecorder m_reports;
    platform::HANDLE m_user = platform::token_control::CreateUserToken("alice");
};

TEST_F(SecurityContext, ThreadTokenResults) {
    zul::system::execution_context_t context;
    EXPECT_EQ(zul::system::GetThreadToken(context), zul::eNotFound);
    EXPECT_TRUE(context.empty());

    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(m_user));
    // Counted after impersonating, so the only difference seen later is the one token the context
    // holds.
    const std::size_t handles = platform::handle_control::OpenHandles();
    EXPECT_EQ(zul::system::GetThreadToken(context), zul::sOk);
    EXPECT_FALSE(context.empty());
    // A second open replaces the first token, closing it.
    EXPECT_EQ(zul::system::GetThreadToken(context), zul::sOk);
    EXPECT_EQ(platform::handle_control::OpenHandles(), handles + 1);

    // With opening as self denied the call still has to succeed, so it cannot depend on that way
    // alone.
    platform::token_control::DenyOpenAsSelf(true);
    EXPECT_EQ(zul::system::GetThreadToken(context), zul::sOk);
    // One failed open with error 6 comes back as the converted result. Releasing the context then
    // has to bring the handle count back to its starting value.
    platform::token_control::FailNextOpens(1, 6);
    EXPECT_EQ(zul::system::GetThreadToken(context), zul::Win32ErrorToResult(6));
    context.Release();
    EXPECT_EQ(platform::handle_control::OpenHandles(), handles);
}

TEST_F(SecurityContext, ScopeLeavesAProcessThreadAlone) {
    {
        zul::system::RevertToSelfScope scope;
        // Without a thread token there is nothing to revert, so the end of the scope must neither
        // impersonate anyone nor report.
        EXPECT_FALSE(scope.Reverted());
        EXPECT_EQ(platform::token_control::CurrentIdentity(), "");
    }
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "");
    EXPECT_EQ(m_reports.Count(), 0u);
}

TEST_F(SecurityContext, ScopeRunsAsTheProcessAndImpersonatesAgain) {
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(m_user));
    const std::size_t handles = platform::handle_control::OpenHandles();
    {
        zul::system::RevertToSelfScope scope;
        EXPECT_TRUE(scope.Reverted());
        EXPECT_TRUE(OpenFails(platform::ERROR_NO_TOKEN));
        EXPECT_EQ(platform::token_control::CurrentIdentity(), "");
    }
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");
    // Equal counts show that the scope closed the token it kept for the way back.
    EXPECT_EQ(platform::handle_control::OpenHandles(), handles);
}

TEST_F(SecurityContext, ScopeRestoresWhileAnExceptionLeaves) {
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(m_user));
    // The scope's destructor runs during unwinding, before the macro catches the exception, so the
    // identity is already restored when it is checked.
    EXPECT_THROW(
        {
            zul::system::RevertToSelfScope scope;
            throw std::runtime_error("work failed");
        },
        std::runtime_error);
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");
}

TEST_F(SecurityContext, FailedRevertLeavesNothingToRestore) {
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(m_user));
    platform::token_control::FailNextReverts(1, platform::ERROR_ACCESS_DENIED);
    {
        zul::system::RevertToSelfScope scope;
        EXPECT_FALSE(scope.Reverted());
        EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");
    }
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "alice");
}

TEST_F(SecurityContext, FailedReturnToTheUserReachesTheCaller) {
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(m_user));
    // Told through Restore.
    {
        zul::system::RevertToSelfScope scope;
        platform::token_control::FailNextImpersonations(1, platform::ERROR_ACCESS_DENIED);
        EXPECT_EQ(scope.Restore(), zul::eAccessDenied);
        EXPECT_FALSE(scope.Reverted());
    }
    // The armed failure was used up by Restore, so a second try by the destructor would have
    // succeeded and shown "alice". The empty identity proves that there was none.
    EXPECT_EQ(platform::token_control::CurrentIdentity(), "");

    // Thrown when the scope simply ends, and reported once.
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(m_user));
    bool thrown = false;
    try {
        zul::system::RevertToSelfScope scope;
        platform::token_control::FailNextImpersonations(1, platform::ERROR_ACCESS_DENIED);
    } catch (const zul::ResultCodeException& e) {
        thrown = true;
        EXPECT_EQ(e.GetResult(), zul::eAccessDenied);
    }
    EXPECT_TRUE(thrown);
    // The recorder lives for the whole test, so this count also shows that the failure returned by
    // Restore earlier was not reported under this text.
    EXPECT_EQ(m_reports.CountOf(kReimpersonateText), 1u);

    // While another exception leaves the scope, that one goes on.
    ASSERT_TRUE(platform::ImpersonateLoggedOnUser(m_user));
    // A second exception thrown during unwinding would end the process, so here the scope has to
    // swallow its own failure. The report count stays at one as well.
    EXPECT_THROW(
        {
            zul::system::RevertToSelfScope scope;
            platform::token_control::FailNextImpersonations(1, platform::ERROR_ACCESS_DENIED);
            throw std::runtime_error("work failed");
        },
        std::runtime_error);
    EXPECT_EQ(m_reports.CountOf(kReimpersonateText), 1u);
}

TEST_F(SecurityContext, ReleasingUnloadsTheProfileAndReportsAFailedClose) {
    const std::uint32_t unloaded = platform::token_control::UnloadedProfiles();
    {
        zul::system::execution_context_t context;
        context.Reset(platform::token_control::CreateUserToken("bob"), platform::token_control::CreateProfileHandle());
    }
    EXPECT_EQ(platform::token_control::UnloadedProfiles(), unloaded + 1);

    // A new token for a holder that keeps a profile: the old profile is unloaded with its own
    // token before that token is closed, and is not handed on to the new one.
    {
        zul::system::execution_context_t context;
        context.Reset(platform::token_control::CreateUserToken("bob"), platform::token_control::CreateProfileHandle());
        context.Reset(platform::token_control::CreateUserToken("carol"));
        EXPECT_EQ(platform::token_control::UnloadedProfiles(), unloaded + 2);
        EXPECT_EQ(context.profile(), nullptr);
        EXPECT_FALSE(context.empty());
    }
    // The holder with carol's token has no profile, so its end adds nothing: one unload from the
    // first block and one from the Reset make two.
    EXPECT_EQ(platform::token_control::UnloadedProfiles(), unloaded + 2);
    EXPECT_EQ(m_reports.Count(), 0u);

    zul::system::execution_context_t context;
    platform::HANDLE token = platform::token_control::CreateUserToken("bob");
    context.Reset(token);
    // The context gives up its token even when the close fails. The handle itself stays open,
    // which is why the test closes it through its own copy at the end.
    platform::handle_control::FailNextCloses(1);
    context.Release();
    EXPECT_TRUE(context.empty());
    EXPECT_EQ(m_reports.CountOf("!static_cast<const void *>(\"zul::sOk == Traits::Close(m_handle)\")"), 1u);
    EXPECT_TRUE(platform::CloseHandle(token));
}

}  // namespace
