#pragma once

// What the crash reporting end-to-end tests run the real binary with: a bundle whose Info.plist
// carries an API key, so that the crash kit runs, and a server on 127.0.0.1 for the kit's
// settings and reports.

#include <QDir>
#include <QFile>
#include <QString>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qnt::test {

// A plain HTTP server for the telemetry client's settings and crash reports (plain addresses
// are not pinned). Every report upload's body is kept.
class ReportServer
{
public:
    ReportServer()
    {
        m_server.Get(".*", [](const httplib::Request &request, httplib::Response &response) {
            if (request.path.find("/settings") != std::string::npos) {
                const nlohmann::json settings = {{"features", {{"collect_analytics", false}}}};
                response.set_content(settings.dump(), "application/json");
            } else {
                response.set_content("{}", "application/json");
            }
        });
        m_server.Post(".*", [this](const httplib::Request &request, httplib::Response &response) {
            if (request.path.find("/reports") != std::string::npos) {
                // The server reads the multipart body into its parts.
                Upload upload;
                for (const auto &[name, part] : request.files)
                    upload[name] = part.content;
                std::lock_guard lock(m_mutex);
                m_reports.push_back(std::move(upload));
            }
            response.set_content("{}", "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~ReportServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // The parts of one report upload by field name.
    using Upload = std::map<std::string, std::string>;
    std::vector<Upload> reports() const
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<Upload> m_reports;
};

// Makes the folder a copy of the installed bundle (links to its files) whose Info.plist holds an
// API key; false when the installed bundle is missing or its Info.plist has no empty key.
inline bool makeBundleWithAPIKey(const QString &bundle)
{
    QDir().mkpath(bundle);
    const QString installed = QStringLiteral(QNT_BIN_DIR "/../share/quintora");
    for (const QString &entry : QDir(installed).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != "Info.plist")
            QFile::link(installed + "/" + entry, bundle + "/" + entry);
    QFile source(installed + "/Info.plist");
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(source.readAll());
    const QString empty = QStringLiteral("<key>APIKey</key>\n\t\t<string></string>");
    if (!text.contains(empty))
        return false;
    text.replace(empty, QStringLiteral("<key>APIKey</key>\n\t\t<string>"
                                       "0123456789abcdef0123456789abcdef01234567</string>"));
    QFile info(bundle + "/Info.plist");
    return info.open(QIODevice::WriteOnly) && info.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace qnt::test
