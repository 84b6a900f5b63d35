#include "bridge/messages/semaphore_rw_lock.h"

#include "platform/last_error.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"

namespace tessel_helpers::tessel_msg_subscriber {
namespace {

constexpr char kLockTraits[] = "component\\zul\\include\\component/zul/system/sync/lock_traits";
constexpr std::int32_t kCreateLine = 212;
constexpr std::uint32_t kNoThread = 0xFFFFFFFFu;
constexpr std::int32_t kMaximumCount = 0x7FFFFFFF;

// Each check of the two lock operations is a place of its own, reported once for every lock.
ZUL_SHARED_GATE(SharedValidGate)
ZUL_SHARED_GATE(SharedSelfDeadlockGate)
ZUL_SHARED_GATE(SharedWaitOutcomeGate)
ZUL_SHARED_GATE(ExclusiveValidGate)
ZUL_SHARED_GATE(ExclusiveSelfDeadlockGate)
ZUL_SHARED_GATE(ExclusiveWaitOutcomeGate)

constexpr char kSelfDeadlockText[] = "m_nActive != -1 || m_WriterThreadId != ::GetCurrentThreadId()";

void CloseSemaphore(platform::HANDLE& handle) {
    if (!handle) return;
    const bool closed = platform::CloseHandle(handle);
    ZUL_ASSERT_TEXT(closed, "zul::sOk == Traits::Close(m_handle)");
    handle = nullptr;
}

class SectionLock {
public:
    explicit SectionLock(platform::CRITICAL_SECTION& section) : m_section(section) {
        platform::EnterCriticalSection(&m_section);
    }
    ~SectionLock() { platform::LeaveCriticalSection(&m_section); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    platform::CRITICAL_SECTION& m_section;
};

}  // namespace

SemaphoreRwLock::SemaphoreRwLock() {
    platform::InitializeCriticalSection(&m_section);
    ZUL_ASSERT_TEXT(!IsValid(), "!IsValid()");
    m_readers = platform::CreateSemaphoreW(nullptr, 0, kMaximumCount, nullptr);
    zul::result_t rc = m_readers ? zul::sOk : zul::LastErrorToResult();
    if (m_readers) {
        m_writers = platform::CreateSemaphoreW(nullptr, 0, kMaximumCount, nullptr);
        if (!m_writers) {
            rc = zul::LastErrorToResult();
            CloseSemaphore(m_readers);
        }
    }
    if (!m_readers || !m_writers) {
        platform::DeleteCriticalSection(&m_section);
        ZUL_CHECK_RESULT_AT(kLockTraits, kCreateLine, zul::Failed(rc) ? rc : zul::eUnexpected);
    }
}

SemaphoreRwLock::~SemaphoreRwLock() {
    CloseSemaphore(m_readers);
    CloseSemaphore(m_writers);
    platform::DeleteCriticalSection(&m_section);
}

bool SemaphoreRwLock::SelfDeadlock() const {
    return m_nActive == -1 && m_WriterThreadId == platform::GetCurrentThreadId();
}

zul::result_t SemaphoreRwLock::Wait(platform::HANDLE semaphore, zul::detail::ReportGate& outcomeGate) {
    const platform::DWORD wait = platform::WaitForSingleObjectEx(semaphore, platform::INFINITE, false);
    if (wait == platform::WAIT_OBJECT_0) return zul::sOk;
    if (wait == platform::WAIT_ABANDONED) return 0x80010106u;
    ZUL_ASSERT_SHARED(outcomeGate, wait == platform::WAIT_FAILED, "wait == ((DWORD)0xFFFFFFFF)");
    const zul::result_t rc = zul::LastErrorToResult();
    return zul::Failed(rc) ? rc : zul::eUnexpected;
}

zul::result_t SemaphoreRwLock::LockShared() {
    ZUL_ASSERT_SHARED(SharedValidGate(), IsValid(), "IsValid()");
    if (!IsValid()) throw zul::ResultCodeException(zul::eNotInitialized, zul::string16_t());
    bool mustWait = false;
    {
        SectionLock lock(m_section);
        if (SelfDeadlock()) {
            ZUL_ASSERT_SHARED(SharedSelfDeadlockGate(), false, kSelfDeadlockText);
            // Waiting would never end: the thread itself holds the lock for writing.
            throw zul::ResultCodeException(zul::eInvalidState, zul::string16_t());
        }
        if (m_nActive < 0 || m_waitingWriters != 0) {
            ++m_waitingReaders;
            mustWait = true;
        } else {
            ++m_nActive;
        }
    }
    if (mustWait) {
        const zul::result_t rc = Wait(m_readers, SharedWaitOutcomeGate());
        if (zul::Failed(rc)) throw zul::ResultCodeException(rc, zul::string16_t());
    }
    return zul::sOk;
}

zul::result_t SemaphoreRwLock::LockExclusive() {
    ZUL_ASSERT_SHARED(ExclusiveValidGate(), IsValid(), "IsValid()");
    if (!IsValid()) return zul::eNotInitialized;
    bool mustWait = false;
    {
        SectionLock lock(m_section);
        if (SelfDeadlock()) {
            ZUL_ASSERT_SHARED(ExclusiveSelfDeadlockGate(), false, kSelfDeadlockText);
            return zul::eInvalidState;
        }
        if (m_nActive == 0) {
            m_nActive = -1;
            m_WriterThreadId = platform::GetCurrentThreadId();
        } else {
            ++m_waitingWriters;
            if (m_nActive > 0 && m_waitingWriters == 1) m_WriterThreadId = platform::GetCurrentThreadId();
            mustWait = true;
        }
    }
    if (mustWait) {
        const zul::result_t rc = Wait(m_writers, ExclusiveWaitOutcomeGate());
        if (zul::Failed(rc)) return rc;
        SectionLock lock(m_section);
        m_WriterThreadId = platform::GetCurrentThreadId();
    }
    return zul::sOk;
}

zul::result_t SemaphoreRwLock::Unlock() {
    platform::HANDLE release = nullptr;
    std::int32_t count = 0;
    {
        SectionLock lock(m_section);
        if (!IsValid() || m_nActive == 0) {
            ZUL_ASSERT_TEXT(false, "IsValid() && (m_nActive != 0)");
            // Nothing is held: counting down would hand out holds nobody released.
            return zul::eInvalidState;
        }
        if (m_nActive < 0) {
            m_WriterThreadId = kNoThread;
            m_nActive = 0;
        } else {
            --m_nActive;
        }
        if (m_nActive == 0) {
            if (m_waitingWriters != 0) {
                m_nActive = -1;
                --m_waitingWriters;
                release = m_writers;
                count = 1;
            } else if (m_waitingReaders != 0) {
                m_nActive = static_cast<std::int32_t>(m_waitingReaders);
                count = m_nActive;
                m_waitingReaders = 0;
                release = m_readers;
            }
        }
    }
    if (release) platform::ReleaseSemaphore(release, count, nullptr);
    return zul::sOk;
}

SemaphoreRwLock::State SemaphoreRwLock::Snapshot() {
    SectionLock lock(m_section);
    return State{m_nActive, m_waitingReaders, m_waitingWriters, m_WriterThreadId};
}

}  // namespace tessel_helpers::tessel_msg_subscriber
