/*
 * Checks and repairs UTF-8 text one sequence at a time. sequenceLength measures the well-formed
 * sequence at the front of the remaining bytes and returns 0 when there is none. Every public
 * function loops on it, advancing by that length, or by a single byte on 0. validUTF8 and xmlText
 * copy good sequences and write U+FFFD for what they reject; isValidUTF8 and isXMLText stop at the
 * first rejection.
 */
#include "platform/core/utf8.h"

namespace qf {

namespace {

// Length of the well-formed sequence at the start of bytes, or 0 (RFC 3629).
std::size_t sequenceLength(std::string_view bytes) {
    // Callers pass only non-empty bytes, so at(0) is in range; the size check below guards the
    // other reads.
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // These bounds apply to the second byte only. After lead E0 it must be A0 or more (no overlong
    // forms), after ED at most 9F (no surrogates), after F0 at least 90, and after F4 at most 8F
    // (nothing past U+10FFFF).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Leads C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, begin no well-formed
        // sequence.
        return 0;
    }
    // A sequence cut off by the end is ill-formed: E2 82 alone needs 3 bytes but has 2, so the
    // result is 0.
    if (bytes.size() < length) return 0;
    if (at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    }
    return length;
}

// Whether the well-formed sequence of `length` bytes at the start of bytes is
// a character XML 1.0 holds.
bool isXMLCharacter(std::string_view bytes, std::size_t length) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (length == 1) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r';
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    return !(length == 3 && lead == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBF &&
             static_cast<unsigned char>(bytes[2]) >= 0xBE);
}

}  // namespace

std::string validUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t length = sequenceLength(bytes);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // One replacement per byte keeps what follows. In C3 41 the pair fails because 41 is
            // no continuation byte, so the output is EF BF BD, then 41.
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return out;
}

bool isXMLText(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0 || !isXMLCharacter(bytes, length)) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string xmlText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0 || !isXMLCharacter(bytes, length)) {
            out += "\xEF\xBF\xBD";
            // A well-formed character that XML leaves out, such as EF BF BE, is dropped whole for
            // one U+FFFD; an ill-formed sequence gives one per byte.
            bytes.remove_prefix(length == 0 ? 1 : length);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return out;
}

bool isValidUTF8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

}  // namespace qf
