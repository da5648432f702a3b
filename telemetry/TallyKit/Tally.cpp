/*
 * Exposes the static analytics calls of the Tally kit and routes each one to a process-wide
 * controller. A kit description is registered with the client during static initialization.
 * Starting runs once and creates the controller; after that each log method builds its event and
 * hands it to the controller. Before start, or in Hearth mode, the event methods record nothing;
 * Hearth mode adds a log line. The controller pointer is guarded by a mutex, so it can be read and
 * replaced from any thread.
 */
#include "Tally.h"

#include "TLYCrashEvent.h"
#include "TLYCustomEvent.h"
#include "TLYLogger.h"
#include "TLYTallyController.h"

#include "telemetry/core/Plinth.h"
#include "telemetry/platform/SystemLog.h"

namespace {

// Describes the kit to the client's registry: name, bundle identifier and versions come from
// Tally's constants, and initializeIfNeeded forwards to the static Tally::initializeIfNeeded.
class TallyClass : public PLNKit
{
public:
    std::string className() const override { return "Tally"; }
    std::string bundleIdentifier() const override { return Tally::kBundleIdentifier; }
    std::string kitDisplayVersion() const override { return Tally::kDisplayVersion; }
    std::optional<std::string> kitBuildVersion() const override { return Tally::kBuildVersion; }
    bool respondsToInitializeIfNeeded() const override { return true; }
    void initializeIfNeeded() override { Tally::initializeIfNeeded(); }
};

// Registered when the kit is linked in, so that the client's start finds it by name.
[[maybe_unused]] const bool g_registered = (Tally::metaClass(), true);

} // namespace

const PLNKit &Tally::metaClass()
{
    return PLNKit::registeredKit<TallyClass>();
}

Tally &Tally::sharedInstance()
{
    // Allocated once and never deleted, so the instance and the controller it holds are not
    // destroyed at process exit; the function-local static makes the first call thread-safe.
    static Tally *shared = new Tally;
    return *shared;
}

void Tally::startWithBetaToken(const std::optional<std::string> &betaToken)
{
    sharedInstance().start(betaToken);
}

void Tally::start(const std::optional<std::string> &betaToken)
{
    // Only the first call's token is used; later calls, with any token, do nothing.
    std::call_once(m_started, [this, &betaToken] {
        // Debug mode is set before the first log line, so that line already follows the client's
        // setting.
        TLYLogger::sharedLogger().setDebugMode(Plinth::sharedSDK().debug());
        TLYLogger::sharedLogger().log("Initialized");
        setTallyController(TLYTallyController::create(betaToken));
    });
}

void Tally::initializeIfNeeded()
{
    // When the Faultline kit is present and conforms, initialization is handed to it instead of
    // starting Tally here.
    const PLNKit *faultline = PLNKit::classNamed("Faultline");
    if (faultline && faultline->conformsToPLNKit()) {
        // classNamed returns a const description; the cast is needed to call the non-const
        // initializeIfNeeded.
        const_cast<PLNKit *>(faultline)->initializeIfNeeded();
        return;
    }
    // Started with no beta token; a later start with a token does nothing because of the
    // call_once.
    startWithBetaToken(std::nullopt);
}

std::shared_ptr<TLYTallyController> Tally::tallyController() const
{
    // Returns a copy of the shared pointer, so the caller keeps the controller alive even if it is
    // swapped out meanwhile.
    std::lock_guard lock(m_mutex);
    return m_tallyController;
}

std::shared_ptr<TLYTallyController>
Tally::setTallyController(std::shared_ptr<TLYTallyController> controller)
{
    std::lock_guard lock(m_mutex);
    // The old controller goes back to the caller and is released after the lock is dropped, so its
    // destructor, which waits for its queue, does not run while m_mutex is held.
    std::swap(m_tallyController, controller);
    return controller;
}

bool Tally::unavailableInHearthMode(const char *method)
{
    // Every event method below checks this first and returns when it is true; the method name
    // passed in only goes into the log line.
    if (!Plinth::sharedSDK().hearthMode())
        return false;
    TLYLogger::sharedLogger().log(std::string(method)
                                  + " is not supported when using Faultline through Hearth.");
    return true;
}

void Tally::record(TLYEventPointer event)
{
    // Before start has made a controller, the event is dropped without a log line.
    if (const auto controller = sharedInstance().tallyController())
        controller->logEvent(std::move(event));
}

void Tally::logSignUpWithMethod(Text method, std::optional<bool> success,
                                const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logSignUpWithMethod:success:customAttributes:"))
        return;
    record(TLYPredefinedEvent::signUpEventWithMethod(std::move(method), success, customAttributes));
}

void Tally::logLoginWithMethod(Text method, std::optional<bool> success,
                               const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logLoginWithMethod:success:customAttributes:"))
        return;
    record(TLYPredefinedEvent::loginEventWithMethod(std::move(method), success, customAttributes));
}

void Tally::logShareWithMethod(Text method, Text contentName, Text contentType, Text contentId,
                               const Attributes &customAttributes)
{
    if (unavailableInHearthMode(
            "logShareWithMethod:contentName:contentType:contentId:customAttributes:"))
        return;
    record(TLYPredefinedEvent::shareEventWithMethod(std::move(method), std::move(contentName),
                                                    std::move(contentType), std::move(contentId),
                                                    customAttributes));
}

void Tally::logInviteWithMethod(Text method, const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logInviteWithMethod:customAttributes:"))
        return;
    record(TLYPredefinedEvent::inviteEventWithMethod(std::move(method), customAttributes));
}

void Tally::logPurchaseWithPrice(std::optional<TLYDecimal> price, Text currency,
                                 std::optional<bool> success, Text itemName, Text itemType,
                                 Text itemId, const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logPurchaseWithPrice:currency:success:itemName:itemType:itemId:"
                                "customAttributes:"))
        return;
    // Price and text fields are moved into the event; success and the attributes are passed as
    // they are.
    record(TLYPredefinedEvent::purchaseEventWithPrice(
        std::move(price), std::move(currency), success, std::move(itemName), std::move(itemType),
        std::move(itemId), customAttributes));
}

void Tally::logLevelStart(Text levelName, const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logLevelStart:customAttributes:"))
        return;
    record(
        TLYPredefinedEvent::levelStartEventWithLevelName(std::move(levelName), customAttributes));
}

void Tally::logLevelEnd(Text levelName, const Value &score, std::optional<bool> success,
                        const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logLevelEnd:score:success:customAttributes:"))
        return;
    record(TLYPredefinedEvent::levelEndEventWithLevelName(std::move(levelName), score, success,
                                                          customAttributes));
}

void Tally::logAddToCartWithPrice(std::optional<TLYDecimal> price, Text currency, Text itemName,
                                  Text itemType, Text itemId, const Attributes &customAttributes)
{
    if (unavailableInHearthMode(
            "logAddToCartWithPrice:currency:itemName:itemType:itemId:customAttributes:"))
        return;
    record(TLYPredefinedEvent::addToCartEventWithPrice(std::move(price), std::move(currency),
                                                       std::move(itemName), std::move(itemType),
                                                       std::move(itemId), customAttributes));
}

void Tally::logStartCheckoutWithPrice(std::optional<TLYDecimal> price, Text currency,
                                      const Value &itemCount, const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logStartCheckoutWithPrice:currency:itemCount:customAttributes:"))
        return;
    record(TLYPredefinedEvent::startCheckoutEventWithPrice(std::move(price), std::move(currency),
                                                           itemCount, customAttributes));
}

void Tally::logRating(const Value &rating, Text contentName, Text contentType, Text contentId,
                      const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logRating:contentName:contentType:contentId:customAttributes:"))
        return;
    record(TLYPredefinedEvent::ratingEventWithRating(rating, std::move(contentName),
                                                     std::move(contentType), std::move(contentId),
                                                     customAttributes));
}

void Tally::logContentViewWithName(Text contentName, Text contentType, Text contentId,
                                   const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logContentViewWithName:contentType:contentId:customAttributes:"))
        return;
    record(TLYPredefinedEvent::contentViewEventWithName(
        std::move(contentName), std::move(contentType), std::move(contentId), customAttributes));
}

void Tally::logSearchWithQuery(Text query, const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logSearchWithQuery:customAttributes:"))
        return;
    record(TLYPredefinedEvent::searchEventWithQuery(std::move(query), customAttributes));
}

void Tally::logCustomEventWithName(const std::string &name, const Attributes &customAttributes)
{
    if (unavailableInHearthMode("logCustomEventWithName:customAttributes:"))
        return;
    // Custom events are built directly here rather than through TLYPredefinedEvent.
    record(std::make_shared<TLYCustomEvent>(name, customAttributes));
}

void Tally::logPreviousSessionCrashedOnDate(
    std::optional<std::chrono::system_clock::time_point> date)
{
    // Neither this method nor waitUntilRecorded checks Hearth mode; a missing date records
    // nothing.
    if (!date)
        return;
    if (const auto controller = sharedInstance().tallyController())
        controller->logCrashEvent(std::make_shared<TLYCrashEvent>(*date, 0));
}

void Tally::waitUntilRecorded()
{
    // Returns at once when no controller exists yet.
    if (const auto controller = sharedInstance().tallyController())
        controller->waitUntilIdle();
}
