#pragma once
// The failures token_control injects, shared by both systems' token calls: each call asks here
// first and fails with the injected error (already set as the last error) when told so.
#include <cstdint>

namespace platform::token_injection {

bool OpenFails(bool openAsSelf);
bool RevertFails();
bool ImpersonationFails();
void CountUnloadedProfile();

}  // namespace platform::token_injection
