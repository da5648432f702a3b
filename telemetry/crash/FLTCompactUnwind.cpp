/*
 * Finds and applies a function's compact unwind encoding to step one frame up a crashed thread's
 * x86-64 stack. FLTCompactUnwindInit reads the unwind-info header into the context.
 * FLTCompactUnwindLookup then searches the first-level index and a second-level page for the pc,
 * leaving the encoding and the function bounds in the context. FLTCompactUnwindComputeRegisters
 * reads that state and dispatches on the encoding's mode to the frame-pointer, frameless or DWARF
 * path, so Init and a successful Lookup must come before it. Every memory access goes through
 * FLTUnwindReadMemory, and each failure is reported as false.
 */
#include "FLTCompactUnwind.h"

#include "FLTDwarfUnwind.h"
#include "FLTSDKLog.h"
#include "FLTUnwindMemory.h"

#include <cstring>

namespace {

// Bits 24–27 of an encoding select its mode; they are shifted down by 24 before being compared
// with the FLTCompactUnwindMode values.
constexpr uint32_t kModeMask = 0x0f000000;
// Kind word stored at the start of a second-level page; only compressed pages are decoded below.
constexpr uint32_t kRegularPage = 2;
constexpr uint32_t kCompressedPage = 3;

// Both readers return false when the memory cannot be read, and every caller passes that failure
// upward.
bool read32(uintptr_t address, uint32_t *value)
{
    return FLTUnwindReadMemory(address, value, 4);
}

bool read16(uintptr_t address, uint16_t *value)
{
    return FLTUnwindReadMemory(address, value, 2);
}

// Maps the register numbers 1–6 produced by FLTCompactUnwindDecompressPermutation to thread-state
// fields; 0 or anything above 6 yields null, which FLTCompactUnwindFrameless treats as an error.
uint64_t *savedRegisterSlot(FLTThreadState *state, uint32_t reg)
{
    switch (reg) {
    case 1: return &state->rbx;
    case 2: return &state->r12;
    case 3: return &state->r13;
    case 4: return &state->r14;
    case 5: return &state->r15;
    case 6: return &state->rbp;
    default: return nullptr;
    }
}

// The page header holds four halfwords at offsets 4, 6, 8 and 10: the entries offset, the entry
// count, the page-local encodings offset and their count, all relative to the page. Each 32-bit
// entry keeps a function offset in its low 24 bits and an encoding index in its top 8 bits. On
// success the function writes the encoding and the absolute function bounds into the context.
bool lookupCompressedPage(FLTCompactUnwindContext *context, uintptr_t page, uint32_t target)
{
    uint16_t entriesOffset, entryCount, encodingsOffset, encodingsCount;
    if (!read16(page + 4, &entriesOffset) || !read16(page + 6, &entryCount)
        || !read16(page + 8, &encodingsOffset) || !read16(page + 10, &encodingsCount)
        || entryCount == 0)
        return false;
    const uintptr_t entries = page + entriesOffset;
    // Entry offsets are relative to the first-level function offset chosen by
    // FLTCompactUnwindLookup, so the target is rebased the same way.
    const uint32_t relativeTarget = target - context->firstLevelFunctionOffset;
    // The last entry whose function offset is not above the target.
    uint32_t low = 0;
    uint32_t high = entryCount;
    // Example: with entry offsets 0x000, 0x100 and 0x200 and a target of 0x150, middle 1 gives
    // 0x100 <= 0x150, so low becomes 1. Middle 2 gives 0x200 > 0x150, so high becomes 2. The
    // search stops at entry 1.
    while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        uint32_t entry;
        if (!read32(entries + middle * 4, &entry))
            return false;
        if ((entry & 0x00ffffff) <= relativeTarget)
            low = middle;
        else
            high = middle;
    }
    // When the target lies before the first entry, low stays 0, and the range check below rejects
    // that entry.
    uint32_t entry;
    if (!read32(entries + low * 4, &entry))
        return false;
    const uint32_t start = context->firstLevelFunctionOffset + (entry & 0x00ffffff);
    // The last entry on the page has no successor, so its end is the start of the next first-level
    // function.
    uint32_t end = context->firstLevelNextFunctionOffset;
    if (low + 1 < entryCount) {
        uint32_t next;
        if (!read32(entries + (low + 1) * 4, &next))
            return false;
        end = context->firstLevelFunctionOffset + (next & 0x00ffffff);
    }
    if (target < start || target >= end) {
        FLT_WARN("WARN  [%s:%d] PC does not match computed function range\n");
        return false;
    }
    // Indices below the common count select the table in the unwind-info header. Higher indices
    // select the page's own table: with 5 common encodings, index 7 reads page entry 2.
    const uint32_t index = entry >> 24;
    uint32_t encoding;
    if (index < context->commonEncodingsCount) {
        if (!read32(context->unwindInfo + context->commonEncodingsOffset + index * 4, &encoding))
            return false;
    } else {
        if (index - context->commonEncodingsCount >= encodingsCount)
            return false;
        if (!read32(page + encodingsOffset + (index - context->commonEncodingsCount) * 4,
                    &encoding))
            return false;
    }
    // A zero encoding marks a function that has no compact unwind information.
    if (encoding == 0) {
        FLT_INFO("INFO  [%s:%d] Entry has has no unwind info\n");
        return false;
    }
    context->encoding = encoding;
    context->functionStart = context->loadAddress + start;
    context->functionEnd = context->loadAddress + end;
    return true;
}

} // namespace

// Rejects a null context, and any unwind-info or load address below 4096. The context is zeroed
// before the header is read, so a failed read leaves it zeroed. The header is seven words: word 0
// is the version and must be 1, words 1–2 give the common encodings' offset and count, and words
// 5–6 give the first-level index's offset and count. Words 3–4 are not kept.
bool FLTCompactUnwindInit(FLTCompactUnwindContext *context, uintptr_t unwindInfo, uintptr_t ehFrame,
                          uintptr_t loadAddress)
{
    if (!context) {
        FLT_WARN("WARN  [%s:%d] Error: invalid context passed to compact unwind init\n");
        return false;
    }
    if (unwindInfo < 4096) {
        FLT_WARN("WARN  [%s:%d] Error: invalid unwind info passed to compact unwind init\n");
        return false;
    }
    if (loadAddress < 4096) {
        FLT_WARN("WARN  [%s:%d] Error: invalid load address passed to compact unwind init\n");
        return false;
    }
    memset(context, 0, sizeof *context);
    uint32_t header[7];
    if (!FLTUnwindReadMemory(unwindInfo, header, sizeof header)) {
        FLT_WARN("WARN  [%s:%d] Error: could not read memory contents of unwindInfo\n");
        return false;
    }
    if (header[0] != 1) {
        FLT_WARN("WARN  [%s:%d] Error: bad unwind_info structure version (%d != %d)\n",
                 static_cast<int>(header[0]), 1);
        return false;
    }
    context->unwindInfo = unwindInfo;
    context->ehFrame = ehFrame;
    context->loadAddress = loadAddress;
    context->commonEncodingsOffset = header[1];
    context->commonEncodingsCount = header[2];
    context->indexOffset = header[5];
    context->indexCount = header[6];
    return true;
}

// The pc must lie above the load address, and its offset must fit in 32 bits. At least two index
// entries are needed, because an entry's end is the next entry's start.
bool FLTCompactUnwindLookup(FLTCompactUnwindContext *context, uintptr_t pc)
{
    if (pc <= context->loadAddress) {
        FLT_WARN("WARN  [%s:%d] Error: PC is invalid\n");
        return false;
    }
    const uint64_t target64 = pc - context->loadAddress;
    if (target64 > UINT32_MAX || context->indexCount < 2)
        return false;
    const auto target = static_cast<uint32_t>(target64);
    const uintptr_t index = context->unwindInfo + context->indexOffset;
    bool found = false;
    // Index entries are 12 bytes: word 0 is the function offset and word 1 is the second-level
    // page offset. The final entry only bounds the one before it. Example: with offsets 0x1000,
    // 0x5000 and 0x9000, a target of 0x6000 selects entry 1, with the range 0x5000–0x9000.
    for (uint32_t i = 0; i + 1 < context->indexCount; ++i) {
        uint32_t entry[3];
        uint32_t nextOffset;
        if (!FLTUnwindReadMemory(index + i * 12, entry, sizeof entry)
            || !read32(index + (i + 1) * 12, &nextOffset))
            return false;
        if (entry[0] <= target && nextOffset > target) {
            context->firstLevelFunctionOffset = entry[0];
            context->firstLevelNextFunctionOffset = nextOffset;
            context->secondLevelPage = entry[1];
            found = true;
            FLT_DEBUG("DEBUG [%s:%d] Found first level (second => %u)\n", entry[1]);
            break;
        }
    }
    if (!found) {
        FLT_WARN("WARN  [%s:%d] Unable to find pc in first level\n");
        return false;
    }
    // A page offset of zero means the range has no second-level page.
    if (context->secondLevelPage == 0)
        return false;
    const uintptr_t page = context->unwindInfo + context->secondLevelPage;
    uint32_t kind;
    if (!read32(page, &kind))
        return false;
    if (kind == kCompressedPage) {
        FLT_INFO("INFO  [%s:%d] Found a second level compressed header\n");
        if (lookupCompressedPage(context, page, target))
            return true;
        FLT_INFO("INFO  [%s:%d] Second-level PC lookup failed\n");
        return false;
    }
    // Regular pages are recognised but not decoded, so they end the lookup with a failure.
    if (kind == kRegularPage) {
        FLT_INFO("INFO  [%s:%d] Found a second level regular header\n");
        FLT_WARN("WARN  [%s:%d] Encountered a regular second-level page\n");
        return false;
    }
    FLT_ERROR("ERROR [%s:%d] Unrecognized header kind - unable to continue\n");
    return false;
}

// Combines the lookup and the register computation; the state is left alone when the lookup fails.
bool FLTCompactUnwindLookupAndCompute(FLTCompactUnwindContext *context, FLTThreadState *state,
                                      uintptr_t pc)
{
    if (!FLTCompactUnwindLookup(context, pc)) {
        FLT_INFO("INFO  [%s:%d] Unable to lookup compact unwind for pc %p\n",
                 reinterpret_cast<void *>(pc));
        return false;
    }
    if (!FLTCompactUnwindComputeRegisters(context, state)) {
        FLT_ERROR("ERROR [%s:%d] Failed to compute registers\n");
        return false;
    }
    return true;
}

// Depends on the encoding and the function start left by a successful FLTCompactUnwindLookup. The
// DWARF mode passes the low 24 bits on as an offset into the eh_frame section.
bool FLTCompactUnwindComputeRegisters(FLTCompactUnwindContext *context, FLTThreadState *state)
{
    const uint32_t encoding = context->encoding;
    FLT_DEBUG("DEBUG [%s:%d] Computing registers for encoding %x\n", encoding);
    switch ((encoding & kModeMask) >> 24) {
    case FLTCompactUnwindModeFrame: return FLTCompactUnwindBPFrame(state);
    case FLTCompactUnwindModeStackImmediate:
    case FLTCompactUnwindModeStackIndirect: return FLTCompactUnwindFrameless(context, state);
    case FLTCompactUnwindModeDwarf:
        return FLTCompactUnwindDwarfFrame(context, encoding & 0x00ffffff, state);
    default: FLT_ERROR("ERROR [%s:%d] Invalid encoding %x\n", encoding); return false;
    }
}

// Reads the saved frame pointer and the return address as two words at fp. Example: with fp
// 0x7000, the new fp comes from 0x7000, the pc from 0x7008, and sp becomes 0x7010.
bool FLTCompactUnwindBPFrame(FLTThreadState *state)
{
    const uint64_t fp = FLTRegisterStateGetFP(state);
    uint64_t record[2];
    if (!FLTUnwindReadMemory(fp, record, sizeof record)) {
        FLT_WARN("WARN  [%s:%d] Error: failed to read memory at address %p\n",
                 reinterpret_cast<void *>(fp));
        return false;
    }
    FLTRegisterStateSetPC(state, record[1]);
    FLTRegisterStateSetFP(state, record[0]);
    FLTRegisterStateSetSP(state, fp + 16);
    return true;
}

// Example with count 3: the weights are 5·4 = 20, 4 and 1, so permutation 27 gives the digits 1, 1
// and 3. Digit 1 takes register 2 from {1..6}, digit 1 takes 3 from {1,3,4,5,6}, and digit 3 takes
// 6 from {1,4,5,6}. The result is r12, r13, rbp.
bool FLTCompactUnwindDecompressPermutation(uint32_t permutation, uint32_t count,
                                           uint32_t registers[6])
{
    if (count > 6)
        return false;
    // The registers are numbered as digits of a mixed radix: the first of 6 choices, the next
    // of 5, and so on, so the first digit's weight is the count of the arrangements after it.
    uint32_t digits[6] = {};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t weight = 1;
        for (uint32_t j = i + 1; j < count; ++j)
            weight *= 6 - j;
        digits[i] = permutation / weight;
        permutation -= digits[i] * weight;
    }
    // Indexed 1–6. Each digit takes the digit-th unused register in ascending order, so no
    // register repeats; a digit past the remaining choices returns false.
    bool used[7] = {};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t rank = 0;
        bool placed = false;
        for (uint32_t reg = 1; reg <= 6; ++reg) {
            if (used[reg])
                continue;
            if (rank == digits[i]) {
                registers[i] = reg;
                used[reg] = true;
                placed = true;
                break;
            }
            ++rank;
        }
        if (!placed)
            return false;
    }
    return true;
}

// Immediate mode keeps the stack size in eight-byte units in bits 16–23. The registers are
// computed on a copy, so the caller's state changes only when every read succeeds.
bool FLTCompactUnwindFrameless(FLTCompactUnwindContext *context, FLTThreadState *state)
{
    const uint32_t encoding = context->encoding;
    FLT_WARN("WARN  [%s:%d] Frameless unwind encountered with encoding %x\n", encoding);
    uint64_t stackSize = ((encoding >> 16) & 0xff) * 8;
    // In indirect mode, bits 16–23 instead give the offset within the function of a 32-bit
    // stack-size immediate. Bits 13–15 add a further adjustment, in eight-byte units.
    if (((encoding & kModeMask) >> 24) == FLTCompactUnwindModeStackIndirect) {
        uint32_t sub;
        if (!read32(context->functionStart + ((encoding >> 16) & 0xff), &sub)) {
            FLT_WARN("WARN  [%s:%d] Error: unable to read subl value\n");
            FLT_WARN("WARN  [%s:%d] Error: unable to compute stack size for encoding %x\n",
                     encoding);
            return false;
        }
        stackSize = sub + ((encoding >> 13) & 7) * 8;
    }
    // Bits 10–12 give the saved-register count, which can reach 7 and is rejected above 6; the low
    // 10 bits hold the permutation.
    const uint32_t count = (encoding >> 10) & 7;
    uint32_t registers[6] = {};
    if (count > 6 || !FLTCompactUnwindDecompressPermutation(encoding & 0x3ff, count, registers)) {
        FLT_WARN("WARN  [%s:%d] Error: unable to decompress registers %x\n", encoding);
        return false;
    }
    const uint64_t sp = FLTRegisterStateGetSP(state);
    // The saved registers sit just below the return address. Example: with a stack size of 32 and
    // count 2, they are read from sp+8 and sp+16, the pc from sp+24, and the new rsp is sp+32.
    uint64_t location = sp + stackSize - 8 - 8 * count;
    FLTThreadState next = *state;
    for (uint32_t i = 0; i < count; ++i, location += 8) {
        uint64_t value;
        if (!FLTUnwindReadWord(location, &value)) {
            FLT_WARN("WARN  [%s:%d] Error: unable to read memory to set register\n");
            return false;
        }
        uint64_t *slot = savedRegisterSlot(&next, registers[i]);
        if (!slot) {
            FLT_WARN("WARN  [%s:%d] Error: unable to remap registers %x\n", encoding);
            return false;
        }
        *slot = value;
    }
    FLT_WARN("WARN  [%s:%d] SP is %p and we are reading %p\n", reinterpret_cast<void *>(sp),
             reinterpret_cast<void *>(sp + stackSize - 8));
    uint64_t pc;
    if (!FLTUnwindReadWord(sp + stackSize - 8, &pc)) {
        FLT_WARN("WARN  [%s:%d] Error: unable to read memory to set register\n");
        return false;
    }
    FLT_WARN("WARN  [%s:%d] Read PC to be %p\n", reinterpret_cast<void *>(pc));
    // A return address below 4096 is taken as a sign of a bad stack size or a corrupt stack.
    if (pc < 4096) {
        FLT_WARN("WARN  [%s:%d] Error: computed PC is invalid\n");
        return false;
    }
    next.rip = pc;
    next.rsp = sp + stackSize;
    *state = next;
    return true;
}

// The offset is taken relative to the eh_frame section; an ehFrame below 4096 means no section was
// given. The rules are computed for the current rip, and the state is replaced only on success.
bool FLTCompactUnwindDwarfFrame(FLTCompactUnwindContext *context, uint32_t offset,
                                FLTThreadState *state)
{
    FLT_INFO("INFO  [%s:%d] Trying to read dwarf data with offset %x\n", offset);
    if (context->ehFrame < 4096)
        return false;
    FLTDwarfFDE fde;
    if (!FLTDwarfParseFDERecord(context->ehFrame + offset, &fde)) {
        FLT_ERROR("ERROR [%s:%d] Unable to init FDE\n");
        return false;
    }
    FLTThreadState next;
    if (!FLTDwarfUnwindComputeRegisters(fde, state, state->rip, &next)) {
        FLT_ERROR("ERROR [%s:%d] Failed to compute DWARF registers\n");
        return false;
    }
    *state = next;
    return true;
}
