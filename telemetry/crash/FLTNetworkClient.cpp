/*
 * Uploads packaged report files by running one upload task per file through a lazily created URL
 * session, whose delegate callbacks are checked against a certificate pinner and forwarded onto
 * the shared operation queue. Each pending upload is keyed by its path relative to the file
 * manager's root. That key is the task description, the key in the in-flight and retry tables, and
 * is turned back into an absolute path when the delegate is told an upload finished. Failed
 * uploads that the response handler marks retryable are rescheduled with a growing delay through a
 * replaceable scheduler, up to a fixed count, while urgent uploads without background support
 * block the caller until the request ends. Both tables and the session pointer are guarded by one
 * mutex.
 */
#include "FLTNetworkClient.h"

#include "FLTSDKLog.h"
#include "telemetry/core/PLNNetworkResponseHandler.h"
#include "telemetry/platform/SystemLog.h"
#include "telemetry/platform/ExitGate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <unistd.h>

// Receives the session's callbacks and hands them to the client on its work queue.
class FLTNetworkClient::SessionDelegate : public FLTURLSessionDelegate
{
public:
    SessionDelegate(std::weak_ptr<FLTNetworkClient> client,
                    std::shared_ptr<PLNCertificatePinner> pinner)
        : m_client(std::move(client))
        , m_pinner(std::move(pinner))
    {
    }

    void URLSessionDidCompleteWithError(FLTURLSession *, FLTURLSessionTask *task,
                                        const std::optional<tel::TelemetryError> &error) override
    {
        // The client may already be gone; completions arriving after that are dropped.
        auto client = m_client.lock();
        if (!client || !task)
            return;
        // Request, description and response are copied out here so the queued block carries plain
        // values rather than the task.
        const FLTURLRequest request = task->originalRequest();
        const std::string description = task->taskDescription();
        const auto response = task->response();
        client->m_operationQueue->addOperationWithBlock(
            [weak = m_client, request, description, response, error] {
                // Locked again inside the block, since the client can be destroyed between
                // queueing and running.
                if (auto self = weak.lock())
                    self->handleTaskCompleted(request, description, response, error);
            });
    }

    void
    URLSessionDidBecomeInvalidWithError(FLTURLSession *,
                                        const std::optional<tel::TelemetryError> &error) override
    {
        tel::SystemLog::debug("[Faultline:Crash:Client] session became invalid: "
                              + (error ? PLNErrorDescription(*error) : std::string("(null)")));
    }

    // A missing pinner, or one whose handleChallenge returns false, cancels the challenge; only
    // the pinner's approval supplies the credential.
    FLTURLSessionAuthChallengeDisposition
    URLSessionDidReceiveChallenge(FLTURLSession *,
                                  FLTURLAuthenticationChallenge &challenge) override
    {
        // Pinned whatever the debug flag says.
        return m_pinner && m_pinner->handleChallenge(challenge)
                   ? FLTURLSessionAuthChallengeDisposition::UseCredential
                   : FLTURLSessionAuthChallengeDisposition::CancelAuthenticationChallenge;
    }

private:
    // Weak, so this delegate never extends the client's lifetime; each callback must check it
    // before use.
    std::weak_ptr<FLTNetworkClient> m_client;
    std::shared_ptr<PLNCertificatePinner> m_pinner;
};

namespace {

// Checks only that the path can be opened for reading; O_NOFOLLOW makes a symbolic link at the
// final component fail, so links count as unreadable.
bool readable(const std::string &path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

} // namespace

// Always hands back a shared_ptr owner, which the weak_from_this calls in later methods depend on;
// without such an owner those weak pointers would be empty and every queued block would do
// nothing.
std::shared_ptr<FLTNetworkClient>
FLTNetworkClient::create(std::shared_ptr<tel::OperationQueue> queue,
                         std::shared_ptr<const FLTFileManager> fileManager,
                         std::weak_ptr<FLTNetworkClientDelegate> delegate)
{
    std::shared_ptr<FLTNetworkClient> client(
        new FLTNetworkClient(std::move(queue), std::move(fileManager), std::move(delegate)));
    return client;
}

FLTNetworkClient::FLTNetworkClient(std::shared_ptr<tel::OperationQueue> queue,
                                   std::shared_ptr<const FLTFileManager> fileManager,
                                   std::weak_ptr<FLTNetworkClientDelegate> delegate)
    : m_operationQueue(std::move(queue))
    , m_fileManager(std::move(fileManager))
    , m_delegate(std::move(delegate))
    , m_certPinner(pinner())
    , m_scheduler(tel::ExitGate::runAfter)
{
    // Asked once: the answer is cached for the client's lifetime, and with no delegate the flag
    // keeps its initial value.
    if (auto strong = m_delegate.lock())
        m_canUseBackgroundSession = strong->networkClientCanUseBackgroundSessions(this);
    if (!supportsBackgroundRequests())
        tel::SystemLog::debug("[Faultline:Crash:Client] Background session uploading not "
                              "supported, asynchronous uploading will be used");
}

FLTNetworkClient::~FLTNetworkClient()
{
    // The session is taken out under the lock but invalidated after the lock is released, so
    // invalidateAndCancel never runs with m_mutex held.
    std::unique_ptr<FLTURLSession> session;
    {
        std::lock_guard lock(m_mutex);
        session = std::move(m_session);
    }
    if (session)
        session->invalidateAndCancel();
}

std::shared_ptr<PLNCertificatePinner> FLTNetworkClient::pinner()
{
    return std::make_shared<PLNCertificatePinner>(PLNCertificatePinner::pinnedCertificates());
}

// Background uploads need both the platform check and the delegate's answer from construction.
bool FLTNetworkClient::supportsBackgroundRequests() const
{
    // No background sessions on this platform.
    return NSURLSessionAvailable() && m_canUseBackgroundSession;
}

void FLTNetworkClient::attemptToReconnectBackgroundSessionWithCompletionBlock(
    const std::function<void()> &block)
{
    if (block)
        block();
}

FLTURLSession *FLTNetworkClient::session()
{
    std::lock_guard lock(m_mutex);
    // Created on first use; if creation fails, null is returned and the next call tries again.
    if (!m_session) {
        m_session = FLTURLSession::sessionWithConfiguration(
            FLTURLSessionConfiguration::defaultSessionConfiguration(),
            std::make_shared<SessionDelegate>(weak_from_this(), m_certPinner));
        if (!m_session)
            tel::SystemLog::log("[Faultline:Crash:Client] Failed to initialize");
    }
    return m_session.get();
}

void FLTNetworkClient::setScheduler(Scheduler scheduler)
{
    std::lock_guard lock(m_mutex);
    // An empty scheduler falls back to tel::ExitGate::runAfter, so restartTask always has
    // something to call.
    m_scheduler = scheduler ? std::move(scheduler) : Scheduler(tel::ExitGate::runAfter);
}

bool FLTNetworkClient::hasUploadForPath(const std::string &path) const
{
    // Paths outside the root have no key and report false.
    const auto relative = relativeTaskPathForAbsolutePath(path);
    std::lock_guard lock(m_mutex);
    return relative && m_inFlight.count(*relative) > 0;
}

// Delay is 2 raised to the attempt clamped to 1..30, raised further to the server's retry value
// when that is larger, then capped at kMaxRetryDelay. Example: attempt 3 with retryAfter 20 gives
// max(8, 20) = 20 before the cap; attempt 0 counts as 1 and gives 2. A NaN, infinite or negative
// retryAfter counts as 0.
double FLTNetworkClient::retryDelay(double retryAfter, unsigned attempt)
{
    const double grown = std::ldexp(1.0, static_cast<int>(std::clamp(attempt, 1u, 30u)));
    const double serverMinimum = std::isfinite(retryAfter) ? std::max(retryAfter, 0.0) : 0.0;
    return std::min(std::max(grown, serverMinimum), kMaxRetryDelay);
}

std::optional<std::string>
FLTNetworkClient::relativeTaskPathForAbsolutePath(const std::string &path) const
{
    const std::string &root = m_fileManager->rootPath();
    // Requires the root as a prefix, a slash right after it and at least one more character. With
    // root /r: /r/a gives a, while /r, /r/ and /rx/a are rejected.
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0
        || path[root.size()] != '/') {
        FLT_WARN("Error: path '%s' is not at the root '%s'", path.c_str(), root.c_str());
        return std::nullopt;
    }
    return path.substr(root.size() + 1);
}

std::string FLTNetworkClient::absolutePathForRelativeTaskPath(const std::string &path) const
{
    // Inverse of relativeTaskPathForAbsolutePath for any key that function produced.
    return m_fileManager->rootPath() + "/" + path;
}

void FLTNetworkClient::startUploadRequest(const FLTURLRequest &request, const std::string &filePath,
                                          bool immediately)
{
    // Synchronous uploads bypass the in-flight table and retry bookkeeping entirely; a
    // background-capable client queues urgent uploads like any other.
    if (immediately && !supportsBackgroundRequests()) {
        uploadSynchronously(request, filePath);
        return;
    }
    const auto description = relativeTaskPathForAbsolutePath(filePath);
    if (!description)
        return;
    {
        std::lock_guard lock(m_mutex);
        // The insert doubles as the duplicate check: a second request for the same file while one
        // is running or waiting for a retry is dropped.
        if (!m_inFlight.insert(*description).second) {
            tel::SystemLog::debug(
                "[Faultline:Crash:Client] A task currently exists for this upload, skipping");
            return;
        }
        // A fresh request starts its retry count at zero.
        m_retries.erase(*description);
    }
    // The task itself is created on the operation queue, not on the caller's thread.
    m_operationQueue->addOperationWithBlock([weak = weak_from_this(), request, filePath] {
        if (auto self = weak.lock())
            self->startNewUploadRequest(request, filePath);
    });
}

void FLTNetworkClient::startNewUploadRequest(const FLTURLRequest &request,
                                             const std::string &filePath)
{
    // A path outside the root yields an empty key, which the failure report below turns into the
    // root followed by a slash.
    const std::string description = relativeTaskPathForAbsolutePath(filePath).value_or("");
    FLTURLSession *urlSession = readable(filePath) ? session() : nullptr;
    std::shared_ptr<FLTURLSessionUploadTask> task;
    if (urlSession)
        task = urlSession->uploadTaskWithRequest(request, filePath);
    // An unreadable file, no session or no task all end the upload at once with code -2, which
    // clears its in-flight entry so a later request can try again.
    if (!task) {
        handleTaskDescriptionCompleted(
            description,
            PLNMakeError(kNetworkErrorDomain, -2, {{"path", tel::PlistValue(filePath)}}));
        return;
    }
    // The relative key travels on the task so the completion callback can find this upload again.
    task->setTaskDescription(description);
    task->resume();
}

void FLTNetworkClient::handleTaskCompleted(const FLTURLRequest &request,
                                           const std::string &description,
                                           const std::optional<FLTHTTPURLResponse> &response,
                                           const std::optional<tel::TelemetryError> &error)
{
    // The server took the package: whatever it says about the body's type, it is not sent again.
    if (!error && response && response->statusCode >= 200 && response->statusCode < 300) {
        handleTaskDescriptionCompleted(description, std::nullopt);
        return;
    }
    bool retry = false;
    std::optional<tel::TelemetryError> outcome;
    // The handler decides both whether to retry and which error to report if the upload is given
    // up.
    PLNNetworkResponseHandler::handleCompletedResponse(
        response, request, error, [&](bool shouldRetry, std::optional<tel::TelemetryError> e) {
            retry = shouldRetry;
            outcome = std::move(e);
        });
    if (retry) {
        unsigned attempt = 0;
        {
            std::lock_guard lock(m_mutex);
            // Counted per key; once the count passes kMaxRetries, the upload falls through and
            // reports the handler's error.
            attempt = ++m_retries[description];
        }
        if (attempt <= kMaxRetries) {
            // The in-flight entry stays in place during the wait, so duplicate requests keep being
            // skipped.
            restartTask(request, description, response);
            return;
        }
    }
    handleTaskDescriptionCompleted(description, outcome);
}

void FLTNetworkClient::restartTask(const FLTURLRequest &request, const std::string &description,
                                   const std::optional<FLTHTTPURLResponse> &response)
{
    unsigned attempt = 0;
    Scheduler scheduler;
    {
        std::lock_guard lock(m_mutex);
        // The count was already incremented by handleTaskCompleted, so the first retry uses
        // attempt 1.
        attempt = m_retries[description];
        // Copied under the lock so a concurrent setScheduler cannot change it mid-call.
        scheduler = m_scheduler;
    }
    const double delay =
        retryDelay(PLNNetworkResponseHandler::retryValueForResponse(response), attempt);
    // When the delay fires, the work moves back onto the operation queue; the client is checked at
    // both steps since it may be gone by then.
    scheduler(delay, [weak = weak_from_this(), request, description] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_operationQueue->addOperationWithBlock([weak, request, description] {
            if (auto client = weak.lock())
                client->startNewUploadRequest(request,
                                              client->absolutePathForRelativeTaskPath(description));
        });
    });
}

void FLTNetworkClient::handleTaskDescriptionCompleted(
    const std::string &description, const std::optional<tel::TelemetryError> &error)
{
    {
        std::lock_guard lock(m_mutex);
        // Clearing both entries lets the same file be uploaded again later.
        m_inFlight.erase(description);
        m_retries.erase(description);
    }
    // The delegate receives the absolute path, rebuilt from the key.
    if (auto delegate = m_delegate.lock())
        delegate->networkClientDidFinishUploadWithPath(
            this, absolutePathForRelativeTaskPath(description), error);
}

void FLTNetworkClient::uploadSynchronously(const FLTURLRequest &request,
                                           const std::string &filePath)
{
    // No task and no delegate call when the file cannot be read; the package stays on disk.
    if (!readable(filePath)) {
        FLT_WARN("Error: file unreadable");
        return;
    }
    FLTURLSession *urlSession = session();
    if (!urlSession)
        return;
    // These locals are captured by reference in the completion handler, so this function must not
    // return before the handler has run.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<FLTHTTPURLResponse> response;
    std::optional<tel::TelemetryError> error;
    auto task = urlSession->uploadTaskWithRequest(request, filePath,
                                                  [&](std::optional<std::string>,
                                                      std::optional<FLTHTTPURLResponse> r,
                                                      std::optional<tel::TelemetryError> e) {
                                                      std::lock_guard lock(mutex);
                                                      response = std::move(r);
                                                      error = std::move(e);
                                                      finished = true;
                                                      done.notify_all();
                                                  });
    if (!task)
        return;
    task->resume();
    {
        std::unique_lock lock(mutex);
        // The request's own time-out ends it; the extra second only guards against a lost end.
        if (!done.wait_for(lock, std::chrono::duration<double>(request.timeoutInterval + 1.0),
                           [&] { return finished; })) {
            // After the time limit the task is cancelled with the lock released, then the wait
            // continues without a limit until the handler has run, since returning earlier would
            // leave it writing to destroyed locals.
            lock.unlock();
            task->cancel();
            lock.lock();
            done.wait(lock, [&] { return finished; });
        }
    }
    // Stays invalid if the callback never sets it, which counts as failure.
    std::int64_t type = PLNClientResponseTypeInvalid;
    PLNNetworkResponseHandler::clientResponseType(response,
                                                  [&](std::int64_t t, long) { type = t; });
    // Any other outcome leaves the package for a later launch.
    if (!error && type == PLNClientResponseTypeSuccess)
        if (auto delegate = m_delegate.lock())
            delegate->networkClientDidFinishUploadWithPath(this, filePath, std::nullopt);
}
