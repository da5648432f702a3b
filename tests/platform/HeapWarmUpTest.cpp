#include "platform/HeapWarmUp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// How many of the whole pages inside [data, data + size) are resident.
std::size_t residentPages(const void *data, std::size_t size, std::size_t *pages)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    *pages = end > begin ? (end - begin) / page : 0;
    std::vector<unsigned char> present(*pages);
    if (*pages == 0 || mincore(reinterpret_cast<void *>(begin), end - begin, present.data()) != 0)
        return 0;
    std::size_t resident = 0;
    for (const unsigned char p : present)
        resident += p & 1;
    return resident;
}

// Whether the mapping holding `address` may have pages of 2 MB (-1 when it is not found).
int hugePagesEligible(const void *address)
{
    std::FILE *smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return -1;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    char line[512];
    bool inside = false;
    int eligible = -1;
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2
            && std::strchr(line, '-') < std::strchr(line, ' ')) {
            inside = from <= at && at < to;
            continue;
        }
        int value = 0;
        if (inside && std::sscanf(line, "THPeligible: %d", &value) == 1) {
            eligible = value;
            break;
        }
    }
    std::fclose(smaps);
    return eligible;
}

// Whether the system gives pages of 2 MB to memory that asks for them.
bool systemGivesPagesOf2MB()
{
    std::FILE *setting = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    char text[128] = {};
    const bool read = setting && std::fgets(text, sizeof text, setting);
    if (setting)
        std::fclose(setting);
    return read && !std::strstr(text, "[never]");
}

} // namespace

// Memory faulted in at once is all in place on return, at any alignment, and holds what was
// written there before.
TEST(HeapWarmUp, FaultsInEveryPageOfABlockAtOnceKeepingItsContent)
{
    constexpr std::size_t kMapped = std::size_t(9) << 20;
    for (const std::size_t offset : {std::size_t(0), std::size_t(100)}) {
        for (const std::size_t size : {std::size_t(1), std::size_t(3000), kMapped - 4096}) {
            void *mapped =
                mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(mapped, MAP_FAILED);
            auto *block = static_cast<unsigned char *>(mapped) + offset;
            block[0] = 0x5a;
            block[size - 1] = 0xa5;
            HeapWarmUp::faultInNow(block, size);
            std::size_t pages = 0;
            // The whole pages inside the block, and those of its first and last bytes.
            EXPECT_EQ(residentPages(block, size, &pages), pages) << offset << ' ' << size;
            std::size_t ends = 0;
            EXPECT_EQ(residentPages(mapped, 4096, &ends), 1U);
            EXPECT_EQ(block[0], size == 1 ? 0xa5 : 0x5a);
            EXPECT_EQ(block[size - 1], 0xa5);
            if (size > 2) {
                EXPECT_EQ(block[size / 2], 0);
            }
            munmap(mapped, kMapped);
        }
    }
}

// Memory faulted in at once is asked for in pages of 2 MB where it holds whole ones.
TEST(HeapWarmUp, FaultsInABlockInPagesOf2MB)
{
    if (!systemGivesPagesOf2MB())
        GTEST_SKIP() << "the system gives no pages of 2 MB";
    constexpr std::size_t kMapped = std::size_t(8) << 20;
    void *mapped =
        mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *block = static_cast<unsigned char *>(mapped) + 100;
    HeapWarmUp::faultInNow(block, kMapped - 200);
    EXPECT_EQ(hugePagesEligible(static_cast<char *>(mapped) + kMapped / 2), 1);
    munmap(mapped, kMapped);
}
