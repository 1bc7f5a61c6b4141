#include "SavedSongPath.hpp"

namespace ensemble {

namespace {

constexpr char kPrefix[] = "velmora-path:";
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

bool startsWithPrefix(const std::string& text) {
    return text.compare(0, kPrefixLength, kPrefix) == 0;
}

/** The bytes the state text damages, and the escape character itself. */
bool needsEscape(unsigned char byte) {
    return byte == 0xfe || byte == 0xff || byte == '%';
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

} // namespace

std::string savedSongPath(const std::string& path) {
    bool damaged = startsWithPrefix(path);
    for (const char c : path)
        damaged = damaged || static_cast<unsigned char>(c) == 0xfe || static_cast<unsigned char>(c) == 0xff;
    if (!damaged)
        return path;
    std::string saved = kPrefix;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (needsEscape(byte)) {
            saved += '%';
            saved += "0123456789ABCDEF"[byte >> 4];
            saved += "0123456789ABCDEF"[byte & 0xf];
        } else {
            saved += c;
        }
    }
    return saved;
}

std::string songPathFromSaved(const std::string& saved) {
    if (!startsWithPrefix(saved))
        return saved;
    std::string path;
    for (size_t i = kPrefixLength; i < saved.size(); ++i) {
        if (saved[i] != '%') {
            path += saved[i];
            continue;
        }
        const int high = i + 2 < saved.size() ? hexValue(saved[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(saved[i + 2]) : -1;
        if (low < 0)
            return saved;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Only the escaping's own output reads as escaped: a plain path that merely looks like it
    // ("velmora-path:100%25 mix.wav" with no damaged byte) stays the path it is.
    return savedSongPath(path) == saved ? path : saved;
}

} // namespace ensemble
