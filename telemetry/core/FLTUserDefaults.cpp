/*
 * Keeps a dictionary from keys to property-list values in memory and mirrors it to one
 * property-list file. The constructor loads the file once. After that, every read and write goes
 * through the access queue, and only synchronize touches the disk: it snapshots the dictionary and
 * writes the snapshot on the I/O queue. The migration helpers copy values from the host
 * application's defaults into this store, write the file, and only then remove the host's copies.
 */
#include "FLTUserDefaults.h"

#include "PLNApplicationInfo.h"
#include "telemetry/platform/AppInfo.h"
#include "telemetry/platform/Host.h"
#include "telemetry/platform/SystemLog.h"
#include "telemetry/platform/TelemetryPaths.h"

#include <filesystem>

namespace fs = std::filesystem;

FLTUserDefaults &FLTUserDefaults::standardUserDefaults()
{
    // The store is made once, since function-local static initialisation is thread-safe, and it is
    // never deleted, so it stays reachable while other statics are being destroyed.
    static FLTUserDefaults *shared = new FLTUserDefaults(defaultDirectory());
    return *shared;
}

std::string FLTUserDefaults::defaultDirectory()
{
    std::string directory = tel::TelemetryPaths::applicationSupportFolder();
    // With support folder "/A" and escaped identifier "x", the result is "/A/x/" followed by the
    // fixed folder name. An empty identifier drops the middle part.
    if (const std::string id = PLNApplicationEscapedBundleIdentifier(); !id.empty())
        directory += "/" + id;
    return directory + "/com.faultline";
}

FLTUserDefaults::FLTUserDefaults(std::string directory)
    : m_directory(std::move(directory))
    , m_file(m_directory + "/FLTUserDefaults.plist")
    , m_accessQueue(std::make_unique<tel::DispatchQueue>("com.faultline.FLTUserDefaults.access"))
    , m_ioQueue(std::make_unique<tel::DispatchQueue>("com.faultline.FLTUserDefaults.io"))
{
    // Nobody else can reach the store before it is made: it is read on the caller's thread, and
    // the queues' workers start with their first block. The launch makes the shared store on its
    // way to the first window, where starting both workers and waiting for them took longer than
    // the reading.
    load();
}

void FLTUserDefaults::load()
{
    std::error_code ec;
    // Errors go to ec rather than throwing. A status that cannot be read looks like a missing
    // file, so the store starts empty.
    const fs::file_status status = fs::status(m_file, ec);
    if (fs::is_directory(status)) {
        tel::SystemLog::log("[Plinth:UserDefaults] found directory where file expected. Removing "
                            "conflicting directory");
        // The store then starts empty, and the next synchronize can write the file where the
        // directory was.
        fs::remove_all(m_file, ec);
        if (ec)
            tel::SystemLog::log("[Plinth:UserDefaults] error removing conflicting directory: "
                                "{error = "
                                + ec.message() + "}");
        return;
    }
    if (!fs::exists(status))
        return;
    const auto contents = tel::PlistValue::readFile(m_file);
    if (!contents || !contents->isDictionary()) {
        tel::SystemLog::log("[Plinth:UserDefaults] failed to read existing UserDefaults file");
        // Keep the unreadable file for inspection instead of letting the next synchronize
        // overwrite it (which would silently make a new installation identifier).
        fs::rename(m_file, m_file + ".unreadable", ec);
        return;
    }
    // Only a top-level dictionary is accepted; any other root type takes the unreadable path
    // above.
    m_dataDictionary = *contents->dictionary();
}

std::optional<tel::PlistValue> FLTUserDefaults::objectForKey(const std::string &key) const
{
    std::optional<tel::PlistValue> result;
    // sync waits for the block to finish, so locals captured by reference are still alive. The
    // value is copied out, never referenced.
    m_accessQueue->sync([&] {
        const auto it = m_dataDictionary.find(key);
        if (it != m_dataDictionary.end())
            result = it->second;
    });
    return result;
}

std::optional<std::string> FLTUserDefaults::stringForKey(const std::string &key) const
{
    const auto value = objectForKey(key);
    if (value && value->isString())
        return *value->string();
    return std::nullopt;
}

bool FLTUserDefaults::boolForKey(const std::string &key) const
{
    const auto value = objectForKey(key);
    // Only a number can count as true, so a string such as "YES" reads as false.
    return value && value->isNumber() && value->toBool();
}

void FLTUserDefaults::setObject(std::optional<tel::PlistValue> object, const std::string &key)
{
    m_accessQueue->sync([&] {
        // An empty optional erases the key, which is how removeObjectForKey works. A present value
        // is moved into the map.
        if (object)
            m_dataDictionary[key] = std::move(*object);
        else
            m_dataDictionary.erase(key);
    });
}

void FLTUserDefaults::setString(const std::string &value, const std::string &key)
{
    setObject(tel::PlistValue(value), key);
}

void FLTUserDefaults::setBool(bool value, const std::string &key)
{
    setObject(tel::PlistValue(value), key);
}

void FLTUserDefaults::removeObjectForKey(const std::string &key)
{
    setObject(std::nullopt, key);
}

void FLTUserDefaults::removeAllObjects()
{
    // This clears memory only; the file keeps its old contents until synchronize.
    m_accessQueue->sync([&] { m_dataDictionary.clear(); });
}

tel::PlistValue::Dictionary FLTUserDefaults::dictionaryRepresentation() const
{
    tel::PlistValue::Dictionary copy;
    m_accessQueue->sync([&] { copy = m_dataDictionary; });
    return copy;
}

bool FLTUserDefaults::synchronize()
{
    // The snapshot is taken through the access queue first, so readers and writers are not held up
    // by file I/O on the other queue.
    const tel::PlistValue snapshot(dictionaryRepresentation());
    bool ok = true;
    m_ioQueue->sync([&] {
        std::error_code ec;
        if (!fs::exists(m_directory, ec)) {
            // A failure here is only logged; the result comes from the write below.
            fs::create_directories(m_directory, ec);
            if (ec)
                tel::SystemLog::log("[Plinth:UserDefaults] failed to create directory with error:"
                                    + ec.message());
        }
        if (!snapshot.writeFileAtomically(m_file)) {
            tel::SystemLog::log("[Plinth:UserDefaults] Unable to open file for writing at path "
                                + m_file);
            // Setting ok inside the block works because sync returns only after the block has run.
            ok = false;
        }
    });
    return ok;
}

void FLTUserDefaults::migrateFromNSUserDefaults(const std::vector<std::string> &keys)
{
    bool copied = false;
    for (const std::string &key : keys) {
        if (auto value = tel::Host::userDefault(key)) {
            setObject(std::move(*value), key);
            copied = true;
        }
    }
    // When nothing was found, neither the file nor the host defaults are touched.
    if (!copied)
        return;
    // The file is written before the host copies are removed, and every listed key is removed from
    // the host, whether it was found or not.
    synchronize();
    for (const std::string &key : keys)
        tel::Host::removeUserDefault(key);
}

std::optional<tel::PlistValue>
FLTUserDefaults::objectForKeyByMigratingFromNSUserDefaults(const std::string &key)
{
    if (key.empty())
        return std::nullopt;
    // A value already in this store wins, and the host is not consulted.
    if (auto value = objectForKey(key))
        return value;
    auto value = tel::Host::userDefault(key);
    if (!value)
        return std::nullopt;
    // The order matches the bulk migration: store the value, write the file, remove it from the
    // host, then return the host's value.
    setObject(*value, key);
    synchronize();
    tel::Host::removeUserDefault(key);
    return value;
}
