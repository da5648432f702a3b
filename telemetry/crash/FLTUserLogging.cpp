/*
 * Records what the application logs, its key-value pairs, and its recorded errors into section
 * files written through FLTFile. Log messages and errors go into A/B store pairs. Once the active
 * file grows too large, or holds too many entries, writing moves to the other file, which is
 * cleared first. Key-value writes are appended to an incremental file. After a threshold of writes
 * they are merged into a compacted file, and reads replay the incremental file over the compacted
 * one. One recursive mutex serializes all of this, and the functions take it again when they call
 * each other.
 */
#include "FLTUserLogging.h"

#include "FLTBinaryImage.h"
#include "FLTContext.h"
#include "FLTFile.h"
#include "FLTSDKLog.h"
#include "FLTUnwind.h"
#include "telemetry/platform/SystemLog.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Stands for the logging queue: callers block until their entry is written, and rotation and
// compaction run right after it, in the same order.
std::recursive_mutex g_loggingLock;

// Passed to the unwinder as the capacity for an error's stack frames.
constexpr uint32_t kErrorStackCapacity = 128;

// Wall-clock milliseconds. Example: tv_sec 1 and tv_usec 2500 give 1002.
uint64_t nowMilliseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_usec) / 1000;
}

// An empty map writes no key at all. Each pair is written as a two-element array of hex-encoded
// strings.
void writeInfoArray(FLTFile *file, const char *key, const FLTErrorInfo &info)
{
    if (info.empty())
        return;
    FLTFileWriteHashKey(file, key);
    FLTFileWriteArrayStart(file);
    for (const auto &[name, value] : info) {
        FLTFileWriteArrayStart(file);
        FLTFileWriteArrayEntryHexEncodedString(file, name.c_str());
        FLTFileWriteArrayEntryHexEncodedString(file, value.c_str());
        FLTFileWriteArrayEnd(file);
    }
    FLTFileWriteArrayEnd(file);
}

// The printf-style text, or nothing without a format or when it cannot be formatted.
// Not signal-safe (allocates).
std::optional<std::string> formatted(const char *format, va_list args)
{
    if (!format)
        return std::nullopt;
    va_list copy;
    // The sizing pass consumes its va_list, so it works on a copy and the original stays usable
    // for the second pass.
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return std::nullopt;
    std::string message(static_cast<size_t>(length), '\0');
    // Passing size()+1 lets vsnprintf put its terminator in the string's trailing null slot, so
    // all characters are kept. Example: "%d" with 42 gives a length of 2 and the text "42".
    vsnprintf(message.data(), message.size() + 1, format, args);
    return message;
}

} // namespace

void FLTLog(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    FLTLogv(format, args);
    va_end(args);
}

// Records nothing when the format is null or cannot be formatted.
void FLTLogv(const char *format, va_list args)
{
    if (const auto message = formatted(format, args))
        FLTUserLoggingRecordLogMessage(*message);
}

void FLTNSLog(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    FLTNSLogv(format, args);
    va_end(args);
}

// Same as FLTLogv, but the text is also echoed to the system log.
void FLTNSLogv(const char *format, va_list args)
{
    if (const auto message = formatted(format, args)) {
        tel::SystemLog::log(*message);
        FLTUserLoggingRecordLogMessage(*message);
    }
}

void FLTUserLoggingRecordLogMessage(const std::string &message)
{
    // Messages logged before the context exists are only echoed to the system log and are not
    // stored.
    if (!FLTContextIsInitialized()) {
        tel::SystemLog::log(
            "[Faultline:Crash] WARNING: FLTLog has been used before (or concurrently "
            "with) Faultline initialization and cannot be recorded. The message was: \n"
            + message);
        return;
    }
    FLTContext *context = FLTContextGet();
    FLTUserLoggingABStore *store = &context->logStore;
    std::string text = message;
    const int64_t maximum = store->maxSize;
    // A negative maxSize means no limit. Example: with maxSize 10, a 25-byte message is cut to its
    // first 10 bytes.
    if (maximum >= 0 && static_cast<int64_t>(text.size()) > maximum) {
        tel::SystemLog::log("WARNING: Attempted to write " + std::to_string(text.size())
                            + " bytes, but " + std::to_string(maximum)
                            + " is the maximum size of the log. Truncating to "
                            + std::to_string(maximum) + " bytes.");
        text.resize(static_cast<size_t>(maximum));
    }
    // The time is taken before the write waits on the logging lock.
    const uint64_t time = nowMilliseconds();
    FLTUserLoggingWriteAndCheckABFiles(store, store->activePath, [&](FLTFile *file) {
        FLTFileWriteSectionStart(file, "log");
        FLTFileWriteHashStart(file);
        FLTFileWriteHashEntryHexEncodedString(file, "msg", text.c_str());
        FLTFileWriteHashEntryUInt64(file, "time", time);
        FLTFileWriteHashEnd(file);
        FLTFileWriteSectionEnd(file);
    });
}

// Writes one entry with the caller's writer and closes the file, using the resulting offset as the
// file's size. It then lets the rotation check decide whether to switch files. The same lock is
// held for the whole sequence.
void FLTUserLoggingWriteAndCheckABFiles(FLTUserLoggingABStore *store, const char **activePath,
                                        const std::function<void(FLTFile *)> &writer)
{
    if (!store || !activePath || !*activePath || !writer)
        return;
    // A size-limited store with maxSize 0 or less, or a count-limited store with maxEntries 0, is
    // disabled and writes nothing.
    if (store->sizeLimited ? store->maxSize <= 0 : store->maxEntries == 0)
        return;
    std::lock_guard lock(g_loggingLock);
    FLTFile file;
    if (!FLTFileInitWithPath(&file, *activePath, true)) {
        FLT_WARN("WARN  [%s:%d] Unable to open log file\n");
        return;
    }
    writer(&file);
    uint64_t size = 0;
    FLTFileCloseWithOffset(&file, &size);
    // Only count-limited stores track entries. Size-limited stores rely on the file size passed to
    // the rotation check.
    if (!store->sizeLimited && store->entryCount)
        *store->entryCount += 1;
    FLTUserLoggingCheckAndSwapABFiles(store, activePath, static_cast<int64_t>(size));
}

void FLTUserLoggingCheckAndSwapABFiles(FLTUserLoggingABStore *store, const char **activePath,
                                       int64_t fileSize)
{
    if (!store || !activePath)
        return;
    bool swap = false;
    // Size-limited stores rotate once the file exceeds maxSize. Count-limited stores rotate when
    // the count reaches maxEntries, and the count restarts at 0. Example: with maxEntries 3, the
    // third write rotates.
    if (store->sizeLimited) {
        swap = fileSize > store->maxSize;
    } else if (!store->entryCount) {
        FLT_ERROR(
            "ERROR [%s:%d] Error: storage has invalid pointer, but is restricted by entry count\n");
        return;
    } else if (*store->entryCount >= store->maxEntries) {
        swap = true;
        *store->entryCount = 0;
    }
    if (!swap)
        return;
    // The comparison is between pointers, so activePath must hold the very pointer stored in pathA
    // or pathB; any other value leads to pathA. Deleting the other file before switching to it
    // keeps the file just filled as the previous half.
    const char *other = *activePath == store->pathA ? store->pathB : store->pathA;
    if (unlink(other) != 0 && errno != ENOENT)
        FLT_WARN("WARN  [%s:%d] Unable to remove the previous log file %s\n", strerror(errno));
    *activePath = other;
}

void FLTUserLoggingRecordKeyValue(const std::optional<std::string> &key,
                                  const std::optional<std::string> &value,
                                  FLTUserLoggingKVStore *store, uint32_t *counter)
{
    // A missing key is rejected with a warning. An uninitialized context drops the pair silently.
    if (!key) {
        FLT_WARN("WARN  [%s:%d] User provided bad key\n");
        return;
    }
    if (!FLTContextIsInitialized())
        return;
    std::lock_guard lock(g_loggingLock);
    FLTUserLoggingWriteKeyValue(*key, value, store, counter);
}

void FLTUserLoggingRecordUserKeyValue(const std::optional<std::string> &key,
                                      const std::optional<std::string> &value)
{
    FLTContext *context = FLTContextGet();
    if (!context)
        return;
    // Each store is passed with its own incremental counter, so the user and internal stores reach
    // compaction independently.
    FLTUserLoggingRecordKeyValue(key, value, &context->userKVStore,
                                 context->userKVStore.incrementalCount);
}

void FLTUserLoggingRecordInternalKeyValue(const std::optional<std::string> &key,
                                          const std::optional<std::string> &value)
{
    FLTContext *context = FLTContextGet();
    if (!context)
        return;
    FLTUserLoggingRecordKeyValue(key, value, &context->internalKVStore,
                                 context->internalKVStore.incrementalCount);
}

// Appends one kv section to the incremental file. A missing value is written as null, which the
// read path treats as deleting the key. Example: with compactionThreshold 5, the fifth write
// compacts the store and resets the counter.
void FLTUserLoggingWriteKeyValue(const std::string &key, const std::optional<std::string> &value,
                                 FLTUserLoggingKVStore *store, uint32_t *counter)
{
    if (!store || !counter) {
        FLT_ERROR("ERROR [%s:%d] Bad parameters\n");
        return;
    }
    std::lock_guard lock(g_loggingLock);
    FLTFile file;
    if (!FLTFileInitWithPath(&file, store->incrementalPath, true)) {
        FLT_ERROR("ERROR [%s:%d] Unable to open k-v file\n");
        return;
    }
    FLTFileWriteSectionStart(&file, "kv");
    FLTFileWriteHashStart(&file);
    FLTFileWriteHashEntryHexEncodedString(&file, "key", key.c_str());
    FLTFileWriteHashEntryHexEncodedString(&file, "value", value ? value->c_str() : nullptr);
    FLTFileWriteHashEnd(&file);
    FLTFileWriteSectionEnd(&file);
    FLTFileClose(&file);
    *counter += 1;
    if (*counter >= store->compactionThreshold) {
        FLTUserLoggingCompactKVEntries(store);
        *counter = 0;
    }
}

// Builds the current map by reading the compacted file and then the incremental file, in that
// order. Later lines override earlier ones, and an incremental line with a non-string value
// removes its key. Without decode, keys and values stay in the hex-encoded form they were stored
// in.
FLTKeyValueMap FLTUserLoggingGetCompactedKVEntries(FLTUserLoggingKVStore *store, bool decode)
{
    FLTKeyValueMap entries;
    if (!store) {
        FLT_ERROR("ERROR [%s:%d] storage invalid\n");
        return entries;
    }
    if (!FLTContextIsInitialized())
        return entries;
    std::lock_guard lock(g_loggingLock);
    for (const auto &line :
         FLTFileReadSections(store->compactedPath, true).value_or(std::vector<nlohmann::json>{})) {
        const auto kv = line.find("kv");
        // Compacted lines must have string keys and values. Incremental lines below may carry a
        // null value as a deletion marker.
        if (kv == line.end() || !kv->is_object() || !kv->contains("key") || !kv->contains("value")
            || !(*kv)["key"].is_string() || !(*kv)["value"].is_string()) {
            FLT_ERROR("ERROR [%s:%d] compacted key/value contains a nil and must be dropped\n");
            continue;
        }
        entries[(*kv)["key"].get<std::string>()] = (*kv)["value"].get<std::string>();
    }
    for (const auto &line : FLTFileReadSections(store->incrementalPath, true)
                                .value_or(std::vector<nlohmann::json>{})) {
        const auto kv = line.find("kv");
        if (kv == line.end() || !kv->is_object() || !kv->contains("key") || !kv->contains("value")
            || !(*kv)["key"].is_string()) {
            FLT_ERROR("ERROR [%s:%d] incremental key/value contains a nil and must be dropped\n");
            continue;
        }
        const std::string key = (*kv)["key"].get<std::string>();
        const auto &value = (*kv)["value"];
        if (value.is_string())
            entries[key] = value.get<std::string>();
        else
            entries.erase(key);
    }
    if (!decode)
        return entries;
    FLTKeyValueMap decoded;
    for (const auto &[key, value] : entries)
        decoded[FLTFileHexDecodeString(key)] =
            value ? std::optional<std::string>(FLTFileHexDecodeString(*value)) : std::nullopt;
    return decoded;
}

// The lock is held across read, rewrite and delete. It is recursive because the read call takes it
// again.
void FLTUserLoggingCompactKVEntries(FLTUserLoggingKVStore *store)
{
    if (!store)
        return;
    std::lock_guard lock(g_loggingLock);
    // Entries are read undecoded and written back with the plain string writer, so the stored hex
    // text is kept as it is.
    FLTKeyValueMap entries = FLTUserLoggingGetCompactedKVEntries(store, false);
    if (unlink(store->compactedPath) != 0 && errno != ENOENT)
        FLT_WARN("WARN  [%s:%d] Error: Unable to remove compacted KV store before compaction %s\n",
                 strerror(errno));
    FLTFile file;
    if (!FLTFileInitWithPath(&file, store->compactedPath, true)) {
        FLT_WARN("WARN  [%s:%d] Error: Unable to open compacted k-v file\n");
        return;
    }
    // Only the first maxKeys entries, in map iteration order, are written; the rest are dropped.
    if (entries.size() > store->maxKeys)
        FLT_INFO("INFO  [%s:%d] Truncating KV set, which is above max %d\n",
                 static_cast<int>(store->maxKeys));
    uint32_t written = 0;
    for (const auto &[key, value] : entries) {
        if (written == store->maxKeys)
            break;
        if (!value)
            continue;
        FLTFileWriteSectionStart(&file, "kv");
        FLTFileWriteHashStart(&file);
        FLTFileWriteHashEntryString(&file, "key", key.c_str());
        FLTFileWriteHashEntryString(&file, "value", value->c_str());
        FLTFileWriteHashEnd(&file);
        FLTFileWriteSectionEnd(&file);
        ++written;
    }
    FLTFileClose(&file);
    // The incremental file is removed only after the compacted file is closed. Replaying it over
    // the new compacted file gives the same map, so an interruption between the two steps loses no
    // pair.
    if (unlink(store->incrementalPath) != 0 && errno != ENOENT)
        FLT_WARN("WARN  [%s:%d] Error: Unable to remove incremental KV store after compaction %s\n",
                 strerror(errno));
}

// Captures the calling thread's stack as raw addresses and writes it with the error's domain, code
// and info maps, plus the caller's extra map. The time here is in seconds from time(), while log
// entries use milliseconds.
void FLTUserLoggingRecordError(const FLTError &error, const FLTErrorInfo &additionalInfo)
{
    if (!FLTContextIsInitialized())
        return;
    FLTContext *context = FLTContextGet();
    // The stack is symbolicated at a later launch from the image log: bring it up to date with
    // the libraries opened or closed since the last look.
    FLTBinaryImageRefresh();
    uintptr_t frames[kErrorStackCapacity];
    const uint32_t count = FLTUnwindCurrentThread(frames, kErrorStackCapacity);
    const auto time = static_cast<uint64_t>(::time(nullptr));
    FLTUserLoggingABStore *store = &context->errorStore;
    FLTUserLoggingWriteAndCheckABFiles(store, store->activePath, [&](FLTFile *file) {
        FLTFileWriteSectionStart(file, "error");
        FLTFileWriteHashStart(file);
        FLTFileWriteHashEntryHexEncodedString(file, "domain", error.domain.c_str());
        FLTFileWriteHashEntryInt64(file, "code", error.code);
        FLTFileWriteHashEntryUInt64(file, "time", time);
        FLTFileWriteHashKey(file, "stacktrace");
        FLTFileWriteArrayStart(file);
        for (uint32_t i = 0; i < count; ++i)
            FLTFileWriteArrayEntryUInt64(file, frames[i]);
        FLTFileWriteArrayEnd(file);
        writeInfoArray(file, "info", error.userInfo);
        writeInfoArray(file, "extra_info", additionalInfo);
        FLTFileWriteHashEnd(file);
        FLTFileWriteSectionEnd(file);
    });
}
