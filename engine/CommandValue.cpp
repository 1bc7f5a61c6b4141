/*
 * Builds and splits the colon-separated request text and draws random tokens. Parsing fills the
 * command only once every check has passed, so a refused text leaves it untouched.
 */
#include "CommandValue.hpp"

#include <charconv>
#include <cstring>
#include <random>

namespace ensemble {

namespace {

constexpr char kPrefix[] = "velmora-request:";
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

} // namespace

std::string formatCommandValue(const std::string& token, uint32_t serial, const std::string& payload) {
    return kPrefix + token + ':' + std::to_string(serial) + ':' + payload;
}

bool parseCommandValue(const char* text, CommandValue& command) {
    if (text == nullptr || std::strncmp(text, kPrefix, kPrefixLength) != 0)
        return false;
    const char* const tokenBegin = text + kPrefixLength;
    const char* const tokenEnd = std::strchr(tokenBegin, ':');
    if (tokenEnd == nullptr)
        return false;
    const char* const end = tokenEnd + std::strlen(tokenEnd);
    uint32_t serial = 0;
    // Takes no sign or leading space and reports overflow, so 4294967296 is refused; the colon
    // must directly follow the last digit.
    const auto [serialEnd, error] = std::from_chars(tokenEnd + 1, end, serial);
    if (error != std::errc() || serialEnd == end || *serialEnd != ':')
        return false;
    command.token.assign(tokenBegin, tokenEnd);
    command.serial = serial;
    // Later colons stay in the payload, so a path like C:/a.wav survives whole.
    command.payload.assign(serialEnd + 1, end);
    return true;
}

std::string makeRequestToken() {
    std::random_device entropy;
    std::string token;
    for (int word = 0; word < 4; ++word) {
        char digits[8];
        const uint32_t value = entropy();
        // Highest four bits first, leading zeros kept: 0x1f gives 0000001f.
        for (int i = 0; i < 8; ++i)
            digits[i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 0xf];
        token.append(digits, 8);
    }
    return token;
}

} // namespace ensemble
