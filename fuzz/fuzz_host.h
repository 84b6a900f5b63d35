#pragma once
// The host stand-in the product-string targets need: a Tessel root bound as g_root (its heap
// holds every cStringObj) and a recorder that lets reported checks continue.
#include <cstddef>

#include "host/report_recorder.h"
#include "host/tessel/tessel_root.h"

struct FuzzHost {
    host::ReportRecorder reports;
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};

    static FuzzHost& Get() {
        static FuzzHost* host = new FuzzHost;  // never destroyed: live until the process ends
        return *host;
    }
};

// Checks that one input leaves the root's heap as it found it.
class BalancedBlocks {
public:
    BalancedBlocks() : m_host(FuzzHost::Get()), m_before(m_host.root.LiveBlocks()) { m_host.reports.Clear(); }
    std::size_t Leaked() const { return m_host.root.LiveBlocks() - m_before; }
    bool Balanced() const { return m_host.root.LiveBlocks() == m_before; }

private:
    FuzzHost& m_host;
    std::size_t m_before;
};
