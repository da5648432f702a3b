/*
 * Turns report folders into multipart MIME package files and submits them through the network
 * client, with the delegate supplying settings, API key and bundle identifier and hearing about
 * each finished submission. prepareAndSubmitReport optionally moves a folder into the processing
 * area and processes it, then packages it, deletes the folder and submits the package, while
 * reportUploadAtPath handles the result for a package path. Packages are checked on disk before
 * upload, and failures are counted in a hidden attempts file beside each package until the package
 * is quarantined.
 */
#include "FLTReportsController.h"

#include "FLTHRTAnalytics.h"
#include "FLTKitRequest.h"
#include "FLTPackageReportOperation.h"
#include "FLTProcessReportOperation.h"
#include "FLTSymbolResolver.h"
#include "Faultline.h"
#include "telemetry/core/PLNMultipartMimeStreamEncoder.h"
#include "telemetry/core/PLNNetworkOperation.h"
#include "telemetry/core/PLNNetworkResponseHandler.h"
#include "telemetry/core/PLNURLBuilder.h"
#include "telemetry/platform/AtomicFileWriter.h"
#include "telemetry/platform/SystemLog.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every package must begin with this line followed by its boundary; see isWellFormedPackage.
constexpr const char *kMimeVersionLine = "MIME-Version: 1.0\r\n";

void logLine(const std::string &line)
{
    tel::SystemLog::log("[Faultline:Crash:Reports] " + line);
}

void debugLine(const std::string &line)
{
    tel::SystemLog::debug("[Faultline:Crash:Reports] " + line);
}

// pread leaves the descriptor's offset alone; the loop repeats until length bytes are in, and end
// of file or an error before that returns false.
bool readAt(int descriptor, off_t offset, std::string &out, std::size_t length)
{
    out.assign(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            pread(descriptor, out.data() + done, length - done, offset + static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Parses the leading decimal digits of at most 32 bytes; a missing file or no leading digit gives
// 0, and 3 followed by a newline gives 3. Parsing stops once the value passes 1000000, so the
// result is at most 10000009.
unsigned readCount(const std::string &path)
{
    const auto text = FLTPackageReportOperation::readRegularFile(path, 32);
    if (!text)
        return 0;
    unsigned value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 1000000)
            break;
    }
    return value;
}

// Written atomically, so readCount sees either the old or the new count.
void writeCount(const std::string &path, unsigned value)
{
    tel::AtomicFileWriter::write(path, std::to_string(value));
}

} // namespace

FLTReportsController::FLTReportsController(std::shared_ptr<tel::OperationQueue> queue,
                                           std::weak_ptr<FLTReportsControllerDelegate> delegate,
                                           std::shared_ptr<FLTNetworkClient> client,
                                           std::shared_ptr<const FLTFileManager> fileManager)
    : m_operationQueue(std::move(queue))
    , m_delegate(std::move(delegate))
    , m_networkClient(std::move(client))
    , m_fileManager(std::move(fileManager))
{
}

// The delegate queries take a non-const pointer, hence the const_cast; with no delegate these
// three getters return empty settings, no key and an empty identifier.
FLTSettings FLTReportsController::settings() const
{
    auto delegate = m_delegate.lock();
    return delegate
               ? delegate->settingsForReportsController(const_cast<FLTReportsController *>(this))
               : FLTSettings(std::nullopt);
}

std::optional<std::string> FLTReportsController::APIKey() const
{
    auto delegate = m_delegate.lock();
    return delegate ? delegate->APIKeyForReportsController(const_cast<FLTReportsController *>(this))
                    : std::nullopt;
}

std::string FLTReportsController::appBundleIdentifier() const
{
    auto delegate = m_delegate.lock();
    return delegate ? delegate->bundleIdentifierForReportsController(
               const_cast<FLTReportsController *>(this))
                    : std::string();
}

bool FLTReportsController::prepareAndSubmitReport(const std::shared_ptr<FLTInternalReport> &report,
                                                  bool urgent, bool withProcessing)
{
    if (!report)
        return false;
    if (!FLTFileManager::isRealDirectory(report->path())) {
        // A link or a file where a report folder belongs: only the entry itself goes.
        logLine("Removed a report entry that is not a folder: " + report->path());
        m_fileManager->removeItemAtPath(report->path());
        return false;
    }
    // Processing runs synchronously on this thread, after the report is repointed to its folder
    // name under processingPath.
    if (withProcessing) {
        if (!m_fileManager->moveItemAtPath(report->path(), m_fileManager->processingPath())) {
            logLine("Unable to move report for processing");
            return false;
        }
        report->setPath(
            (fs::path(m_fileManager->processingPath()) / report->directoryName()).string());
        FLTProcessReportOperation processing(report, std::make_shared<FLTSymbolResolver>());
        processing.start();
    }
    // With packaging disabled the folder stays where it is, including in the processing area if it
    // was just moved.
    if (!packagingEnabled()) {
        logLine("Report packaging disabled");
        return false;
    }
    FLTPackageReportOperation packaging(report, m_fileManager);
    packaging.start();
    // On packaging failure the report folder is kept.
    if (!packaging.finalPath()) {
        logLine("Unable to package report");
        return false;
    }
    // Read before the folder goes: whether it was a crash, and when (the launch's start when the
    // crash record has no time).
    const bool isCrash = report->isCrash();
    const std::optional<std::int64_t> crashTime =
        isCrash ? (report->crashedOnDate() ? report->crashedOnDate() : report->dateCreated())
                : std::nullopt;
    // A failed removal only logs; submission still goes ahead.
    if (!m_fileManager->removeItemAtPath(report->path()))
        logLine("Unable to remove a processing item");
    logLine("Packaged report with id '" + report->identifier() + "' for submission");
    const bool started = uploadPackagedReportAtPath(*packaging.finalPath(), urgent);
    // The crash is recorded only when submission actually started.
    if (started && crashTime)
        FLTHRTAnalytics::logCrashWithTimeStamp(static_cast<double>(*crashTime));
    return started;
}

bool FLTReportsController::uploadPackagedReportAtPath(const std::string &path, bool urgent)
{
    // The urgent flag becomes the synchronous flag from here on.
    if (!submissionEnabled()) {
        logLine("Submission disabled");
        return false;
    }
    debugLine(std::string("Submitting report") + (urgent ? " as urgent" : ""));
    return submitPackageMultipartMimeAtPath(path, urgent);
}

bool FLTReportsController::submitPackageMultipartMimeAtPath(const std::string &path,
                                                            bool synchronously)
{
    debugLine(std::string("Submitting ") + (synchronously ? "sync" : "async") + " " + path);
    struct stat status {
    };
    // lstat does not follow links, so the checks below see the entry itself; a missing entry is
    // taken as already submitted.
    if (lstat(path.c_str(), &status) != 0) {
        debugLine("Already-submitted report being ignored");
        return false;
    }
    // A link, folder or empty file is deleted outright rather than quarantined.
    if (!S_ISREG(status.st_mode) || status.st_size == 0) {
        logLine("Removed a package that is empty or not a file: " + path);
        m_fileManager->removeItemAtPath(path);
        return false;
    }
    if (!isWellFormedPackage(path)) {
        quarantine(path, "it is not a complete package");
        return false;
    }
    // A synchronous upload without background support blocks for up to the timeout plus one
    // second, so 2.0 limits the caller's wait to about 3 seconds; every other upload gets 10.0.
    FLTURLRequest request = mutableRequestWithURL(
        reportURL(), synchronously && !m_networkClient->supportsBackgroundRequests() ? 2.0 : 10.0);
    // Only a failed size lookup leads here; the package is left in place.
    if (!fillInRequest(request, path)) {
        logLine("Could not determine size of multipart mime file");
        return false;
    }
    // True means the request was handed over; the network client may still drop it as a duplicate.
    m_networkClient->startUploadRequest(request, path, synchronously);
    return true;
}

void FLTReportsController::reportUploadAtPath(const std::string &path,
                                              const std::optional<tel::TelemetryError> &error)
{
    debugLine("completed submission of " + path);
    const std::string attempts = attemptsPathForPackage(path);
    // On success both the package and its attempts file are deleted.
    if (!error) {
        if (!m_fileManager->removeItemAtPath(path))
            logLine("Unable to remove packaged submission");
        unlink(attempts.c_str());
    } else if (FLTInternalReport::isRegularFile(path)) {
        // Example: a stored count of 2 makes this the third failure; a permanent refusal
        // quarantines at once whatever the count.
        const unsigned failures = readCount(attempts) + 1;
        if (isPermanentFailure(*error))
            quarantine(path, "the server refused it: " + PLNErrorDescription(*error));
        else if (failures >= kMaxFailedUploads)
            quarantine(path, "it failed " + std::to_string(failures) + " times");
        else
            writeCount(attempts, failures);
    }
    // The delegate hears about every completion, success or failure.
    if (auto delegate = m_delegate.lock())
        delegate->reportsControllerDidCompletePackageSubmission(this, path, error);
}

// Builds the endpoint followed by /sdk-api/v1/platforms/mac/apps/, the escaped bundle identifier
// and /reports; only the identifier is escaped.
std::string FLTReportsController::reportURL() const
{
    PLNURLBuilder builder(FLTSettings::reportsEndpoint());
    builder.appendComponent("/sdk-api/v1/platforms/");
    builder.appendComponent("mac");
    builder.appendComponent("/apps/");
    builder.escapeAndAppendComponent(appBundleIdentifier());
    builder.appendComponent("/reports");
    return builder.URL();
}

FLTURLRequest FLTReportsController::mutableRequestWithURL(const std::string &url,
                                                          double timeout) const
{
    FLTURLRequest request = FLTKitRequest::requestWithURL(url, timeout, APIKey());
    request.HTTPMethod = "POST";
    return request;
}

bool FLTReportsController::fillInRequest(FLTURLRequest &request, const std::string &path) const
{
    const auto size = m_fileManager->fileSizeAtPath(path);
    if (!size)
        return false;
    // The boundary is the file name without its extension, the same value isWellFormedPackage
    // checks against the file's first and last bytes.
    const std::string boundary = fs::path(path).stem().string();
    request.setValue(
        PLNMultipartMimeStreamEncoder::contentTypeHTTPHeaderValueWithBoundary(boundary),
        "Content-Type");
    request.setValue(std::to_string(*size), "Content-Length");
    // The body is sent from the file, with Content-Length taken from its size on disk.
    request.HTTPBodyFile = path;
    return true;
}

bool FLTReportsController::isWellFormedPackage(const std::string &path)
{
    const std::string name = fs::path(path).filename().string();
    if (!FLTPackageReportOperation::isPackageName(name))
        return false;
    const std::string boundary = fs::path(path).stem().string();
    // O_NOFOLLOW rejects links and O_NONBLOCK keeps opening a FIFO from blocking; fstat then
    // requires a regular file.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct stat status {
    };
    // For boundary abc the head is 24 bytes, the 19-byte MIME line plus --abc, and the tail
    // --abc--\r\n is 9 bytes, so the file must be at least 31 bytes.
    const std::string head = std::string(kMimeVersionLine) + "--" + boundary;
    const std::string tail = "--" + boundary + "--\r\n";
    std::string readHead, readTail;
    const bool ok = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
                    && static_cast<std::size_t>(status.st_size) >= head.size() + tail.size() - 2
                    && readAt(descriptor, 0, readHead, head.size()) && readHead == head
                    && readAt(descriptor, status.st_size - static_cast<off_t>(tail.size()),
                              readTail, tail.size())
                    && readTail == tail;
    close(descriptor);
    return ok;
}

bool FLTReportsController::isPermanentFailure(const tel::TelemetryError &error)
{
    // Only errors in the network domain can be permanent. Example: status 404 is permanent, while
    // 408, 420, 429, any 5xx or a missing status code are not.
    if (error.domain != kPLNNetworkErrorDomain)
        return false;
    if (error.code == PLNNetworkErrorClientError)
        return true;
    const auto status = PLNErrorInteger(error, "status_code");
    return status && *status >= 400 && *status < 500 && *status != 408 && *status != 420
           && *status != 429;
}

// Example: /dir/abc.mime gives /dir/.abc.mime.attempts, a hidden file beside the package.
std::string FLTReportsController::attemptsPathForPackage(const std::string &path)
{
    const fs::path package(path);
    std::string name(1, '.');
    name.append(package.filename().string()).append(".attempts");
    return (package.parent_path() / name).string();
}

void FLTReportsController::quarantine(const std::string &path, const std::string &why)
{
    logLine("Quarantined package " + fs::path(path).filename().string() + ": " + why);
    // The failure count is dropped along with the package; if quarantining fails, the package is
    // deleted instead.
    unlink(attemptsPathForPackage(path).c_str());
    if (!m_fileManager->quarantineItemAtPath(path))
        m_fileManager->removeItemAtPath(path);
}
