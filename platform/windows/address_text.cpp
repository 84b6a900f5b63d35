#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "platform/address_text.h"

namespace platform {

namespace {

// The parser needs Windows Sockets started once in the process; it stays started.
bool SocketsStarted() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace

bool ParseIpV6AddressText(const char* text, std::uint8_t (&bytes)[16]) {
    if (text == nullptr || !SocketsStarted()) return false;
    // This parser also takes a zone ("%3") and a bracketed form with a port, which the address
    // types of the library do not hold.
    if (std::strpbrk(text, "%[]") != nullptr) return false;
    const std::size_t length = std::strlen(text);
    if (length == 0 || length >= kIpV6AddressTextCapacity) return false;
    std::wstring wide(text, text + length);
    sockaddr_in6 address{};
    INT size = sizeof address;
    if (::WSAStringToAddressW(wide.data(), AF_INET6, nullptr, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    std::memcpy(bytes, &address.sin6_addr, sizeof bytes);
    return true;
}

}  // namespace platform
