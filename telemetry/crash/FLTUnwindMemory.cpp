/*
 * Reads process memory for the unwinders without faulting on bad addresses, and parses the byte
 * formats an unwinder meets: fixed-size fields, LEB128 numbers and .eh_frame pointer encodings. A
 * cursor moves from a start address toward an end address. Each read is served from a 256-byte
 * window that is refilled with one memory read when it misses, so byte-by-byte parsing needs few
 * reads. The LEB128 and pointer decoders are built on that cursor and advance it as they consume
 * bytes.
 */
#include "FLTUnwindMemory.h"

#include "FLTUtilities.h"

#include <cstring>

bool FLTUnwindReadMemory(uintptr_t address, void *destination, size_t length)
{
    // Addresses in the first 4096 bytes are refused without any read, so null and near-null
    // pointers fail at once.
    if (address < 4096)
        return false;
    return FLTReadMemory(reinterpret_cast<const void *>(address), destination, length);
}

bool FLTUnwindReadWord(uintptr_t address, uint64_t *value)
{
    return FLTUnwindReadMemory(address, value, sizeof *value);
}

bool FLTSafeCursor::read(void *destination, size_t length)
{
    if (length == 0)
        return true;
    // The second test catches a position plus length that wraps past the top of the address space.
    if (m_position + length > m_end || m_position + length < m_position)
        return false;
    // The window is reused only when the whole request lies inside it; otherwise it is refilled
    // starting at the current position.
    if (!(m_position >= m_windowStart && m_position + length <= m_windowStart + m_windowLength)) {
        // Refill from the current position; near the end of a mapping only what is readable.
        const uintptr_t pageEnd = (m_position | 4095) + 1;
        size_t want = sizeof m_window;
        if (m_position + want > m_end)
            want = m_end - m_position;
        if (want < length)
            want = length;
        // If the full-window read fails, the retry stops at the page end. Example: position
        // 0x10000FF0 gives pageEnd 0x10001000, so 16 bytes are read, and any request of 16 bytes
        // or less still succeeds.
        if (!FLTUnwindReadMemory(m_position, m_window, want)) {
            want = pageEnd - m_position;
            if (want < length || want > sizeof m_window)
                want = length;
            if (!FLTUnwindReadMemory(m_position, m_window, want)) {
                // Emptying the window makes the next read miss instead of serving stale bytes.
                m_windowLength = 0;
                return false;
            }
        }
        m_windowStart = m_position;
        m_windowLength = want;
    }
    memcpy(destination, m_window + (m_position - m_windowStart), length);
    m_position += length;
    return true;
}

// Decodes an unsigned LEB128 number. Bits past the 64th are dropped, and the shift guard avoids
// shifting by 64 or more. Example: E5 8E 26 gives 101 + 14·128 + 38·16384 = 624485.
bool FLTSafeCursor::uleb128(uint64_t *value)
{
    uint64_t result = 0;
    unsigned shift = 0;
    for (;;) {
        uint8_t byte;
        if (!u8(&byte))
            return false;
        if (shift < 64)
            result |= static_cast<uint64_t>(byte & 0x7f) << shift;
        shift += 7;
        if (!(byte & 0x80))
            break;
    }
    *value = result;
    return true;
}

bool FLTSafeCursor::sleb128(int64_t *value)
{
    uint64_t result = 0;
    unsigned shift = 0;
    uint8_t byte;
    do {
        if (!u8(&byte))
            return false;
        if (shift < 64)
            result |= static_cast<uint64_t>(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    // Sign extension fills from the last shift upward when bit 6 of the final byte is set.
    // Example: the single byte 7F becomes 0x7F | ~0<<7, which is −1.
    if (shift < 64 && (byte & 0x40))
        result |= ~0ULL << shift;
    *value = static_cast<int64_t>(result);
    return true;
}

// 0xff means omitted and yields 0. The low nibble selects the field format and bits 4–6 select the
// base to add. Example: encoding 0x1b on a field at 0x2000 holding −0x100 sign-extends the field,
// and the result wraps to 0x1F00.
bool FLTSafeCursor::encodedPointer(uint8_t encoding, uint64_t *value, uintptr_t dataBase)
{
    if (encoding == 0xff) {
        *value = 0;
        return true;
    }
    // The field's own address is captured before reading, because the read advances the position
    // and the pc-relative form needs the start.
    const uintptr_t fieldAddress = m_position;
    uint64_t result = 0;
    int64_t signedResult = 0;
    bool ok = false;
    switch (encoding & 0x0f) {
    case 0x00:
    case 0x04: ok = fixed<uint64_t>(&result); break;
    case 0x01: ok = uleb128(&result); break;
    case 0x02: ok = fixed<uint16_t>(&result); break;
    case 0x03: ok = fixed<uint32_t>(&result); break;
    case 0x09:
        ok = sleb128(&signedResult);
        result = static_cast<uint64_t>(signedResult);
        break;
    case 0x0a: ok = fixed<int16_t>(&result); break;
    case 0x0b: ok = fixed<int32_t>(&result); break;
    case 0x0c: ok = fixed<int64_t>(&result); break;
    default: return false;
    }
    if (!ok)
        return false;
    switch (encoding & 0x70) {
    case 0x00: break;
    case 0x10: result += fieldAddress; break;
    case 0x30: result += dataBase; break;
    default: return false;
    }
    // Bit 0x80 means the computed value is the address of the real pointer, which is read as one
    // word.
    if (encoding & 0x80) {
        uint64_t target;
        if (!FLTUnwindReadWord(result, &target))
            return false;
        result = target;
    }
    *value = result;
    return true;
}
