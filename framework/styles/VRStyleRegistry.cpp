/*
 * Keeps the process-wide library of shared styles. It holds a key-to-style map plus an ordered
 * list of named categories that hold style keys. The default category always lists every
 * registered style, and "Recently Used" is trimmed to `kRecentlyUsedCount`. Adding or removing a
 * style keeps the style's registered flag in step with the map. Changes post a notification so
 * menus can rebuild. The library round-trips through a JSON file, and `readFromFile` checks the
 * whole file before changing anything.
 */
#include "framework/styles/VRStyleRegistry.h"

#include "framework/base/VRConstants.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRHatching.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"
#include "platform/QntPaths.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPixmap>

#include <algorithm>
#include <utility>

namespace {
// Files above this size are refused before parsing.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
constexpr int kMaxStyles = 100000;
constexpr int kMaxCategories = 10000;
constexpr int kMaxCategoryName = 200;

// Wraps a message as the failure value of a `VRResult`.
VRError error(const QString &message)
{
    return VRError{message};
}

// Holds the note about an unreadable library file set aside by `loadDefaults` until
// `takeSetAsideLibrary` collects it.
std::optional<VRStyleRegistry::SetAsideLibrary> &setAsideLibrary()
{
    static std::optional<VRStyleRegistry::SetAsideLibrary> library;
    return library;
}
} // namespace

// Every registry starts with the default category first and "Recently Used" second;
// `resetRegistry` and a replacing read rebuild the same pair.
VRStyleRegistry::VRStyleRegistry()
{
    m_categories.append({kVRDefaultCategoryName, {}});
    m_categories.append({recentlyUsedCategoryName(), {}});
}

VRStyleRegistry &VRStyleRegistry::sharedStyleRegistry()
{
    // Deliberately never deleted, so the styles it holds outlive any static destructors that might
    // still use them.
    static VRStyleRegistry *registry = new VRStyleRegistry; // lives as long as the process
    return *registry;
}

QString VRStyleRegistry::recentlyUsedCategoryName()
{
    return QStringLiteral("Recently Used");
}

QString VRStyleRegistry::defaultRegistryPath()
{
    return QntPaths::applicationSupportFolder() + QStringLiteral("/Styles/Registry.styles");
}

// Linear search in category order. The returned pointer lives only until `m_categories` is next
// appended to or has entries removed.
QStringList *VRStyleRegistry::keysOf(const QString &category)
{
    for (auto &entry : m_categories) {
        if (entry.first == category)
            return &entry.second;
    }
    return nullptr;
}

const QStringList *VRStyleRegistry::keysOf(const QString &category) const
{
    for (const auto &entry : m_categories) {
        if (entry.first == category)
            return &entry.second;
    }
    return nullptr;
}

void VRStyleRegistry::flagPossibleUIChange()
{
    NotificationCenter::defaultCenter().post(kVRStyleRegistryDidFlagPossibleUIChange, this);
}

// Marks the style sharable and locked, and indexes it under its unique key. Any other style
// already under that key loses its registered flag, so only the stored style claims registration.
// It posts no notification; callers do that.
void VRStyleRegistry::addStyle(const VRStyleRef &style)
{
    // Filing a style in the library is no edit of any drawing: nothing goes on an undo stack.
    style->m_sharable = true;
    style->m_locked = true;
    style->setRegistered(true);
    const QString key = style->uniqueKey();
    // Re-adding the same object keeps it registered.
    if (const auto old = m_styles.value(key); old && old != style)
        old->setRegistered(false);
    m_styles.insert(key, style);
    // The default category is created by every constructor and reset path, so `all` is never null
    // here.
    QStringList *all = keysOf(kVRDefaultCategoryName);
    if (!all->contains(key))
        all->append(key);
}

// Drops the key from every category, including the default one and "Recently Used".
void VRStyleRegistry::removeStyle(const QString &key)
{
    if (const VRStyleRef style = m_styles.take(key))
        style->setRegistered(false);
    for (auto &entry : m_categories)
        entry.second.removeAll(key);
}

void VRStyleRegistry::registerStyle(VRStyleRef style)
{
    if (!style)
        return;
    VRStyleRegistry &registry = sharedStyleRegistry();
    registry.addStyle(style);
    registry.flagPossibleUIChange();
}

// Does nothing when a different style is stored under the same key, so a stale object cannot
// remove its replacement.
void VRStyleRegistry::unregisterStyle(const VRStyleRef &style)
{
    if (!style)
        return;
    VRStyleRegistry &registry = sharedStyleRegistry();
    if (registry.m_styles.value(style->uniqueKey()) != style)
        return;
    registry.removeStyle(style->uniqueKey());
    registry.flagPossibleUIChange();
}

// Leaves the registry as a fresh one would be: empty, with only the two standard categories.
void VRStyleRegistry::resetRegistry()
{
    VRStyleRegistry &registry = sharedStyleRegistry();
    for (const VRStyleRef &style : std::as_const(registry.m_styles))
        style->setRegistered(false);
    registry.m_styles.clear();
    registry.m_categories.clear();
    registry.m_categories.append({kVRDefaultCategoryName, {}});
    registry.m_categories.append({recentlyUsedCategoryName(), {}});
    registry.flagPossibleUIChange();
}

// Uses the saved library when it reads cleanly, and then adds no standard styles. When the file is
// missing or unreadable it adds every standard style whose key is not yet taken. A failed read
// leaves the registry unchanged, because `readFromFile` checks the file before applying it.
void VRStyleRegistry::loadDefaults()
{
    VRStyleRegistry &registry = sharedStyleRegistry();
    const QString path = defaultRegistryPath();
    if (QFileInfo::exists(path)) {
        const VRResult<void> read = registry.readFromFile(path, ReplaceRegistry);
        if (read.ok())
            return;
        // The next save would replace the unreadable file: keep it aside instead of losing it,
        // apart from any kept before.
        const QString stem =
            path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        // Suffixes -2, -3 and so on make the name unique if two failures share a millisecond.
        QString aside = stem;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = stem + QStringLiteral("-%1").arg(n);
        // If the rename fails the path is left empty, so the note records only the reason.
        const bool moved = QFile::rename(path, aside);
        setAsideLibrary() = SetAsideLibrary{read.errorMessage(), moved ? aside : QString()};
        qWarning("vr: the style library could not be read (%s); %s",
                 qPrintable(read.errorMessage()),
                 moved ? qPrintable(QStringLiteral("kept it as \"%1\"").arg(aside))
                       : "it could not be set aside");
    }
    // Start from the standard library.
    for (const VRStyleRef &style : standardStyles()) {
        if (!registry.m_styles.contains(style->uniqueKey()))
            registry.addStyle(style);
    }
    registry.flagPossibleUIChange();
}

// Returns the note once and clears it, so later calls get nullopt.
std::optional<VRStyleRegistry::SetAsideLibrary> VRStyleRegistry::takeSetAsideLibrary()
{
    return std::exchange(setAsideLibrary(), std::nullopt);
}

// Creates the folder first, then writes through `AtomicFile`, so a failed save does not leave a
// half-written library.
VRResult<void> VRStyleRegistry::saveDefaults()
{
    const QString path = defaultRegistryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return error(QStringLiteral("The folder for the style library could not be created."));
    return sharedStyleRegistry().writeToFile(path, true);
}

// Moves the key to the front of "Recently Used" and trims the tail. For example [a, b, c] with key
// b becomes [b, a, c]. The category is recreated at the end if `removeCategory` deleted it.
// Unknown keys change nothing and return null.
VRStyleRef VRStyleRegistry::styleForKeyAddingToRecentlyUsed(const QString &key)
{
    VRStyleRegistry &registry = sharedStyleRegistry();
    VRStyleRef style = registry.styleForKey(key);
    if (!style)
        return nullptr;
    QStringList *recent = registry.keysOf(recentlyUsedCategoryName());
    if (!recent) {
        registry.m_categories.append({recentlyUsedCategoryName(), {}});
        recent = &registry.m_categories.last().second;
    }
    recent->removeAll(key);
    recent->prepend(key);
    while (recent->size() > kRecentlyUsedCount)
        recent->removeLast();
    registry.flagPossibleUIChange();
    return style;
}

// Builds new style objects on every call, so the caller owns them until they are registered.
QList<VRStyleRef> VRStyleRegistry::standardStyles()
{
    QList<VRStyleRef> styles;
    auto make = [&](const QString &key, const QString &name) {
        auto style = VRStyle::create();
        style->setUniqueKey(key);
        style->setName(name);
        styles.append(style);
        return style;
    };
    make(QStringLiteral("QNT-STANDARD-BLACK-STROKE"), QStringLiteral("Black Stroke"))
        ->addRenderer(VRStroke::strokeWithWidth(1.0, Qt::black));
    auto basic = make(QStringLiteral("QNT-STANDARD-BASIC-SHAPE"), QStringLiteral("Basic Shape"));
    basic->addRenderer(VRFill::fillWithColour(Qt::white));
    basic->addRenderer(VRStroke::strokeWithWidth(1.0, Qt::black));
    auto blue = make(QStringLiteral("QNT-STANDARD-BLUE-FILL"), QStringLiteral("Blue Fill"));
    blue->addRenderer(VRFill::fillWithColour(QColor(164, 196, 240)));
    blue->addRenderer(VRStroke::strokeWithWidth(1.0, QColor(40, 80, 150)));
    auto shadowed =
        make(QStringLiteral("QNT-STANDARD-SHADOWED-BOX"), QStringLiteral("Shadowed Box"));
    auto shadowFill = VRFill::fillWithColour(QColor(255, 250, 220));
    shadowFill->setShadow(VRStyle::defaultShadow());
    shadowed->addRenderer(shadowFill);
    shadowed->addRenderer(VRStroke::strokeWithWidth(1.0, QColor(90, 90, 90)));
    auto gradient = make(QStringLiteral("QNT-STANDARD-GRADIENT"), QStringLiteral("Soft Gradient"));
    gradient->addRenderer(VRFill::fillWithGradient(VRGradient::gradientWithStartingColor(
        Qt::white, QColor(190, 205, 225), VRGradient::Linear, 90.0)));
    gradient->addRenderer(VRStroke::strokeWithWidth(1.0, QColor(80, 90, 110)));
    auto dashed = make(QStringLiteral("QNT-STANDARD-DASHED-LINE"), QStringLiteral("Dashed Line"));
    auto dashStroke = VRStroke::strokeWithWidth(1.0, Qt::black);
    // Uses the first registered dash, so this stroke shares that dash object.
    dashStroke->setDash(VRStrokeDash::registeredDashes().first());
    dashed->addRenderer(dashStroke);
    auto arrow = make(QStringLiteral("QNT-STANDARD-ARROW"), QStringLiteral("Arrow"));
    auto arrowStroke = std::make_shared<VRArrowStroke>();
    // Sets an arrow head at the end only; the start keeps the default.
    arrowStroke->setArrowHeadAtEnd(1);
    arrow->addRenderer(arrowStroke);
    auto hatched = make(QStringLiteral("QNT-STANDARD-HATCHED"), QStringLiteral("Hatched"));
    hatched->addRenderer(VRFill::fillWithColour(Qt::white));
    hatched->addRenderer(std::make_shared<VRHatching>());
    hatched->addRenderer(VRStroke::strokeWithWidth(1.0, Qt::black));
    return styles;
}

VRStyleRef VRStyleRegistry::styleForKey(const QString &key) const
{
    return m_styles.value(key);
}

QString VRStyleRegistry::styleNameForKey(const QString &key) const
{
    const VRStyleRef style = styleForKey(key);
    return style ? style->name() : QString();
}

QStringList VRStyleRegistry::allCategories() const
{
    QStringList names;
    for (const auto &entry : m_categories)
        names.append(entry.first);
    return names;
}

// Keys keep their category order, which for the default category is registration order.
QStringList VRStyleRegistry::allKeysInCategory(const QString &category) const
{
    const QStringList *keys = keysOf(category);
    return keys ? *keys : QStringList();
}

QStringList VRStyleRegistry::allSortedKeysInCategory(const QString &category) const
{
    QStringList keys = allKeysInCategory(category);
    // The stable sort keeps category order among styles with equal names.
    std::stable_sort(keys.begin(), keys.end(), [this](const QString &a, const QString &b) {
        return QString::localeAwareCompare(styleNameForKey(a), styleNameForKey(b)) < 0;
    });
    return keys;
}

// Skips keys whose style is no longer registered.
QList<VRStyleRef> VRStyleRegistry::objectsInCategory(const QString &category) const
{
    QList<VRStyleRef> styles;
    for (const QString &key : allKeysInCategory(category)) {
        if (VRStyleRef style = styleForKey(key))
            styles.append(style);
    }
    return styles;
}

bool VRStyleRegistry::keyExistsInCategory(const QString &key, const QString &category) const
{
    const QStringList *keys = keysOf(category);
    return keys && keys->contains(key);
}

void VRStyleRegistry::addCategory(const QString &category)
{
    // Names that are empty, longer than 200 characters or already used are ignored silently.
    if (category.isEmpty() || category.size() > kMaxCategoryName || keysOf(category))
        return;
    m_categories.append({category, {}});
    flagPossibleUIChange();
}

// Only the default category is protected. "Recently Used" can be removed, and
// `styleForKeyAddingToRecentlyUsed` recreates it on demand.
void VRStyleRegistry::removeCategory(const QString &category)
{
    if (category == kVRDefaultCategoryName)
        return;
    const auto before = m_categories.size();
    m_categories.removeIf([&](const auto &entry) { return entry.first == category; });
    if (m_categories.size() != before)
        flagPossibleUIChange();
}

// Ignored when either name is the default category or the new name is empty, too long or already
// used. It notifies only when the old name was found.
void VRStyleRegistry::renameCategory(const QString &category, const QString &to)
{
    if (category == kVRDefaultCategoryName || to == kVRDefaultCategoryName || to.isEmpty()
        || to.size() > kMaxCategoryName || keysOf(to))
        return;
    for (auto &entry : m_categories) {
        if (entry.first == category) {
            entry.first = to;
            flagPossibleUIChange();
            return;
        }
    }
}

// Only registered styles can be filed. The default category is not a target, because `addStyle`
// maintains it. A missing category is created only when `createCategory` is set and the name is
// acceptable. It notifies even when the key was already there.
void VRStyleRegistry::addKey(const QString &key, const QString &toCategory, bool createCategory)
{
    if (!m_styles.contains(key) || toCategory == kVRDefaultCategoryName)
        return;
    QStringList *keys = keysOf(toCategory);
    if (!keys) {
        if (!createCategory || toCategory.isEmpty() || toCategory.size() > kMaxCategoryName)
            return;
        m_categories.append({toCategory, {}});
        keys = &m_categories.last().second;
    }
    if (!keys->contains(key))
        keys->append(key);
    flagPossibleUIChange();
}

// Notifies only when the key was actually present.
void VRStyleRegistry::removeKey(const QString &key, const QString &fromCategory)
{
    if (fromCategory == kVRDefaultCategoryName)
        return;
    if (QStringList *keys = keysOf(fromCategory); keys && keys->removeAll(key) > 0)
        flagPossibleUIChange();
}

// The menu is parented to `parent`, which deletes it. It has one submenu per category in category
// order, with styles sorted by name and each action's data set to the style key.
QMenu *VRStyleRegistry::managedStylesMenu(QWidget *parent,
                                          std::function<void(QAction *)> itemAction) const
{
    auto *menu = new QMenu(parent);
    for (const auto &entry : m_categories) {
        QMenu *submenu = menu->addMenu(entry.first);
        for (const QString &key : allSortedKeysInCategory(entry.first)) {
            const VRStyleRef style = styleForKey(key);
            if (!style)
                continue;
            QAction *action = submenu->addAction(
                QIcon(QPixmap::fromImage(style->styleSwatchWithSize(QSizeF(22, 22), -1))),
                style->name());
            action->setData(key);
            if (itemAction)
                QObject::connect(action, &QAction::triggered, action,
                                 [action, itemAction] { itemAction(action); });
        }
    }
    return menu;
}

// Writes the styles in default-category order, with all categories by name and key lists and the
// image table collected by `toJson`. With `atomically` the write goes through `AtomicFile`;
// otherwise the file is truncated and written in place.
VRResult<void> VRStyleRegistry::writeToFile(const QString &path, bool atomically) const
{
    QJsonObject images;
    QJsonArray styles;
    // Only styles listed in the default category are saved.
    for (const QString &key : allKeysInCategory(kVRDefaultCategoryName)) {
        if (const VRStyleRef style = styleForKey(key))
            styles.append(style->toJson(images));
    }
    QJsonArray categories;
    for (const auto &entry : m_categories)
        categories.append(
            QJsonObject{{"name", entry.first}, {"keys", QJsonArray::fromStringList(entry.second)}});
    const QJsonObject root{{"format", "quintora.styles"},
                           {"version", 1},
                           {"categories", categories},
                           {"styles", styles},
                           {"images", images}};
    const QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (atomically) {
        // `AtomicFile::write` returns a reason on failure and nothing on success.
        if (const auto why = AtomicFile::write(path, data))
            return error(QStringLiteral("The style library could not be saved to \"%1\": %2")
                             .arg(path, *why));
        return {};
    }
    QFile file(path);
    // A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return error(QStringLiteral("The style library could not be saved to \"%1\": %2")
                         .arg(path, file.errorString()));
    return {};
}

// Works in two phases. It first parses and checks the whole file: format tag, version 1, every
// style record, unique keys, and categories that name only styles in the file. Any failure returns
// before the registry changes. Only then does it replace or merge styles and categories and notify
// once.
VRResult<void> VRStyleRegistry::readFromFile(const QString &path, int mergeOptions,
                                             VRStyleMergeDelegate *mergeDelegate)
{
    // `mergeOptions` must lie between `ReplaceRegistry` and `KeepExisting`.
    if (mergeOptions < ReplaceRegistry || mergeOptions > KeepExisting)
        return error(QStringLiteral("Unknown merge option %1.").arg(mergeOptions));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return error(QStringLiteral("The style library \"%1\" could not be opened: %2")
                         .arg(path, file.errorString()));
    if (file.size() > kMaxFileBytes)
        return error(QStringLiteral("The style library \"%1\" is too large.").arg(path));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return error(QStringLiteral("The style library \"%1\" is not a readable file: %2")
                         .arg(path, parseError.error != QJsonParseError::NoError
                                        ? parseError.errorString()
                                        : QStringLiteral("no JSON object")));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String("quintora.styles"))
        return error(QStringLiteral("The file \"%1\" is not a Quintora style library.").arg(path));
    const QJsonValue version = root.value(QStringLiteral("version"));
    // Rejects versions that are missing, fractional or below 1 with one message. Later versions
    // get a separate message below.
    if (!version.isDouble() || version.toDouble() < 1
        || version.toDouble() != std::floor(version.toDouble()))
        return error(QStringLiteral("version: expected a whole number of at least 1"));
    if (version.toDouble() > 1)
        return error(QStringLiteral("This style library was made by a newer version of Quintora."));

    // A missing image table reads as empty, so any image key in a style then fails.
    const QJsonObject images = root.value(QStringLiteral("images")).toObject();
    const QJsonValue stylesValue = root.value(QStringLiteral("styles"));
    if (!stylesValue.isArray() || stylesValue.toArray().size() > kMaxStyles)
        return error(
            QStringLiteral("styles: expected a list of at most %1 style records").arg(kMaxStyles));
    QList<VRStyleRef> incoming;
    QHash<QString, VRStyleRef> incomingByKey;
    // One cache for the whole file, so the pixel budget limits all of its images together and a
    // repeated image decodes once.
    const auto decoded = std::make_shared<VRStyleCoding::DecodedImages>();
    const QJsonArray styles = stylesValue.toArray();
    for (qsizetype i = 0; i < styles.size(); ++i) {
        const QString where = QStringLiteral("styles[%1]").arg(i);
        if (!styles.at(i).isObject())
            return error(where + QStringLiteral(": expected a style record"));
        const QJsonObject record = styles.at(i).toObject();
        if (!record.value(QStringLiteral("key")).isString()
            || record.value(QStringLiteral("key")).toString().isEmpty())
            return error(where + QStringLiteral(".key: expected the style's key"));
        auto style = VRStyle::fromJson(record, images, where, decoded);
        if (!style)
            return error(style.errorMessage());
        // A second use of a key is refused rather than silently overwriting the first.
        if (incomingByKey.contains(style.value()->uniqueKey()))
            return error(where + QStringLiteral(".key: the key is used twice"));
        incoming.append(style.value());
        incomingByKey.insert(style.value()->uniqueKey(), style.value());
    }
    QList<std::pair<QString, QStringList>> categories;
    const QJsonValue categoriesValue = root.value(QStringLiteral("categories"));
    // A missing category list is allowed, in which case the incoming styles appear only in the
    // default category.
    if (!categoriesValue.isUndefined()) {
        const QJsonArray list = categoriesValue.toArray();
        if (!categoriesValue.isArray() || list.size() > kMaxCategories)
            return error(QStringLiteral("categories: expected a list of at most %1 categories")
                             .arg(kMaxCategories));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString where = QStringLiteral("categories[%1]").arg(i);
            const QJsonObject entry = list.at(i).toObject();
            const QString name = entry.value(QStringLiteral("name")).toString();
            // `toObject` and `toString` give empty values for wrong types, and the empty name then
            // fails the check.
            if (!list.at(i).isObject() || name.isEmpty() || name.size() > kMaxCategoryName)
                return error(where
                             + QStringLiteral(".name: expected a name of 1 to %1 characters")
                                   .arg(kMaxCategoryName));
            const QJsonValue keysValue = entry.value(QStringLiteral("keys"));
            if (!keysValue.isArray())
                return error(where + QStringLiteral(".keys: expected a list of style keys"));
            QStringList keys;
            const QJsonArray keyList = keysValue.toArray();
            for (qsizetype k = 0; k < keyList.size(); ++k) {
                if (!keyList.at(k).isString() || !incomingByKey.contains(keyList.at(k).toString()))
                    return error(
                        where
                        + QStringLiteral(".keys[%1]: expected the key of a style in the file")
                              .arg(k));
                // Repeated keys within one category are dropped, keeping the first position.
                if (!keys.contains(keyList.at(k).toString()))
                    keys.append(keyList.at(k).toString());
            }
            categories.append({name, keys});
        }
    }

    // The file is sound: apply it.
    if (mergeOptions == ReplaceRegistry) {
        for (const VRStyleRef &style : std::as_const(m_styles))
            style->setRegistered(false);
        m_styles.clear();
        m_categories.clear();
        m_categories.append({kVRDefaultCategoryName, {}});
        m_categories.append({recentlyUsedCategoryName(), {}});
    }
    for (const VRStyleRef &style : std::as_const(incoming)) {
        const VRStyleRef existing = m_styles.value(style->uniqueKey());
        // When a style already holds the key, the delegate decides first. If there is no delegate,
        // or it returns nullopt, the style is replaced unless the option is `KeepExisting`. Under
        // `ReplaceRegistry` the map was just cleared, so this never arises.
        if (existing) {
            std::optional<bool> replace =
                mergeDelegate ? mergeDelegate->shouldReplaceStyle(existing, style) : std::nullopt;
            if (!replace.value_or(mergeOptions != KeepExisting))
                continue;
            // `addStyle` would also clear the flag. The old style is unregistered here before the
            // new one takes the key.
            existing->setRegistered(false);
        }
        addStyle(style);
    }
    // Categories merge by name into existing ones, keeping existing keys first. A key is added
    // only if its style is registered.
    for (const auto &entry : std::as_const(categories)) {
        if (entry.first == kVRDefaultCategoryName)
            continue; // it holds every registered style anyway
        QStringList *keys = keysOf(entry.first);
        if (!keys) {
            m_categories.append({entry.first, {}});
            keys = &m_categories.last().second;
        }
        for (const QString &key : entry.second) {
            if (!keys->contains(key) && m_styles.contains(key))
                keys->append(key);
        }
        if (entry.first == recentlyUsedCategoryName()) {
            // A merged "Recently Used" could exceed the limit, so its oldest entries are dropped.
            while (keys->size() > kRecentlyUsedCount)
                keys->removeLast();
        }
    }
    flagPossibleUIChange();
    return {};
}
