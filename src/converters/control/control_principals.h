#pragma once
// Principals of the application and web control rules. The product keeps a principal as a SID
// text or as an account name, in two lists; the compatible side keeps one list of {SID bytes,
// login}. Reading gives the SIDs first, then the accounts, each account with the bytes of the
// null SID "S-1-0-0"; writing stores a principal with a login as an account and any other by its
// SID text.
#include <cstdint>

#include "bridge/sid_conversion.h"
#include "bridge/tessel/records.h"
#include "converters/common/converter_toolkit.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::control_principals {

// The bytes of the null SID as the system makes them; the system's error as a result otherwise.
zul::result_t MakeNullSid(zul::blob_t& out);

// What a principal without login and without SID bytes does on writing.
enum class EmptySid {
    // The SID conversion refuses the empty bytes and the call fails.
    Refuse,
    // The principal is reported once ("false") and left out.
    Skip,
};

// Appends the principals of the two product lists. A SID text that is no SID throws
// zul::CheckResultFailedException; so does a null SID that cannot be made (after one report
// through gate, with file and line).
template <class P>
void AppendCompatiblePrincipals(const cVector<cStringObj>& sids, const cVector<cStringObj>& accounts,
                                zul::types::vector_t<P>& out, zul::detail::ReportGate& gate, const char* file,
                                std::int32_t line) {
    for (const cStringObj& sid : sids) {
        P principal{};
        principal.sid = compatibility_layer::StringSidToBlob(sid);
        out.push_back(std::move(principal));
    }
    zul::blob_t nullSid;
    bool made = false;
    for (const cStringObj& account : accounts) {
        if (!made) {
            ZUL_CHECK_RESULT_GATED(gate, file, line, MakeNullSid(nullSid));
            made = true;
        }
        P principal{};
        principal.sid = nullSid;
        principal.login = ToString16(account);
        out.push_back(std::move(principal));
    }
}

// Appends each principal, in order, to the account list (login not empty) or as its SID text
// to the SID list. Bytes that are no SID throw zul::CheckResultFailedException; a login with a
// zero character is refused naming accountsField, the account list, and the element's index.
template <class P>
void AppendProductPrincipals(const zul::types::vector_t<P>& in, cVector<cStringObj>& sids,
                             cVector<cStringObj>& accounts, const TextField& accountsField, EmptySid emptySid,
                             zul::detail::ReportGate& gate) {
    for (const P& principal : in) {
        if (!principal.login.empty()) {
            cStringObj login;
            AssignText(login, principal.login, accountsField.Element(accounts.size()));
            PushBack(accounts, login);
            continue;
        }
        if (principal.sid.empty() && emptySid == EmptySid::Skip) {
            zul::detail::AssertWithGate(gate, false, "false");
            continue;
        }
        PushBack(sids, compatibility_layer::BlobSidToString(principal.sid));
    }
}

}  // namespace pex_settings_compatibility::control_principals
