/*
 * Starts the telemetry client once per process and keeps its identity and configuration. The first
 * with() call goes through start(), which resolves the API key, turns the given kits into a
 * validated, ordered list of kit classes, initialises each kit, then hands the key and the kit
 * versions to the settings and onboarding manager. The configuration, API key, kit list and
 * advertising token sit behind one recursive mutex, and the installation mode is an atomic.
 * hostReadyToConfigureSDK() is the Hearth path: it sets mode 2 and reenters with() with Faultline
 * only.
 */
#include "Plinth.h"

#include "AdNetKit.h"
#include "FLTUserDefaults.h"
#include "PLNApplicationInfo.h"
#include "PLNSettingsOnboardingManager.h"
#include "telemetry/platform/AppInfo.h"
#include "telemetry/platform/NotificationBus.h"
#include "telemetry/platform/SystemLog.h"

#include <algorithm>

namespace {

constexpr const char *kClassName = "Plinth";

std::atomic<bool> g_started{false};

std::string lowerHexWithoutDashes(std::string uuid)
{
    std::erase(uuid, '-');
    std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return uuid;
}

bool contains(const std::vector<const PLNKit *> &kits, const PLNKit *kit)
{
    return std::find(kits.begin(), kits.end(), kit) != kits.end();
}

// The Hearth observer: registered when the client is loaded, removed when it fires.
tel::NotificationToken &hearthObserver()
{
    static tel::NotificationToken token = tel::NotificationBus::defaultBus().addObserver(
        Plinth::kHearthReadyNotification, nullptr,
        [](const tel::TelemetryNotification &) { Plinth::hostReadyToConfigureSDK(); });
    return token;
}

// Evaluating this constant while the translation unit is being initialised calls hearthObserver(),
// so the observer is registered at load time; the comma expression just yields true.
[[maybe_unused]] const bool g_hearthObserverInstalled = (hearthObserver(), true);

} // namespace

Plinth::Plinth()
{
    // A stored UUID that is missing or empty makes this a first install; a new UUID is then
    // generated and persisted.
    if (auto stored = readInstallationUUID()) {
        m_installID = *stored;
    } else {
        m_isFirstInstall = true;
        m_installID = generateInstallationUUID();
    }
    // New for each process, e.g. "A1B2-C3D4" becomes "a1b2c3d4".
    m_executionIdentifier = lowerHexWithoutDashes(PLNGenerateUUIDString());
    m_identifierModel = PLNApplicationIdentiferModel::initWithInstallID(m_installID);
    // Lives as long as the singleton: for the process.
    static const std::shared_ptr<PLNSettingsOnboardingManager> manager =
        PLNSettingsOnboardingManager::create(m_identifierModel.get(),
                                             {[this] { return installID(); },
                                              [this] { return advertisingToken(); },
                                              [this] { return hearthMode(); }});
    m_settingsManager = manager.get();
}

Plinth &Plinth::sharedSDK()
{
    // Made once and kept for the process; kits and queues may use it until exit.
    static Plinth *shared = new Plinth;
    return *shared;
}

Plinth &Plinth::with(const std::vector<KitArgument> &kits, const tel::Host::Hooks &hooks)
{
    tel::Host::install(hooks);
    return with(kits);
}

Plinth &Plinth::with(const std::vector<KitArgument> &kits)
{
    bool expected = false;
    // The first caller flips the flag and starts the kits. Because the flag is set before start()
    // runs, a start that finds no key or throws still makes every later call only log.
    if (!g_started.compare_exchange_strong(expected, true)) {
        tel::SystemLog::log("[Plinth] [Plinth +with] called multiple times. Only the first call is "
                            "honored, please pass all kits you wish to initialize");
        return sharedSDK();
    }
    Plinth &sdk = sharedSDK();
    sdk.start(kits);
    return sdk;
}

void Plinth::start(const std::vector<KitArgument> &kits)
{
    // APIKey() can throw through plinthConfig() when Info.plist is invalid. The exception reaches
    // the caller of with().
    if (!APIKey())
        return;
    // Validation runs before the automatic additions, so it checks only the kits the caller
    // passed. Tally is considered after Dialpad. Screenly is moved to the front before AdNet is
    // appended, so AdNet stays last.
    std::vector<const PLNKit *> classes = convertToKitClassesIfNeeded(kits);
    validatePLNKitConformance(classes);
    classes = kitClassesByAddingDialpadIfFound(std::move(classes));
    classes = kitClassesByAddingTallyIfFound(std::move(classes));
    classes = kitClassesByEnsuringScreenlyIsFirst(std::move(classes));
    classes = kitClassesByAddingAdNetIfFound(std::move(classes));
    setKitClasses(classes);
    // Kits are initialised in the final list order, and only then are settings requested.
    for (const PLNKit *kit : classes)
        initializeKit(kit);
    onboardAppAndDownloadSettings();
}

void Plinth::setDebug(bool debug)
{
    m_debug.store(debug);
    // Mirrored into SystemLog so that debug lines, such as the version dump in
    // kitVersionsByKitBundleIdentifier(), are emitted.
    tel::SystemLog::setDebugEnabled(debug);
}

std::optional<std::string> Plinth::APIKey()
{
    // The mutex is recursive because plinthConfig() below locks it again on the same thread.
    std::lock_guard lock(m_mutex);
    if (m_APIKey)
        return m_APIKey;
    if (hearthMode()) {
        const auto path = tel::AppInfo::pathForResource("BeaconService-Info", "plist");
        if (!path) {
            tel::SystemLog::log("[Plinth] BeaconService-Info.plist path unavailable");
            return std::nullopt;
        }
        const auto beacon = tel::PlistValue::readFile(*path);
        const tel::PlistValue *appID = beacon ? beacon->find("BEACON_APP_ID") : nullptr;
        if (!appID || appID->toString().empty()) {
            tel::SystemLog::log("[Plinth] BeaconService-Info.plist key BEACON_APP_ID unavailable");
            return std::nullopt;
        }
        // A SHA-256 hex string has 64 characters; the first 40 become the key. The key is cached,
        // so later calls skip the plist read.
        m_APIKey = PLNSHA256HexString(appID->toString()).substr(0, 40);
        return m_APIKey;
    }
    const tel::PlistValue::Dictionary config = plinthConfig();
    const auto it = config.find("APIKey");
    // An empty key cannot identify the application to the service: it counts as no key, so
    // a configuration shipped without one starts nothing.
    if (it != config.end() && it->second.isString() && !it->second.string()->empty())
        m_APIKey = it->second.toString();
    // The key is not cached when absent, so every call logs again until one is found or set.
    if (!m_APIKey)
        tel::SystemLog::log("[Plinth] Plinth API Key is nil! Plinth won't work unless there is a "
                            "valid API Key setup in Info.plist");
    return m_APIKey;
}

void Plinth::setAPIKey(std::optional<std::string> key)
{
    std::lock_guard lock(m_mutex);
    m_APIKey = std::move(key);
}

std::string Plinth::advertisingToken() const
{
    std::lock_guard lock(m_mutex);
    return m_advertisingToken;
}

void Plinth::setAdvertisingToken(const std::string &token)
{
    std::lock_guard lock(m_mutex);
    m_advertisingToken = token;
}

std::vector<const PLNKit *> Plinth::kitClasses() const
{
    std::lock_guard lock(m_mutex);
    return m_kitClasses;
}

void Plinth::setKitClasses(std::vector<const PLNKit *> kits)
{
    std::lock_guard lock(m_mutex);
    m_kitClasses = std::move(kits);
}

tel::PlistValue::Dictionary Plinth::plinthConfig()
{
    std::lock_guard lock(m_mutex);
    // Computed once. The validation may throw, and in non-Hearth mode it sets installation mode 1
    // as a side effect.
    if (!m_plinthConfig)
        m_plinthConfig = validPlinthConfigFromInfoPlist(tel::AppInfo::infoDictionary());
    return *m_plinthConfig;
}

void Plinth::setPlinthConfig(std::optional<tel::PlistValue::Dictionary> config)
{
    std::lock_guard lock(m_mutex);
    m_plinthConfig = std::move(config);
}

std::string Plinth::instanceIdentifier() const
{
    return m_identifierModel ? m_identifierModel->instanceIdentifier() : std::string();
}

std::optional<tel::PlistValue::Dictionary>
Plinth::configurationDictionaryForKit(const PLNKitInstance &kit)
{
    return configurationDictionaryForKitClass(kit.kitClass());
}

std::optional<tel::PlistValue::Dictionary>
Plinth::configurationDictionaryForKitClass(const PLNKit &kit)
{
    // Reads through the singleton so that the static form works. The first entry whose KitName
    // equals the class name wins. A listed kit without a KitInfo dictionary yields an empty
    // dictionary; an unlisted kit yields nothing.
    const tel::PlistValue::Dictionary config = sharedSDK().plinthConfig();
    const auto kits = config.find("Kits");
    if (kits == config.end() || !kits->second.isArray())
        return std::nullopt;
    for (const tel::PlistValue &entry : *kits->second.array()) {
        const tel::PlistValue *name = entry.find("KitName");
        if (!name || !name->isString() || *name->string() != kit.className())
            continue;
        const tel::PlistValue *info = entry.find("KitInfo");
        if (info && info->isDictionary())
            return *info->dictionary();
        return tel::PlistValue::Dictionary{};
    }
    return std::nullopt;
}

std::vector<const PLNKit *>
Plinth::convertToKitClassesIfNeeded(const std::vector<KitArgument> &kits)
{
    std::vector<const PLNKit *> classes;
    for (const KitArgument &kit : kits) {
        // Null entries of either kind are dropped. An instance is replaced by its class, so the
        // rest of the start works on classes only.
        if (const auto *cls = std::get_if<const PLNKit *>(&kit)) {
            if (*cls)
                classes.push_back(*cls);
        } else if (const auto *instance = std::get_if<const PLNKitInstance *>(&kit)) {
            if (*instance)
                classes.push_back(&(*instance)->kitClass());
        }
    }
    return classes;
}

void Plinth::validatePLNKitConformance(const std::vector<const PLNKit *> &kits)
{
    // Kits that conform pass. A legacy kit with a shared instance always logs an upgrade request
    // and passes only if it answers start, bundle identifier and version. Anything else throws and
    // ends the start.
    for (const PLNKit *kit : kits) {
        if (kit->conformsToPLNKit())
            continue;
        if (PLNLegacyKitInstance *instance = kit->sharedInstance()) {
            const bool complete = instance->respondsToStart()
                                  && instance->respondsToBundleIdentifier()
                                  && instance->respondsToVersion();
            tel::SystemLog::log(std::string("[") + kClassName
                                + "] Please upgrade to the latest version of \"" + kit->className()
                                + "\"");
            if (complete)
                continue;
        }
        throw PLNException(std::string("[") + kClassName + "] It appears that \"" + kit->className()
                           + "\" is not a valid Plinth Kit. Please make sure you only pass Plinth "
                             "Kits to [Plinth with:].");
    }
}

std::vector<const PLNKit *>
Plinth::kitClassesByAddingDialpadIfFound(std::vector<const PLNKit *> kits)
{
    // Dialpad is appended only when its class exists in the process and is not already listed.
    const PLNKit *dialpad = PLNKit::classNamed("Dialpad");
    if (dialpad && !contains(kits, dialpad))
        kits.push_back(dialpad);
    return kits;
}

std::vector<const PLNKit *> Plinth::kitClassesByAddingTallyIfFound(std::vector<const PLNKit *> kits)
{
    const PLNKit *faultline = PLNKit::classNamed("Faultline");
    const PLNKit *tally = PLNKit::classNamed("Tally");
    // Tally follows Faultline. Both classes must exist, Faultline must already be in the list, and
    // Tally must conform and not be listed yet.
    if (faultline && tally && contains(kits, faultline) && tally->conformsToPLNKit()
        && !contains(kits, tally))
        kits.push_back(tally);
    return kits;
}

std::vector<const PLNKit *>
Plinth::kitClassesByEnsuringScreenlyIsFirst(std::vector<const PLNKit *> kits)
{
    const PLNKit *screenly = PLNKit::classNamed("Screenly");
    const auto it = std::find(kits.begin(), kits.end(), screenly);
    // rotate moves Screenly to the front and keeps the others in order, e.g. [A, B, S, C] becomes
    // [S, A, B, C]. The list holds no nulls, so a missing Screenly class finds nothing.
    if (screenly && it != kits.end())
        std::rotate(kits.begin(), it, it + 1);
    return kits;
}

std::vector<const PLNKit *> Plinth::kitClassesByAddingAdNetIfFound(std::vector<const PLNKit *> kits)
{
    // AdNetKit is added whenever the ADNMobileAds class is present.
    if (PLNKit::classNamed("ADNMobileAds"))
        kits.push_back(&AdNetKit::shared());
    return kits;
}

void Plinth::initializeKit(const PLNKit *kit)
{
    if (!kit)
        return;
    // A conforming kit is initialised only if it responds to initializeIfNeeded. A legacy kit is
    // started through its shared instance instead.
    if (kit->conformsToPLNKit()) {
        if (kit->respondsToInitializeIfNeeded())
            const_cast<PLNKit *>(kit)->initializeIfNeeded();
        return;
    }
    if (PLNLegacyKitInstance *instance = kit->sharedInstance())
        instance->start();
}

std::map<std::string, std::string> Plinth::kitVersionsByKitBundleIdentifier() const
{
    std::map<std::string, std::string> versions;
    for (const PLNKit *kit : kitClasses()) {
        if (kit->conformsToPLNKit()) {
            // Kits sharing a bundle identifier overwrite one another. The SDK's own entry is
            // written last, so it wins over any kit using the same identifier.
            versions[kit->bundleIdentifier()] = kit->kitDisplayVersion();
        } else if (PLNLegacyKitInstance *instance = kit->sharedInstance()) {
            versions[instance->bundleIdentifier()] = instance->version();
        }
    }
    versions[kSDKBundleIdentifier] = kSDKVersion;
    if (tel::SystemLog::isDebugEnabled()) {
        // The map is ordered by identifier, e.g. {"io.plinth.sdk.mac" = "1.7.2";}.
        std::string text = "{";
        for (const auto &[id, version] : versions)
            text += "\n    \"" + id + "\" = \"" + version + "\";";
        tel::SystemLog::debug("[Plinth] Initialized with kit versions: " + text + "\n}");
    }
    return versions;
}

void Plinth::onboardAppAndDownloadSettings()
{
    // APIKey() is called again here but returns the cached value when one was set during start().
    if (PLNSettingsOnboardingManager *manager = settingsAndOnboardingManager())
        manager->beginSettingsAndOnboardingOperations(APIKey(), kitVersionsByKitBundleIdentifier());
}

std::optional<nlohmann::json> Plinth::settings() const
{
    PLNSettingsOnboardingManager *manager = settingsAndOnboardingManager();
    if (!manager)
        return std::nullopt;
    return manager->settingsModel().settingsDictionary();
}

std::optional<std::string> Plinth::readInstallationUUID()
{
    const auto value =
        FLTUserDefaults::standardUserDefaults().objectForKeyByMigratingFromNSUserDefaults(
            kInstallationUUIDKey);
    // An empty stored string counts as absent, which leads to a new UUID and a first-install flag.
    if (value && value->isString() && !value->string()->empty())
        return *value->string();
    return std::nullopt;
}

std::string Plinth::generateInstallationUUID()
{
    std::string uuid = PLNGenerateUUIDString();
    FLTUserDefaults &store = FLTUserDefaults::standardUserDefaults();
    // Written and synchronised before returning, so the same ID is read back on the next launch.
    store.setString(uuid, kInstallationUUIDKey);
    store.synchronize();
    return uuid;
}

tel::PlistValue::Dictionary
Plinth::validPlinthConfigFromInfoPlist(const std::optional<tel::PlistValue> &info)
{
    // In Hearth mode no Info.plist section is required. The empty result makes
    // configurationDictionaryForKitClass() find no kits.
    if (hearthMode())
        return {};
    if (!info || !info->isDictionary())
        throw PLNException(std::string("[") + kClassName + "] Cannot find Info.plist.");
    const tel::PlistValue *plinth = info->find("Plinth");
    if (!plinth || !plinth->isDictionary())
        throw PLNException(std::string("[") + kClassName
                           + "] Value of Info.plist key \"Plinth\" must be a NSDictionary.");
    const tel::PlistValue *kits = plinth->find("Kits");
    // A missing or non-array Kits value only logs; the configuration is still accepted.
    if (!kits || !kits->isArray())
        tel::SystemLog::log(std::string("[Plinth] [") + kClassName + "] Value of Info.plist["
                            + kClassName + "][Kits] should be a NSArray.");
    const tel::PlistValue *key = plinth->find("APIKey");
    if (!key || !key->isString())
        throw PLNException(std::string("[") + kClassName + "] Value of Info.plist[" + kClassName
                           + "][APIKey] must contain your " + kClassName + " API Key.");
    // Mode 1 is set only after the dictionary has passed its checks. hostReadyToConfigureSDK()
    // stays out when it sees mode 1.
    setInstallationMode(1);
    return *plinth->dictionary();
}

void Plinth::hostReadyToConfigureSDK()
{
    // Only once, like the observer it stands for.
    static std::atomic<bool> fired{false};
    // exchange lets exactly one caller proceed, whether that is the notification or a direct call.
    if (fired.exchange(true))
        return;
    Plinth &sdk = sharedSDK();
    // An Info.plist Plinth key, or a configuration already validated into mode 1, means the
    // application configures the client itself.
    if (tel::AppInfo::objectForInfoDictionaryKey("Plinth") || sdk.installationMode() == 1)
        return;
    // Mode 2 makes hearthMode() true. APIKey() then derives the key from BEACON_APP_ID, and the
    // configuration check returns an empty dictionary.
    sdk.setInstallationMode(2);
    const std::string key = "hearth_faultline_collection_enabled";
    if (const auto enabled = tel::AppInfo::objectForInfoDictionaryKey(key)) {
        // Collection stays on unless the value is a string or number whose toBool() is false.
        // Other types are ignored.
        if ((enabled->isString() || enabled->isNumber()) && !enabled->toBool()) {
            tel::SystemLog::debug("[Plinth] Faultline initialization disabled via Info.plist key "
                                  + key);
            return;
        }
    }
    const PLNKit *faultline = PLNKit::classNamed("Faultline");
    if (!faultline) {
        tel::SystemLog::log(
            std::string("[Plinth] [") + kClassName
            + "] Attempting to initialize Faultline via Hearth but could not find Faultline.");
        return;
    }
    // If the application already called with(), this call only logs, and mode 2 stays set.
    with({faultline});
}
