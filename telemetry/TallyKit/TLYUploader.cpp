/*
 * Keeps a bounded set of upload tasks, each named by a unique name, on a URL session it makes
 * lazily, and reports each finished task to a weakly held delegate. Public calls wrap their work
 * with onQueue, so uploader state is touched on one operation queue. Session callbacks arrive on
 * the session's thread; the private SessionDelegate copies what it needs and posts taskCompleted
 * back to that queue. A request either starts, waits in a first-in-first-out list behind
 * kMaximumConcurrentUploads live tasks, or is dropped as a duplicate. Each completion frees a
 * slot, starts waiting requests, then lets the delegate choose between retrying and finishing, and
 * invalidate stops all of this.
 */
#include "TLYUploader.h"

#include "TLYLogger.h"

#include <algorithm>
#include <unistd.h>

// Bridges session callbacks to the uploader, which it holds weakly, so a session that outlives the
// uploader finds an expired pointer and does nothing.
class TLYUploader::SessionDelegate : public FLTURLSessionDelegate
{
public:
    explicit SessionDelegate(std::weak_ptr<TLYUploader> uploader)
        : m_uploader(std::move(uploader))
    {
    }

    void URLSessionDidCompleteWithError(FLTURLSession *, FLTURLSessionTask *task,
                                        const std::optional<tel::TelemetryError> &error) override
    {
        const auto uploader = m_uploader.lock();
        if (!uploader || !task)
            return;
        // Copied here: the task belongs to the session's thread.
        FLTURLRequest request = task->originalRequest();
        std::optional<FLTHTTPURLResponse> response = task->response();
        std::string name = task->taskDescription();
        std::weak_ptr<TLYUploader> weak = uploader;
        // Hops to the uploader's queue, where m_liveNames and m_waiting are kept; the lambda holds
        // only a weak pointer, so a queued operation does not keep a destroyed uploader alive.
        uploader->onQueue([weak, request = std::move(request), response = std::move(response),
                           name = std::move(name), error] {
            if (const auto self = weak.lock())
                self->taskCompleted(request, response, name, error);
        });
    }

    FLTURLSessionAuthChallengeDisposition
    URLSessionDidReceiveChallenge(FLTURLSession *,
                                  FLTURLAuthenticationChallenge &challenge) override
    {
        // Answered synchronously on the session's thread rather than through onQueue, because the
        // session needs the disposition as the return value; without an uploader or a delegate the
        // session's default handling applies.
        const auto uploader = m_uploader.lock();
        if (!uploader)
            return FLTURLSessionAuthChallengeDisposition::PerformDefaultHandling;
        if (const auto delegate = uploader->m_delegate.lock())
            return delegate->didReceiveChallenge(*uploader, challenge);
        return FLTURLSessionAuthChallengeDisposition::PerformDefaultHandling;
    }

    void
    URLSessionDidBecomeInvalidWithError(FLTURLSession *,
                                        const std::optional<tel::TelemetryError> &error) override
    {
        // Only logged; m_session is not touched here.
        if (error)
            TLYLogger::sharedLogger().logWithLabel(
                "TLYUploader", "Error: session has become invalid " + PLNErrorDescription(*error));
    }

private:
    std::weak_ptr<TLYUploader> m_uploader;
};

std::shared_ptr<TLYUploader> TLYUploader::create(std::weak_ptr<tel::OperationQueue> queue,
                                                 std::weak_ptr<TLYUploaderDelegate> delegate)
{
    return std::shared_ptr<TLYUploader>(new TLYUploader(std::move(queue), std::move(delegate)));
}

TLYUploader::TLYUploader(std::weak_ptr<tel::OperationQueue> queue,
                         std::weak_ptr<TLYUploaderDelegate> delegate)
    : m_operationQueue(std::move(queue))
    , m_delegate(std::move(delegate))
{
}

TLYUploader::~TLYUploader() = default;

void TLYUploader::onQueue(std::function<void()> block)
{
    const auto queue = m_operationQueue.lock();
    if (!queue)
        return;
    // Runs inline when already on the queue, so work started from queue operations, such as the
    // retry path re-entering startUploadRequest, takes effect at once instead of being queued
    // behind other operations; with the queue gone the block is dropped.
    if (tel::OperationQueue::currentQueue() == queue.get()) {
        block();
        return;
    }
    queue->addOperationWithBlock(std::move(block));
}

void TLYUploader::setDefaultUploadTimeout(double seconds)
{
    setUploadTimeout(&TLYUploader::m_defaultUploadTimeout, seconds);
}

void TLYUploader::setLowPowerUploadTimeout(double seconds)
{
    setUploadTimeout(&TLYUploader::m_lowPowerUploadTimeout, seconds);
}

// timeout points at one of the two timeout members, so both setters share this body; the old
// session is told to finishTasksAndInvalidate and dropped, so the next session() call builds one
// with the new value.
void TLYUploader::setUploadTimeout(double TLYUploader::*timeout, double seconds)
{
    std::weak_ptr<TLYUploader> weak = weak_from_this();
    onQueue([weak, timeout, seconds] {
        if (const auto self = weak.lock()) {
            self.get()->*timeout = seconds;
            if (self->m_session)
                self->m_session->finishTasksAndInvalidate();
            self->m_session.reset();
        }
    });
}

void TLYUploader::attemptToReconnectBackgroundSessionWithCompletionBlock(
    std::function<void()> block)
{
    const auto queue = m_operationQueue.lock();
    // Always posted as a new operation, never run inline, and dropped when there is no block or
    // the queue is gone.
    if (block && queue)
        queue->addOperationWithBlock(std::move(block));
}

void TLYUploader::invalidate()
{
    std::weak_ptr<TLYUploader> weak = weak_from_this();
    onQueue([weak] {
        if (const auto self = weak.lock()) {
            // The flag makes session() return null and makes startUploadRequest and taskCompleted
            // return early, so tasks cut off here and the cleared waiting requests are never
            // reported to the delegate.
            self->m_invalidated = true;
            self->m_waiting.clear();
            self->m_session.reset();
        }
    });
}

FLTURLSession *TLYUploader::session()
{
    // Made on first need and again after a timeout change; after invalidate it stays null.
    if (!m_session && !m_invalidated) {
        // No thermal states here, so the default time-out always applies.
        FLTURLSessionConfiguration configuration =
            FLTURLSessionConfiguration::defaultSessionConfiguration();
        configuration.setTimeoutIntervalForResource(m_defaultUploadTimeout);
        m_session = FLTURLSession::sessionWithConfiguration(
            configuration, std::make_shared<SessionDelegate>(weak_from_this()));
    }
    return m_session.get();
}

void TLYUploader::startUploadRequest(const FLTURLRequest &request, const std::string &filePath,
                                     const std::string &uniqueName)
{
    std::weak_ptr<TLYUploader> weak = weak_from_this();
    onQueue([weak, request, filePath, uniqueName] {
        const auto self = weak.lock();
        if (!self || self->m_invalidated)
            return;
        const bool waiting =
            std::any_of(self->m_waiting.begin(), self->m_waiting.end(),
                        [&](const Waiting &w) { return w.uniqueName == uniqueName; });
        if (self->m_liveNames.count(uniqueName) || waiting) {
            TLYLogger::sharedLogger().logWithLabel("TLYUploader", "A task currently exists for '"
                                                                      + uniqueName + "', skipping");
            return;
        }
        // With the cap at 2 and two names live, a third distinct name goes to the back of
        // m_waiting and starts only when taskCompleted frees a slot.
        if (self->m_liveNames.size() >= kMaximumConcurrentUploads) {
            self->m_waiting.push_back({request, filePath, uniqueName});
            return;
        }
        self->startNewUploadRequest(request, filePath, uniqueName);
    });
}

tel::TelemetryError TLYUploader::errorWithCode(std::int64_t code, const std::string &path,
                                               const std::string &name) const
{
    tel::PlistValue::Dictionary info;
    // Empty values are written as the text (null), so the error's info carries both keys.
    info[kFilePathKey] = path.empty() ? std::string("(null)") : path;
    info[kUniqueNameKey] = name.empty() ? std::string("(null)") : name;
    return PLNMakeError("PLNNetworkError", code, std::move(info));
}

void TLYUploader::startNewUploadRequest(const FLTURLRequest &request, const std::string &filePath,
                                        const std::string &uniqueName)
{
    // These failures are reported through didFinishUpload at once without entering m_liveNames, so
    // a caller draining m_waiting still sees the slot free and moves on to the next entry.
    if (request.URL.empty() || filePath.empty() || uniqueName.empty()) {
        handleTaskDescription(uniqueName, errorWithCode(ErrorMissingParts, filePath, uniqueName));
        return;
    }
    if (::access(filePath.c_str(), R_OK) != 0) {
        handleTaskDescription(uniqueName, errorWithCode(ErrorUnreadableFile, filePath, uniqueName));
        return;
    }
    // A null session (after invalidate) or a task the session does not create returns with no
    // report and no slot taken.
    FLTURLSession *urlSession = session();
    if (!urlSession)
        return;
    const auto task = urlSession->uploadTaskWithRequest(request, filePath);
    if (!task)
        return;
    task->setTaskDescription(uniqueName);
    // Recorded only once a task exists; taskCompleted erases it, which frees both the slot and the
    // name.
    m_liveNames.insert(uniqueName);
    task->resume();
}

void TLYUploader::taskCompleted(const FLTURLRequest &request,
                                std::optional<FLTHTTPURLResponse> response, const std::string &name,
                                std::optional<tel::TelemetryError> error)
{
    // Erased before the invalidation check, so even after invalidate a finished task gives up its
    // name.
    m_liveNames.erase(name);
    if (m_invalidated)
        return;
    // Refills freed slots in arrival order before the delegate is told, so waiting uploads proceed
    // even when the delegate is gone. Example: one of two live tasks finishes with three waiting;
    // live drops to 1, one is started, live is 2 and two stay waiting. If a started entry fails
    // its checks, live stays 1 and the loop takes the next.
    while (!m_waiting.empty() && m_liveNames.size() < kMaximumConcurrentUploads) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        startNewUploadRequest(next.request, next.filePath, next.uniqueName);
    }
    const auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    std::weak_ptr<TLYUploader> weak = weak_from_this();
    delegate->completedRequest(
        *this, request, response, name, error,
        [weak, request, name](bool retry, std::optional<tel::TelemetryError> handlerError) {
            const auto self = weak.lock();
            if (!self)
                return;
            // The delegate may call back on any thread, so the decision is carried back to the
            // queue and checked against invalidation there.
            self->onQueue([weak, request, name, retry, handlerError] {
                const auto self = weak.lock();
                if (!self || self->m_invalidated)
                    return;
                // Without a retry, didFinishUpload receives the delegate's error, not the task's.
                if (!retry) {
                    self->handleTaskDescription(name, handlerError);
                    return;
                }
                TLYLogger::sharedLogger().log("Retrying task with name " + name);
                const auto delegate = self->m_delegate.lock();
                if (!delegate)
                    return;
                // A retry asks the delegate for the file path again and goes through
                // startUploadRequest, so it is checked for duplicates and may wait behind the cap
                // like a new request.
                self->startUploadRequest(request, delegate->filePathForUniqueName(*self, name),
                                         name);
            });
        });
}

void TLYUploader::handleTaskDescription(const std::string &name,
                                        const std::optional<tel::TelemetryError> &error)
{
    if (const auto delegate = m_delegate.lock())
        delegate->didFinishUpload(*this, name, error);
}
