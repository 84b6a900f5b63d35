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

// Takes the unit a hand-over released for the calling thread. It was released under the section
// that the caller holds now, so it is there and the wait returns at once.
void TakeHandedUnit(platform::HANDLE semaphore) { platform::WaitForSingleObjectEx(semaphore, 0, false); }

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
    if (wait == platform::WAIT_ABANDONED) return zul::eWaitAbandoned;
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
        if (zul::Failed(rc)) {
            WithdrawReader();
            throw zul::ResultCodeException(rc, zul::string16_t());
        }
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
        if (zul::Failed(rc)) {
            WithdrawWriter();
            return rc;
        }
        SectionLock lock(m_section);
        m_WriterThreadId = platform::GetCurrentThreadId();
    }
    return zul::sOk;
}

zul::result_t SemaphoreRwLock::Unlock() {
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
    if (m_nActive == 0) HandOver();
    return zul::sOk;
}

// The semaphores are released before the section is left, so that whoever next holds the
// section sees every handed-over unit already in its semaphore (see WithdrawReader). A failed
// release is ignored.
void SemaphoreRwLock::HandOver() {
    if (m_waitingWriters != 0) {
        m_nActive = -1;
        --m_waitingWriters;
        platform::ReleaseSemaphore(m_writers, 1, nullptr);
    } else if (m_waitingReaders != 0) {
        AdmitWaitingReaders();
    }
}

void SemaphoreRwLock::AdmitWaitingReaders() {
    const auto count = static_cast<std::int32_t>(m_waitingReaders);
    m_nActive += count;
    m_waitingReaders = 0;
    platform::ReleaseSemaphore(m_readers, count, nullptr);
}

// A failed waiter must undo its count, but a hand-over may have reached it just before its wait
// failed. The units of a semaphore belong to no thread in particular, so:
// - while others of its kind are still counted as waiting, it removes one count; a unit already
//   released then serves one of those others, who are still on their way into the wait;
// - when none is counted, every waiter of its kind was handed a hold, itself included; its unit
//   is in the semaphore already (released under the section), so it takes that unit without
//   waiting and releases the hold as Unlock does, which passes it on.
// Either way each hold handed out has exactly one owner. Should even the taking fail, the
// semaphore itself is broken and no wait on it succeeds, so the unit left there admits nobody.
void SemaphoreRwLock::WithdrawReader() {
    SectionLock lock(m_section);
    if (m_waitingReaders != 0) {
        --m_waitingReaders;
        return;
    }
    TakeHandedUnit(m_readers);
    --m_nActive;
    if (m_nActive == 0) HandOver();
}

void SemaphoreRwLock::WithdrawWriter() {
    SectionLock lock(m_section);
    if (m_waitingWriters != 0) {
        --m_waitingWriters;
        if (m_WriterThreadId == platform::GetCurrentThreadId()) m_WriterThreadId = kNoThread;
        // Readers that queued only because this writer waited come in beside the holders.
        if (m_waitingWriters == 0 && m_nActive > 0 && m_waitingReaders != 0) AdmitWaitingReaders();
        return;
    }
    TakeHandedUnit(m_writers);
    m_WriterThreadId = kNoThread;
    m_nActive = 0;
    HandOver();
}

SemaphoreRwLock::State SemaphoreRwLock::Snapshot() {
    SectionLock lock(m_section);
    return State{m_nActive, m_waitingReaders, m_waitingWriters, m_WriterThreadId};
}

}  // namespace tessel_helpers::tessel_msg_subscriber
