/*
 * Fetches the settings document with one download through the network client and stores it as a
 * file. create fills in the operation, and it drops the advertising token when identifier
 * collection is not allowed. main builds the request and starts the download. downloadFinished
 * checks the outcome and has saveSettings validate and write the body. It then tells the delegate
 * and finishes with the same error, or with none.
 */
#include "telemetry/core/PLNDownloadAndSaveSettingsOperation.h"

#include "telemetry/core/PLNApplicationInfo.h"
#include "telemetry/core/PLNNetworkClient.h"
#include "telemetry/core/PLNSettings.h"
#include "telemetry/platform/AtomicFileWriter.h"
#include "telemetry/platform/SystemLog.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

tel::TelemetryError settingsError(std::int64_t code, const std::string &description)
{
    // Every settings error carries its description under the localized-description key, which
    // PLNErrorDescription prints.
    return PLNMakeError(kPLNSettingsErrorDomain, code,
                        {{kFLTLocalizedDescriptionKey, description}});
}

} // namespace

std::shared_ptr<PLNDownloadAndSaveSettingsOperation> PLNDownloadAndSaveSettingsOperation::create(
    const std::optional<std::string> &APIKey,
    std::weak_ptr<PLNDownloadAndSaveSettingsOperationDelegate> delegate, std::string settingsURL,
    std::string settingsDirectoryPath, std::string settingsFilePath, std::string installIdentifier,
    std::string advertisingToken, std::weak_ptr<PLNNetworkClient> networkClient, bool hearthMode)
{
    // Without an API key the caller gets null instead of an operation.
    if (!APIKey)
        return nullptr;
    std::shared_ptr<PLNDownloadAndSaveSettingsOperation> operation(
        new PLNDownloadAndSaveSettingsOperation(*APIKey));
    operation->m_delegate = std::move(delegate);
    operation->m_settingsURL = std::move(settingsURL);
    operation->m_settingsDirectoryPath = std::move(settingsDirectoryPath);
    operation->m_settingsFilePath = std::move(settingsFilePath);
    operation->m_installIdentifier = std::move(installIdentifier);
    operation->m_networkClient = std::move(networkClient);
    // When collection is not allowed, the token stays empty and settingsRequest leaves out its
    // header.
    if (PLNShouldCollectDeviceIdentifiers(hearthMode))
        operation->m_advertisingToken = std::move(advertisingToken);
    else
        tel::SystemLog::debug("[Plinth] Suppressing device identifier reporting");
    return operation;
}

FLTURLRequest PLNDownloadAndSaveSettingsOperation::settingsRequest() const
{
    // Each setValue below replaces any header of the same name, in any case, that the default
    // request already carries.
    FLTURLRequest request =
        mutableRequestWithDefaultHTTPHeaderFieldsAndTimeoutForURL(m_settingsURL);
    request.HTTPMethod = "GET";
    request.setValue("application/json", "Accept");
    request.setValue(m_installIdentifier, "X-Faultline-Installation-ID");
    // The model and build headers are sent only when a value is reported.
    if (const auto model = PLNHostModel())
        request.setValue(*model, "X-Faultline-Device-Model");
    if (const auto build = PLNOperatingSystemBuildVersion())
        request.setValue(*build, "X-Faultline-OS-Build-Version");
    request.setValue(PLNOperatingSystemDisplayVersion(), "X-Faultline-OS-Display-Version");
    request.setValue(kClientDisplayVersion, "X-Faultline-API-Client-Version");
    if (!m_advertisingToken.empty())
        request.setValue(m_advertisingToken, "X-Faultline-Advertising-Token");
    return request;
}

void PLNDownloadAndSaveSettingsOperation::main()
{
    auto client = m_networkClient.lock();
    // A released client is reported through downloadFinished, so the delegate and finish run just
    // as they do for a failed download.
    if (!client) {
        downloadFinished(std::nullopt,
                         settingsError(PLNSettingsErrorNoClient, "The network client is gone"));
        return;
    }
    // The callback owns the operation through self, which keeps it alive until the download
    // completes.
    auto self = std::static_pointer_cast<PLNDownloadAndSaveSettingsOperation>(shared_from_this());
    // A retry limit of 1 allows one retry: try 0 may be reissued as try 1, and a second retry
    // request then ends with the retry-limit error.
    client->startDownloadTaskWithRequest(settingsRequest(), 1,
                                         [self](std::optional<std::string> location,
                                                std::optional<FLTHTTPURLResponse>,
                                                std::optional<tel::TelemetryError> error) {
                                             self->downloadFinished(location, error);
                                         });
}

void PLNDownloadAndSaveSettingsOperation::downloadFinished(
    const std::optional<std::string> &location, const std::optional<tel::TelemetryError> &error)
{
    // A transport error passes through unchanged and is not logged here; only a missing file or a
    // failed save is logged.
    std::optional<tel::TelemetryError> outcome = error;
    if (!outcome) {
        outcome = location ? saveSettings(*location)
                           : settingsError(PLNSettingsErrorNotSaved, "Nothing was downloaded");
        if (outcome)
            tel::SystemLog::log("[Plinth] Unable to complete settings download "
                                + PLNErrorDescription(*outcome));
    }
    // The delegate is told only if it still exists, and finish gets the same outcome either way.
    if (auto delegate = m_delegate.lock())
        delegate->operationDidDownloadAndSaveSettings(this, outcome);
    finish(outcome);
}

std::optional<tel::TelemetryError>
PLNDownloadAndSaveSettingsOperation::saveSettings(const std::string &location) const
{
    // This runs synchronously inside the download completion, while the downloaded file still
    // exists, and reads the file whole in binary mode.
    std::ifstream in(location, std::ios::binary);
    if (!in)
        return settingsError(PLNSettingsErrorNotSaved, "The downloaded file cannot be read");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string body = buffer.str();
    // The body is checked before anything on disk changes, so an invalid download leaves the saved
    // settings as they were.
    if (!PLNSettings::isValidSettingsBody(body))
        return settingsError(PLNSettingsErrorInvalidBody, "The settings are not a JSON object");

    std::error_code ec;
    // Errors here are not checked; only the write's result decides success.
    std::filesystem::create_directories(m_settingsDirectoryPath, ec);
    // The file is written with mode 0600, so only its owner can read or write it.
    if (!tel::AtomicFileWriter::write(m_settingsFilePath, body, 0600))
        return settingsError(PLNSettingsErrorNotSaved, "The settings file cannot be written");
    return std::nullopt;
}
