/*
 * Checks end to end that starting the client fetches the settings from the server exactly once.
 * The test writes a pinned CA certificate and a bundle Info.plist into an isolated folder, and
 * serves one settings route over TLS. It then runs the host helper in its settings mode and checks
 * the lines the helper prints and the requests the server recorded.
 */
#include "NetTestServer.h"
#include "common/ChildProcess.h"
#include "common/TestEnvironment.h"
#include "telemetry/platform/PlistValue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace qnt::test;

// The start of the client hands over to the settings manager, whose settings then answer
// Plinth::settings(). The client starts once per process, so the start runs in a host process
// of its own (as the application's launch does); this one only serves the settings.
TEST(PLNSettingsFromPlinth, StartDownloadsTheSettingsOnce)
{
    const fs::path folder = fs::path(isolatedHome()) / "settings-start";
    // Clears what an earlier run left, including the data and cache folders the child is pointed
    // at, so the child starts with no settings and prints "settings-before none".
    fs::remove_all(folder);
    fs::create_directories(folder / "bundle");
    const TestCertificates certificates =
        makeTestCertificates((folder / "certs").string(), "start");
    const fs::path pinned = folder / "pinned.der";
    {
        // The helper reads this file as raw DER and pins it, so the client trusts only this test
        // CA. The inner scope closes the stream so the bytes are on disk before the child runs.
        std::ofstream out(pinned, std::ios::binary);
        out.write(reinterpret_cast<const char *>(certificates.caDER.data()),
                  std::streamsize(certificates.caDER.size()));
    }
    NetTestServer server(certificates);
    // The route carries the bundle identifier written to Info.plist below. The helper dumps the
    // served collect_reports value as "collect_reports false".
    server.on("GET", "/spi/v2/platforms/mac/apps/com.quintora.start/settings",
              [](const RecordedRequest &, httplib::Response &response) {
                  response.set_content(R"({"features":{"collect_reports":false}})",
                                       "application/json; charset=utf-8");
              });
    server.start();
    ASSERT_TRUE(
        tel::PlistValue(tel::PlistValue::Dictionary{
                            {"CFBundleIdentifier", "com.quintora.start"},
                            {"CFBundleVersion", "3"},
                            {"CFBundleShortVersionString", "0.3"},
                            {"Plinth", tel::PlistValue::Dictionary{{"APIKey", "start-key"}}}})
            .writeFileAtomically((folder / "bundle" / "Info.plist").string()));

    ChildOptions options;
    // SettingsEndpoint sends the client to the test server, and the XDG folders keep the child's
    // data and cache inside this test's folder.
    options.environment = {"SettingsEndpoint=" + server.baseURL(),
                           "XDG_DATA_HOME=" + (folder / "data").string(),
                           "XDG_CACHE_HOME=" + (folder / "cache").string()};
    const ChildResult host = runChild({QNT_BIN_DIR "/plinth_host_helper",
                                       (folder / "bundle").string(), "settings", pinned.string()},
                                      options);
    ASSERT_TRUE(host.exited && host.exitCode == 0) << host.output;
    EXPECT_NE(host.output.find("settings-before none\n"), std::string::npos) << host.output;
    // The helper waits a further 200 ms after the first announcement, so a second one would make
    // this count 2.
    EXPECT_NE(host.output.find("notifications 1\n"), std::string::npos) << host.output;
    EXPECT_NE(host.output.find("collect_reports false\n"), std::string::npos) << host.output;
    ASSERT_EQ(server.requestCount(), 1u);
    // The key comes from Info.plist[Plinth][APIKey].
    EXPECT_EQ(server.requests()[0].header("X-Faultline-API-Key"), "start-key");
}
