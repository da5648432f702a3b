/*
 * Drives the Mermaid renderer end to end through a real web engine page and checks what comes
 * back: SVG that reads into named elements and attached connectors, failures that carry a kind and
 * a place in the text, and pictures that stay the same whether or not the page set-up or the
 * edited script is used. The WebMermaid fixture shares one renderer across the suite and makes its
 * callback blocking by polling until an answer arrives. ScriptPage is a separate page for running
 * arbitrary JavaScript and reading an awaited result back through the page title. readAndAttach
 * parses a picture into an object tree, attaches each connector to the elements its ends name, and
 * gathers counts, labels, arrowheads and geometry findings that several tests compare against
 * expected tables.
 */
#include "app/window/DIDizeZoziDocument.h"
#include "library/mermaid/QntMermaidPlugin.h"
#include "library/webengine/QntWebMermaidRenderer.h"

#include <QLocale>

#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorDoubleText.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntText.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/styles/VRStyle.h"
#include "framework/svg/SVGKImage.h"
#include "platform/QntPaths.h"
#include "common/ScopeExit.h"
#include "common/WaitUntil.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using qnt::test::waitUntil;
using Failure = QntMermaidRenderer::Result::Failure;

namespace {

// Reads a Mermaid source from the test data folder as UTF-8. If the file cannot be opened, the
// test records a failure and readAll yields nothing, so the renderer is given an empty text rather
// than the test stopping here.
QString mermaidText(const QString &name)
{
    // The data folder arrives from the build as a string literal, and literal concatenation joins
    // it to the subfolder at compile time.
    QFile file(QStringLiteral(QNT_TEST_DATA_DIR "/mermaid/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// One web page for the whole program, as the application keeps one per document: starting the
// engine is the slow part. The renderer comes from the plugin, as the application's does.
class WebMermaid : public ::testing::Test
{
protected:
    // Created once for the whole suite through the plugin. release hands ownership to the raw
    // pointer, and TearDownTestSuite deletes it. A null renderer is not reported here; each test's
    // SetUp reports it instead, together with the plugin's error text.
    static void SetUpTestSuite() { s_renderer = QntMermaidPlugin::createRenderer().release(); }
    void SetUp() override
    {
        // Stops each test in the fixture before it touches the renderer when the plugin could not
        // create one, and shows why.
        ASSERT_TRUE(s_renderer) << QntMermaidPlugin::errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        // Clearing the pointer after deleting it means no dangling renderer is left in the static
        // once the suite is over.
        delete s_renderer;
        s_renderer = nullptr;
    }

    // Makes the asynchronous render blocking. The callback stores its result in a local optional,
    // and waitUntil polls for it for up to 60 seconds. On a timeout the expectation fails and a
    // default-constructed Result is returned, so the caller's ok() check reports the problem
    // instead of reading an empty optional.
    static QntMermaidRenderer::Result render(const QString &text, const QString &css = {})
    {
        std::optional<QntMermaidRenderer::Result> answer;
        s_renderer->render(hostPage(), text, css,
                           [&answer](const QntMermaidRenderer::Result &r) { answer = r; });
        // The long limit covers the first render, which also has to start the engine and load the
        // host page.
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
        return answer.value_or(QntMermaidRenderer::Result{});
    }
    static QString hostPage()
    {
        // Every fixture render uses this host page from the bundle's Mermaid folder.
        // AMissingHostPageIsAFailureNotAHang passes a different path to exercise the failure path.
        return QntPaths::bundleResourcesPath() + QStringLiteral("/Mermaid/seq.html");
    }

    // Inline static, so the pointer needs no separate definition. All WebMermaid tests share it,
    // so their renders follow one another through the same renderer, and later renders see
    // whatever earlier ones left behind.
    static inline QntMermaidRenderer *s_renderer = nullptr;
};

// A page of its own for looking into what the renderer's page runs: off the record, loading
// the host page beside the Mermaid script, or an empty page.
class ScriptPage
{
public:
    // Blocks until the page has loaded. m_loaded starts at 0 and becomes 1 on success or -1 on
    // failure. The wait ends on any non-zero value, and the check that follows requires 1.
    explicit ScriptPage(const QUrl &url = {})
    {
        // Connected before setHtml or load is called, so a loadFinished that fires quickly cannot
        // be missed.
        QObject::connect(&m_page, &QWebEnginePage::loadFinished,
                         [this](bool ok) { m_loaded = ok ? 1 : -1; });
        // Results come back through the title. The wrapped script sets the title to qnt-answer
        // once its promise settles, and this handler then reads window.qntAnswer. The inner lambda
        // captures the shared optional by value, so the storage it writes into lives as long as
        // the callback does.
        QObject::connect(&m_page, &QWebEnginePage::titleChanged, [this](const QString &title) {
            // Only the marker title starts a read. answer() clears the title first, so setting the
            // same marker again counts as a change each time.
            if (title == QLatin1String("qnt-answer"))
                m_page.runJavaScript(
                    QStringLiteral("window.qntAnswer"),
                    [answer = m_answer](const QVariant &v) { *answer = v.toString(); });
        });
        if (url.isEmpty())
            m_page.setHtml(QStringLiteral("<!DOCTYPE html><html><body></body></html>"));
        else
            m_page.load(url);
        EXPECT_TRUE(waitUntil([this] { return m_loaded != 0; }, std::chrono::seconds(60)));
        EXPECT_EQ(m_loaded, 1);
    }
    // Disconnecting first keeps the page's signals from reaching lambdas that capture this while
    // the members are being destroyed. m_page is destroyed before m_profile because members are
    // destroyed in reverse order of declaration.
    ~ScriptPage() { m_page.disconnect(); }

    // The text the asynchronous function body answers (its errors as "error: ...").
    QString answer(const QString &body)
    {
        // Clears the previous answer so that the wait below can end only on this call's result.
        m_answer->reset();
        // The body is placed inside an async function, so it may use await and return a value. A
        // resolved value is turned into a string, and a rejection becomes 'error: ' followed by
        // the error. Only after either one does the title change to the marker. For example, a
        // body of 'return 1 + 1;' answers '2'.
        m_page.runJavaScript(
            QStringLiteral("document.title = '';"
                           "(async function () { %1 })().then("
                           "  function (v) { window.qntAnswer = String(v); },"
                           "  function (e) { window.qntAnswer = 'error: ' + e; })"
                           ".then(function () { document.title = 'qnt-answer'; });")
                .arg(body));
        // Waits for the title handler's JavaScript callback to fill the optional. On a timeout,
        // 'no answer' is returned, which no caller expects, so the comparison after it fails too.
        EXPECT_TRUE(waitUntil([this] { return m_answer->has_value(); }, std::chrono::seconds(60)));
        return m_answer->value_or(QStringLiteral("no answer"));
    }
    // Nothing waits for this script or reads its result. The callers follow it with answer() on
    // the same page and rely on it having run by then.
    void run(const QString &script) { m_page.runJavaScript(script); }

private:
    // Declared before m_page because the page is built with a pointer to this profile and has to
    // be destroyed before it.
    QWebEngineProfile m_profile;
    QWebEnginePage m_page{&m_profile};
    int m_loaded = 0;
    // Held through a shared pointer so each JavaScript callback can keep its own copy of the
    // storage it fills.
    std::shared_ptr<std::optional<QString>> m_answer = std::make_shared<std::optional<QString>>();
};

} // namespace

// The names of the elements and the ends of the connectors a picture reads into, sorted.
std::pair<QStringList, QStringList> namesAndEnds(const QntMermaidRenderer::Result &result)
{
    QStringList names;
    QStringList edges;
    // The SVG is parsed from its UTF-8 bytes. If parsing fails, the test fails and both lists come
    // back empty, so the caller's comparisons show the mismatch.
    const auto image = SVGKImage::imageWithData(result.svg.toUtf8());
    EXPECT_TRUE(image.ok()) << image.errorMessage().toStdString();
    if (!image.ok())
        return {};
    // The tree holds the drawable objects read from the picture. Elements carry a name key, and
    // connectors carry from and to keys, which the expected tables use.
    const auto tree = (*image)->newVRTree();
    for (const VRObjectRef &object : tree->objects()) {
        if (object->isMemberOf<QntElement>())
            names.append(object->stringForKey("name"));
        if (object->isKindOf<QntConnector>())
            edges.append(object->stringForKey("from") + ">" + object->stringForKey("to"));
    }
    // Sorting makes the comparison independent of the order in which the picture lists its
    // objects.
    names.sort();
    edges.sort();
    return {names, edges};
}

TEST_F(WebMermaid, AFlowchartComesBackWithNamedNodesAndEdgeEnds)
{
    // flow-TD.mmd is the data file whose node names and edges are listed below, so a change to
    // that file means a change to both lists.
    const auto result = render(mermaidText("flow-TD.mmd"));
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    EXPECT_FALSE(result.svg.contains("foreignObject")); // plain SVG labels
    const auto [names, edges] = namesAndEnds(result);
    EXPECT_EQ(names, QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "S1"}));
    EXPECT_EQ(edges, QStringList({"A>B", "B>C", "C>D", "D>E", "E>F", "E>G", "F>H", "G>H"}));
}

// Each build names the nodes and edge ends of its own text, whatever was built before it in
// the page: other flowcharts, the same nodes joined otherwise, other kinds of diagram.
TEST_F(WebMermaid, EveryBuildNamesItsOwnNodesAndEdgeEnds)
{
    // Each build gives a text and the sorted names and edges it should read into. The first text
    // comes again later in the list, after other kinds of diagram, to show that nothing from
    // earlier builds stays in the page. Edge ids such as e1, __proto__ and toString must leave the
    // edge's ends as they are; the last two are names that every JavaScript object already has.
    const struct {
        QString text;
        QStringList names;
        QStringList edges;
    } builds[] = {
        {"graph LR\n  a --> b\n  b --> c\n", {"a", "b", "c"}, {"a>b", "b>c"}},
        {"graph LR\n  a --> c\n  c --> b\n", {"a", "b", "c"}, {"a>c", "c>b"}},
        {"sequenceDiagram\n  Alice->>Bob: Hi\n", {"Alice", "Bob"}, {"Alice>Bob"}},
        {"graph TD\n  x_1 --> y_2\n  x_1 e1@--> z\n  subgraph G\n    z\n  end\n",
         {"G", "x_1", "y_2", "z"},
         {"x_1>y_2", "x_1>z"}},
        {"graph LR\n  a --> b\n  b --> c\n", {"a", "b", "c"}, {"a>b", "b>c"}},
        {"graph LR\n  a --> b\n  b --> c\n  c --> a\n", {"a", "b", "c"}, {"a>b", "b>c", "c>a"}},
        {"graph LR\n  a __proto__@--> b\n  b toString@--> c\n", {"a", "b", "c"}, {"a>b", "b>c"}},
        // A non-breaking space in a label still gives a plain picture.
        {"graph LR\n  a[\"one#nbsp;two\"] --> b\n", {"a", "b"}, {"a>b"}},
        {"graph LR\n  a[\"x > y\"] --> b[\"p < q & r\"]\n", {"a", "b"}, {"a>b"}},
        // A click link to a web address builds; the link itself is dropped.
        {"graph LR\n  a --> b\n  click a href \"https://example.com/a\"\n", {"a", "b"}, {"a>b"}},
        {"graph LR\n  a --> b\n  click b \"https://example.com/b\" \"Tip\"\n", {"a", "b"}, {"a>b"}},
    };
    // The builds run in order on the shared page, so a failure may depend on what came before it.
    // SCOPED_TRACE prints the text that was being checked.
    for (const auto &build : builds) {
        SCOPED_TRACE(build.text.toStdString());
        const auto result = render(build.text);
        // An ASSERT inside the loop ends the whole test at the first build that fails to render,
        // so later builds are not checked after that.
        ASSERT_TRUE(result.ok()) << result.message.toStdString();
        const auto [names, edges] = namesAndEnds(result);
        EXPECT_EQ(names, build.names);
        EXPECT_EQ(edges, build.edges);
        // The click addresses must not appear anywhere in the SVG, not just in links.
        EXPECT_FALSE(result.svg.contains("example.com"));
    }
}

// The page keeps Mermaid's settings from one render to the next: a text's own directives
// change only its own picture.
TEST_F(WebMermaid, ADirectiveChangesOnlyItsOwnPicture)
{
    // A single small flowchart is drawn before, during and after the directive, so any difference
    // comes from the directive or the stylesheet alone.
    const QString text = "graph TD\n  A --> B\n";
    // Each render has its own ids; the rest of the picture is what is compared.
    const auto withoutIds = [](QString svg) {
        return svg.replace(QRegularExpression("qnt-svg-[0-9]+"), "qnt-svg");
    };
    const auto before = render(text);
    ASSERT_TRUE(before.ok()) << before.message.toStdString();
    // The init directive changes the theme and the node spacing for this text only.
    const auto dark =
        render("%%{init: {\"theme\": \"dark\", \"flowchart\": {\"nodeSpacing\": 200}}}%%\n" + text);
    ASSERT_TRUE(dark.ok()) << dark.message.toStdString();
    // The directive has to change the picture, or the equality checked afterwards would prove
    // nothing.
    EXPECT_NE(withoutIds(dark.svg), withoutIds(before.svg));
    const auto after = render(text);
    ASSERT_TRUE(after.ok()) << after.message.toStdString();
    // The same text after the directive must give back the first picture, so the directive's
    // settings did not stay in the page.
    EXPECT_EQ(withoutIds(after.svg), withoutIds(before.svg));
    // A changed stylesheet reaches the next picture, and the one before comes back after it.
    const auto styled = render(text, ".node rect { fill: #123456; }");
    ASSERT_TRUE(styled.ok()) << styled.message.toStdString();
    EXPECT_NE(withoutIds(styled.svg), withoutIds(before.svg));
    // With no stylesheet passed, the default applies, so the styled picture must not carry over
    // into this render.
    EXPECT_EQ(withoutIds(render(text).svg), withoutIds(before.svg));
}

TEST_F(WebMermaid, TheStylesheetReachesThePicture)
{
    // The stylesheet sets a fill on node rectangles, and every element's outline must take it on.
    const auto result = render("graph TD\n  A --> B\n", ".node rect { fill: #ab1234; }");
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    const auto tree = (*SVGKImage::imageWithData(result.svg.toUtf8()))->newVRTree();
    for (const VRObjectRef &object : tree->objects()) {
        if (!object->isMemberOf<QntElement>())
            continue;
        // contourObject gives the element's outline shape. The assertion ends the test at an
        // element that has none.
        const VRObjectRef contour = static_cast<QntElement &>(*object).contourObject();
        ASSERT_NE(contour, nullptr);
        // QColor::name gives #rrggbb in lowercase, which matches how the stylesheet wrote the
        // colour.
        EXPECT_EQ(contour->style()->fillColour().name(), "#ab1234");
    }
}

TEST_F(WebMermaid, ASyntaxErrorTellsItsLineAndColumn)
{
    // column is a lower bound: the check only asks for a column greater than it, so 0 accepts any
    // column from 1 upward.
    struct Case {
        const char *text;
        int line;
        int column;
    };
    // Lines are counted from 1 over the whole text as the user sees it. In the first case, 'B -->
    // C{Ask' with its unclosed brace is the third line. With front matter, three marker and title
    // lines plus a blank line come before it, which moves the same broken line to 7. A leading
    // comment and a blank line move it to 5.
    const Case cases[] = {
        {"graph TD\n  A --> B\n  B --> C{Ask\n  C --> D\n", 3, 0},
        {"sequenceDiagram\n  Alice->>Bob: Hi\n  Bob-->>: nobody\n", 3, 0},
        {"classDiagram\n  Animal <|-- Duck\n  Duck : +swim(\n  Duck <<<< Fish\n", 4, 0},
        {"stateDiagram-v2\n  [*] --> Still\n  Still --> --> Moving\n", 3, 0},
        {"pie\n  \"Dogs\" : 3\n  \"Cats\" : many\n", 3, 0},
        // Lines Mermaid drops before it parses count as the user sees them: comment lines,
        // blank lines at the start, front matter, directives.
        {"%% a comment\n\ngraph TD\n  A --> B\n  B --> C{Ask\n  C --> D\n", 5, 0},
        {"sequenceDiagram\n  %% to self\n\n  %% again\n  Alice->>Bob: Hi\n  Bob-->>: nobody\n", 6,
         0},
        {"---\ntitle: T\n---\n\ngraph TD\n  A --> B\n  B --> C{Ask\n  C --> D\n", 7, 0},
        {"%%{init: {\"theme\": \"dark\",\n  \"look\": \"classic\"}}%%\nstateDiagram-v2\n"
         "  [*] --> Still\n  Still --> --> Moving\n",
         5, 0},
        {"\n\n  pie\n  %% slices\n  \"Dogs\" : 3\n  \"Cats\" : many\n", 6, 0},
    };
    // Each case renders on the shared page, and SCOPED_TRACE names the text in any failure.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QntMermaidRenderer::Result result = render(QString::fromUtf8(c.text));
        // The failure kind, line and column are checked separately, so a matching message alone
        // cannot pass.
        EXPECT_EQ(result.failure, Failure::Syntax) << result.message.toStdString();
        EXPECT_EQ(result.errorLine, c.line) << result.message.toStdString();
        EXPECT_GT(result.errorColumn, c.column) << result.message.toStdString();
        EXPECT_FALSE(result.message.isEmpty());
        // Mermaid's own message names the same line, and no other.
        static const QRegularExpression lines("line (\\d+)",
                                              QRegularExpression::CaseInsensitiveOption);
        auto told = lines.globalMatch(result.message);
        int named = 0;
        while (told.hasNext()) {
            EXPECT_EQ(told.next().captured(1).toInt(), c.line) << result.message.toStdString();
            ++named;
        }
        EXPECT_GT(named, 0) << result.message.toStdString();
    }
    // A text Mermaid cannot place has no line.
    const QntMermaidRenderer::Result unknown = render("this is no diagram");
    EXPECT_EQ(unknown.failure, Failure::Syntax);
    EXPECT_EQ(unknown.errorLine, 0) << unknown.message.toStdString();
}

TEST_F(WebMermaid, FailuresSayWhy)
{
    // The two simplest syntax failures come first: an arrow with nothing after it, and a text with
    // no diagram type.
    EXPECT_EQ(render("graph TD\n  A -->\n").failure, Failure::Syntax);
    EXPECT_EQ(render("this is no diagram").failure, Failure::Syntax);
    // A chain of 2,000 nodes is refused at once, whole.
    QString chain = "graph LR\n";
    for (int i = 0; i < 2000; ++i)
        chain += QStringLiteral("  n%1 --> n%2\n").arg(i).arg(i + 1);
    const QntMermaidRenderer::Result manyEdges = render(chain);
    EXPECT_EQ(manyEdges.failure, Failure::TooLarge);
    EXPECT_TRUE(manyEdges.message.contains("more than the 500 connections"))
        << manyEdges.message.toStdString();
    // The user is told the limit the text passed.
    const QntMermaidRenderer::Result longText = render(QString(5 * 1024 * 1024, 'x'));
    EXPECT_EQ(longText.failure, Failure::TooLarge);
    EXPECT_EQ(longText.message, QLocale().toString(5 * 1024 * 1024).prepend("The text is ")
                                    + " characters long; a diagram is built from at most "
                                    + QLocale().toString(QntWebMermaidRenderer::kMaxTextLength)
                                    + " characters.");
    // The page still works afterwards.
    EXPECT_TRUE(render("graph TD\n  A --> B\n").ok());
}

TEST_F(WebMermaid, MarkupAndScriptInTheTextRunNothingAndReachNoServer)
{
    // A local server counts any connection the page makes. Every address in the markup below
    // points at it, so any image load, fetch, frame, navigation or link that fires shows up as a
    // connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    // All pending connections are drained in one signal, since several can be waiting behind it.
    // Each one is counted and then closed.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    // The loopback address and the listening port. %1 in the text below takes this address,
    // followed by a different trailing letter, a to f, for each way in.
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    // securityLevel loose asks Mermaid for its most permissive mode, so stopping the markup is
    // left to the renderer.
    const QString text = QStringLiteral("%%{init: {\"securityLevel\": \"loose\"}}%%\n"
                                        "graph TD\n"
                                        "  A[\"<img src=%1a onerror=location.href='%1b'>\"] --> B\n"
                                        "  B[\"<script>fetch('%1c')</script>\"] --> C\n"
                                        "  C[\"<iframe src=%1d></iframe>\"]\n"
                                        "  click A href \"%1e\"\n"
                                        "  click B call fetch(\"%1f\")\n")
                             .arg(url);
    const auto result = render(text);
    // A second render gives anything the first started time to arrive.
    render("graph TD\n  A --> B\n");
    // Connections are counted during both renders' waits, and zero means that nothing in the text
    // reached the network.
    EXPECT_EQ(connections, 0);
    if (!result.ok())
        return; // refusing the text is sound too
    // The picture holds no script, no event handler and no link to the server.
    QXmlStreamReader reader(result.svg);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        EXPECT_NE(reader.name(), u"script");
        EXPECT_NE(reader.name(), u"iframe");
        EXPECT_NE(reader.name(), u"foreignObject");
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            // Any attribute whose name starts with on is treated as an event handler, for example
            // onerror or onclick.
            EXPECT_FALSE(attribute.name().startsWith(u"on"))
                << attribute.name().toString().toStdString();
            EXPECT_FALSE(attribute.value().contains(url))
                << attribute.value().toString().toStdString();
        }
    }
    // The walk must reach the end without an XML error, so a malformed picture cannot pass by
    // stopping early.
    EXPECT_FALSE(reader.hasError());
    // What is not refused builds: the link is dropped, the nodes are named.
    EXPECT_TRUE(SVGKImage::imageWithData(result.svg.toUtf8()).ok());
    // data-qnt-name is the attribute the node names are read from, and node A must still carry its
    // name.
    EXPECT_TRUE(result.svg.contains("data-qnt-name=\"A\""));
}

TEST_F(WebMermaid, LabelsArriveIntact)
{
    // Each expected label must be some element's exact text, including quotes, an ampersand, a
    // non-Latin script and a line break, so any escaping that is left in or lost shows up as a
    // mismatch.
    const auto result = render(mermaidText("labels.mmd"));
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    const auto tree = (*SVGKImage::imageWithData(result.svg.toUtf8()))->newVRTree();
    QStringList labels;
    for (const VRObjectRef &object : tree->objects()) {
        if (object->isMemberOf<QntElement>())
            labels.append(static_cast<QntElement &>(*object).text()->string());
    }
    EXPECT_TRUE(labels.contains("She said \"hi\""));
    EXPECT_TRUE(labels.contains("Fish & Chips"));
    EXPECT_TRUE(labels.contains(QString::fromUtf8("日本語 テキスト")));
    EXPECT_TRUE(labels.contains("first line\nsecond line"));
}

TEST_F(WebMermaid, ANewerRenderSupersedesOneStillRunning)
{
    // Two renders start back to back without waiting. The first is expected to end with a Page
    // failure once the second takes its place.
    std::optional<QntMermaidRenderer::Result> first, second;
    s_renderer->render(hostPage(), "graph TD\n  A --> B\n", {},
                       [&](const QntMermaidRenderer::Result &r) { first = r; });
    s_renderer->render(hostPage(), "graph TD\n  C --> D\n", {},
                       [&](const QntMermaidRenderer::Result &r) { second = r; });
    // Only the second result is waited for, and by then the first callback must already have run.
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->failure, Failure::Page);
    ASSERT_TRUE(second->ok());
    // The second picture must come from its own text, C --> D, and not from the first render.
    EXPECT_TRUE(second->svg.contains("data-qnt-name=\"C\""));
}

TEST_F(WebMermaid, AMissingHostPageIsAFailureNotAHang)
{
    std::optional<QntMermaidRenderer::Result> answer;
    // A host page path that does not exist in the bundle. The callback must still be called, with
    // a failure.
    s_renderer->render(QntPaths::bundleResourcesPath() + "/Mermaid/none.html", "graph TD\n A-->B",
                       {}, [&](const QntMermaidRenderer::Result &r) { answer = r; });
    // waitUntil is called without a timeout argument and so uses its default. An answer must
    // arrive at all, rather than the render waiting forever.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->failure, Failure::Page);
}

// The page's quicker Object.defineProperty must do exactly what the engine's does, for the
// calls it takes the quick way and for all the others.
TEST(WebMermaidPageSetUp, DefinesPropertiesAsTheEngineDoes)
{
    // An empty page is enough here, since the check needs only the JavaScript engine and not
    // Mermaid.
    ScriptPage page;
    // The set-up script is pasted between two reads of Object.defineProperty, so both the engine's
    // function and its replacement are held; if the script left the function in place, the answer
    // is 'not installed'. Each case runs once with each function and is described as JSON of its
    // own property descriptors, recursively, or as the constructor name of what it throws. Every
    // case whose two descriptions differ is listed.
    const QString answer = page.answer(QStringLiteral(R"JS(
        var engine = Object.defineProperty;
        %1
        var quick = Object.defineProperty;
        if (quick === engine) { return 'not installed'; }
        var all = { value: 1, writable: true, enumerable: true, configurable: true };
        var cases = {
          newPlainProperty: function (d) { var o = { a: 0 }; d(o, 'b', all); return o; },
          returnsTheObject: function (d) { var o = {}; return { same: d(o, 'x', all) === o }; },
          protoKey: function (d) { var o = {}; d(o, '__proto__', { value: { p: 1 }, writable: true, enumerable: true, configurable: true }); return o; },
          inheritedName: function (d) { var o = {}; d(o, 'toString', all); return o; },
          pollutedSetter: function (d) {
            var hits = 0;
            engine(Object.prototype, 'qntPolluted', { set: function () { ++hits; }, configurable: true });
            try { var o = {}; d(o, 'qntPolluted', all); return { o: o, hits: hits }; }
            finally { delete Object.prototype.qntPolluted; }
          },
          existingReadOnly: function (d) { var o = {}; engine(o, 'a', { value: 1 }); d(o, 'a', all); return o; },
          existingOther: function (d) { var o = { a: 2, b: 3 }; d(o, 'a', all); return o; },
          notExtensible: function (d) { var o = Object.preventExtensions({}); d(o, 'a', all); return o; },
          frozen: function (d) { var o = Object.freeze({ a: 1 }); d(o, 'b', all); return o; },
          partialDescriptor: function (d) { var o = {}; d(o, 'a', { value: 1, writable: true }); return o; },
          notEnumerable: function (d) { var o = {}; d(o, 'a', { value: 1, writable: true, enumerable: false, configurable: true }); return o; },
          accessor: function (d) { var o = {}; d(o, 'a', { get: function () { return 7; }, enumerable: true, configurable: true }); return { a: o.a, keys: Object.keys(o) }; },
          mixed: function (d) { var o = {}; d(o, 'a', { value: 1, writable: true, enumerable: true, configurable: true, get: function () {} }); return o; },
          nullPrototype: function (d) { var o = Object.create(null); d(o, 'a', all); return o; },
          classInstance: function (d) {
            var hits = 0;
            var C = function () {};
            engine(C.prototype, 'a', { set: function () { ++hits; } });
            var o = new C(); d(o, 'a', all); return { own: Object.getOwnPropertyDescriptor(o, 'a'), hits: hits };
          },
          arrayIndex: function (d) { var o = [1, 2]; d(o, '5', all); return { length: o.length, keys: Object.keys(o) }; },
          integerKeysKeepOrder: function (d) { var o = { b: 1 }; d(o, '2', all); d(o, '1', all); d(o, 'a', all); return Object.keys(o); },
          numberKey: function (d) { var o = {}; d(o, 3, all); return o; },
          symbolKey: function (d) { var s = Symbol('s'); var o = {}; d(o, s, all); return { has: o[s] === 1, enumerable: o.propertyIsEnumerable(s) }; },
          notAnObject: function (d) { return d(1, 'a', all); },
          noDescriptor: function (d) { return d({}, 'a', 5); },
          nullDescriptor: function (d) { return d({}, 'a', null); },
          functionTarget: function (d) { var f = function () {}; d(f, 'a', all); return { a: f.a, keys: Object.keys(f) }; }
        };
        var describe = function (name, d) {
          try {
            var value = cases[name](d);
            var own = function (o) {
              if (o === null || typeof o !== 'object') { return o; }
              var out = { proto: Object.getPrototypeOf(o) === Object.prototype ? 'plain' : String(Object.getPrototypeOf(o)), props: [] };
              Reflect.ownKeys(o).forEach(function (k) {
                var p = Object.getOwnPropertyDescriptor(o, k);
                out.props.push([String(k), own(p.value), p.writable, p.enumerable, p.configurable, typeof p.get, typeof p.set]);
              });
              return out;
            };
            return JSON.stringify(own(value));
          } catch (e) {
            return 'throws ' + e.constructor.name;
          }
        };
        var differ = [];
        Object.keys(cases).forEach(function (name) {
          var a = describe(name, engine), b = describe(name, quick);
          if (a !== b) { differ.push(name + ': ' + a + ' / ' + b); }
        });
        return differ.length ? differ.join('\n') : 'same';
    )JS")
                                           .arg(QntWebMermaidRenderer::pageSetUpScript()));
    // 'same' means that no case differed. Otherwise the answer lists each differing case with both
    // of its descriptions, and the failure message shows them.
    EXPECT_EQ(answer, "same");
}

// What the page set-up changes is speed only: Mermaid draws the same pictures with it. Two fresh
// pages draw the same texts, one with the set-up and one without; chance is made repeatable in
// both, as Mermaid's hand-drawn outlines use it.
TEST(WebMermaidPageSetUp, MermaidDrawsTheSamePicturesWithIt)
{
    // Each text is wrapped in a one-element JSON array and compacted, which escapes it as a
    // JavaScript literal. The brackets stay, so the script reads texts[i][0]. The comma after the
    // last entry is allowed in an array literal.
    QString texts;
    for (const char *name :
         {"flow-TD.mmd", "flow-LR.mmd", "labels.mmd", "sequence.mmd", "class.mmd", "state.mmd"})
        texts += QString::fromUtf8(QJsonDocument(QJsonArray{mermaidText(QString::fromLatin1(name))})
                                       .toJson(QJsonDocument::Compact))
                 + QLatin1Char(',');
    // Both pages initialize Mermaid the same way, with deterministic ids and no HTML labels, and
    // render the texts in order, returning the SVGs as a JSON array. Math.random is replaced by a
    // fixed-seed multiplicative sequence starting from 1, so both pages draw the same numbers in
    // the same order.
    const QString drawAll = QStringLiteral(R"JS(
        var seed = 1;
        Math.random = function () { seed = (seed * 16807) % 2147483647; return (seed - 1) / 2147483646; };
        mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', theme: 'forest',
                             htmlLabels: false, deterministicIds: true,
                             flowchart: { htmlLabels: false, useMaxWidth: false } });
        var texts = [%1];
        var pictures = [];
        for (var i = 0; i < texts.length; ++i) {
          pictures.push((await mermaid.render('qnt-same-' + i, texts[i][0])).svg);
        }
        return JSON.stringify(pictures);
    )JS")
                                .arg(texts);
    const QUrl host =
        QUrl::fromLocalFile(QntPaths::bundleResourcesPath() + QStringLiteral("/Mermaid/seq.html"));
    // The page without the set-up is created and destroyed in its own block before the second page
    // is made, so the two never exist at the same time.
    QString without;
    {
        ScriptPage page(host);
        without = page.answer(drawAll);
    }
    ScriptPage page(host);
    // The set-up runs after the host page has loaded and before anything is drawn.
    page.run(QntWebMermaidRenderer::pageSetUpScript());
    const QString with = page.answer(drawAll);
    // Guards against both pages failing in the same way, which would make them equal. The first
    // 300 characters show what came back instead.
    ASSERT_TRUE(without.startsWith("[\"<svg")) << without.left(300).toStdString();
    // Comparing sizes first gives a short message when they differ. The full comparison uses
    // EXPECT_TRUE so that the long strings are not printed.
    EXPECT_EQ(without.size(), with.size());
    EXPECT_TRUE(without == with);
}

// The page's engine lacks URL.canParse; the set-up gives it, answering as the standard one does.
TEST(WebMermaidPageSetUp, GivesURLCanParse)
{
    ScriptPage page;
    // Runs on an empty page, so canParse can only have come from the set-up.
    page.run(QntWebMermaidRenderer::pageSetUpScript());
    // The answers in order: a full address parses; text without a scheme does not; a relative path
    // parses only with a base; a bad base fails; a mailto address parses; canParse is not
    // enumerable on URL; and calling it with no argument throws a TypeError.
    EXPECT_EQ(page.answer(QStringLiteral(R"JS(
        var threw = false;
        try { URL.canParse(); } catch (e) { threw = e instanceof TypeError; }
        return [URL.canParse('https://example.com/a?b#c'), URL.canParse('not a url'),
                URL.canParse('/a', 'https://example.com'), URL.canParse('/a'),
                URL.canParse('a', 'not a base'), URL.canParse('mailto:x@example.com'),
                Object.keys(URL).indexOf('canParse') < 0, threw].join(',');
    )JS")),
              "true,false,true,false,false,true,true,true");
}

// The build copies Mermaid's pinned script with a few edits that change its speed only: it draws
// the same pictures as the pinned script itself, for flowcharts with labels, subgraphs, links and
// directives, labels that wrap, and other kinds of diagram. Chance is made repeatable in both
// pages, as Mermaid's hand-drawn outlines use it.
TEST(WebMermaidPageSetUp, TheEditedScriptDrawsWhatThePinnedOneDraws)
{
    const QString bundle = QntPaths::bundleResourcesPath() + QStringLiteral("/Mermaid/");
    QFile edited(bundle + QStringLiteral("mermaid.js"));
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    const QByteArray editedScript = edited.readAll();
    // Both markers must be in the bundled script, so it is known that the edited copy, and not the
    // pinned one, is being compared.
    ASSERT_TRUE(editedScript.contains("getSharedConfig"));
    ASSERT_TRUE(editedScript.contains("qntFitsWidth"));
    // The pinned page lives in a temporary folder holding the bundled host page and stylesheet
    // beside the unedited minified script. The script is renamed to mermaid.js so the host page
    // loads it in place of the edited one.
    QTemporaryDir pinned;
    ASSERT_TRUE(pinned.isValid());
    for (const char *name : {"seq.html", "mermaid.forest.css"})
        ASSERT_TRUE(
            QFile::copy(bundle + QLatin1String(name), pinned.filePath(QLatin1String(name))));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(QNT_TEST_DATA_DIR "/../../resources/mermaid/mermaid.min.js"),
                    pinned.filePath(QStringLiteral("mermaid.js"))));

    QJsonArray texts;
    for (const char *name :
         {"flow-TD.mmd", "flow-LR.mmd", "labels.mmd", "sequence.mmd", "class.mmd", "state.mmd"})
        texts.append(mermaidText(QString::fromLatin1(name)));
    // Step i joins node (i-1)/2 to node i, so the chain is a binary tree. For example, i = 1 and i
    // = 2 both start at n0, and i = 3 and i = 4 both start at n1. Every node and edge carries a
    // label.
    QString chain = QStringLiteral("graph TD\n");
    for (int i = 1; i < 60; ++i)
        chain += QStringLiteral("  n%1[Node %1] -->|to %2| n%2(Step %2)\n").arg((i - 1) / 2).arg(i);
    texts.append(chain);
    texts.append(
        QStringLiteral("%%{init: {\"theme\": \"dark\", \"flowchart\": {\"nodeSpacing\": 200, "
                       "\"wrappingWidth\": 60}}}%%\ngraph LR\n  a[A rather long label "
                       "that wraps] --> b\n  subgraph S [Sub]\n    b --> c\n  end\n"));
    texts.append(
        QStringLiteral("%%{init: {\"htmlLabels\": true}}%%\ngraph TD\n  a[\"**bold** x\"] "
                       "-- \"edge label\" --> b\n  click a href \"https://example.com\"\n"));
    texts.append(QStringLiteral("erDiagram\n  A ||--o{ B : has\n"));
    // The benchmark's flowchart, and labels that wrap or measure unusually: long lines, words
    // longer than a line, runs of spaces, scripts other than Latin, emoji, several lines, empty
    // labels, other fonts and sizes, and hand-drawn outlines (which draw on chance).
    QString benchmark = QStringLiteral("graph TD\n");
    // The same tree shape with 99 edges and no edge labels.
    for (int i = 1; i < 100; ++i)
        benchmark += QStringLiteral("  n%1[Node %1] --> n%2(Step %2)\n").arg((i - 1) / 2).arg(i);
    texts.append(benchmark);
    // Each text stresses label measurement and wrapping in one way: long words, runs of spaces and
    // tabs, scripts other than Latin, emoji, markdown, explicit breaks, a blank label, other fonts
    // and sizes, and hand-drawn outlines.
    for (const char *text : {
             "graph LR\n  a[A rather long label that wraps around several times because it is "
             "long] --> b[Averyveryveryverylongwordwithoutanyspacesatallthatmustbesplitbycharacte"
             "rs]\n  b --> c[\"tab\tand  double  spaces   here and there and everywhere\"]\n",
             "graph TD\n  a[\"日本語 テキスト とても長いラベルはここで"
             "折り返されるかどうか 日本語 テキスト\"]\n"
             "  a --> b[\"😀 emoji 🎉🎉🎉 party 👩‍👩‍👧 family "
             "🇩🇪 flag and more words to wrap\"]\n"
             "  b --> c[\"mixed عربي text and עברית and "
             "हिन्दी and ไทย Кириллица αβγ ﬁ ffi\"]\n",
             "graph TD\n  a[\"**bold** and *italic* words in a markdown label long enough to "
             "wrap\"] --> b[\"line one\nline two that is a good deal longer than the first "
             "one\"]\n  b --> c[\"x<br>y<br/>z\"]\n  c --> d[\" \"]\n  d -- \"an edge label "
             "that is rather long and will wrap\" --> e\n  e -->|short| f\n",
             "graph TD\n  classDef big font-size:22px,font-family:serif\n  a[\"A big serif label "
             "that wraps eventually\"]:::big --> b[\"`**Markdown** string with a *long* text "
             "that wraps`\"]\n  style b font-size:30px\n",
             "%%{init: {\"look\": \"handDrawn\"}}%%\ngraph TD\n  a[Hand drawn] --> b(Round)\n "
             " b --> c{A decision with a long question text?}\n  c -->|yes| d[\"two\nlines\"]\n "
             " c -->|no| e((Circle))\n",
             "stateDiagram-v2\n  [*] --> Still\n  Still --> Moving : a long transition label "
             "here\n  Moving --> [*]\n",
         })
        texts.append(QString::fromUtf8(text));
    // Unlike the previous comparison, this one renders with securityLevel loose and carries on
    // past a failing text, putting 'error: ' plus the error in its place. Here texts is one JSON
    // array of plain strings.
    const QString drawAll =
        QStringLiteral(R"JS(
        var seed = 1;
        Math.random = function () { seed = (seed * 16807) % 2147483647; return (seed - 1) / 2147483646; };
        mermaid.initialize({ startOnLoad: false, securityLevel: 'loose', theme: 'forest',
                             htmlLabels: false, deterministicIds: true,
                             flowchart: { htmlLabels: false, useMaxWidth: false } });
        var texts = %1;
        var pictures = [];
        for (var i = 0; i < texts.length; ++i) {
          try {
            pictures.push((await mermaid.render('qnt-same-' + i, texts[i])).svg);
          } catch (e) {
            pictures.push('error: ' + e);
          }
        }
        return JSON.stringify(pictures);
    )JS")
            .arg(QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact)));
    QString fromPinned;
    {
        ScriptPage page(QUrl::fromLocalFile(pinned.filePath(QStringLiteral("seq.html"))));
        // Both pages get the set-up, so the only difference under test is the script.
        page.run(QntWebMermaidRenderer::pageSetUpScript());
        fromPinned = page.answer(drawAll);
    }
    ScriptPage page(QUrl::fromLocalFile(bundle + QStringLiteral("seq.html")));
    page.run(QntWebMermaidRenderer::pageSetUpScript());
    const QString fromEdited = page.answer(drawAll);
    // An answer that is an error string or broken JSON parses to an empty array, and the size
    // checks then show its first 300 characters.
    const QJsonArray a = QJsonDocument::fromJson(fromPinned.toUtf8()).array();
    const QJsonArray b = QJsonDocument::fromJson(fromEdited.toUtf8()).array();
    ASSERT_EQ(a.size(), texts.size()) << fromPinned.left(300).toStdString();
    ASSERT_EQ(b.size(), texts.size()) << fromEdited.left(300).toStdString();
    for (qsizetype i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(texts[i].toString().left(80).toStdString());
        // Each pinned picture must be SVG, so an error occurring in both pages cannot count as
        // equal.
        EXPECT_TRUE(a[i].toString().startsWith("<svg")) << a[i].toString().left(200).toStdString();
        EXPECT_TRUE(a[i].toString() == b[i].toString());
    }
}

namespace {

// What a picture reads into, once its connectors are attached to the elements they name.
struct Reading {
    // Counts of all elements, of connectors attached at both ends, and of container elements. The
    // name, label, arrowhead id and holding lists are sorted before return.
    int elements = 0;
    int attached = 0;
    int containers = 0;
    QStringList labels;
    QStringList heads;
    QStringList names;
    // Per container: its text, and what it holds by the labels of messages and the
    // (bracketed) texts of frames.
    QStringList holdings;
    // Connectors lying on another: both ends on the same spots as the other's.
    int onAnother = 0;
    // Labels of connectors between the same two elements that overlap one another.
    QStringList overlappingLabels;
    // Arrowheads reaching into the box of the element at either end: an arrowhead runs back
    // from the end along the line, as far as its length.
    QStringList headsInBoxes;
    // Arrowheads, as the arrowhead shapes draw them, whose bounds meet the box of the element
    // at either end, before and after the element at the connector's end moves away, and in a
    // copy built as Build does and pasted into another drawing.
    QStringList headBoundsInBoxes;
    // Labels of a relation's ends that sit away from their own end, after the element at the
    // relation's end moved away: each is by its end, nearer it than the other end.
    QStringList endLabelsAway;
    // Keeps the parsed tree alive after readAndAttach returns, so callers can walk the same
    // objects the counts came from.
    std::unique_ptr<VRObjectOwnerLayer> tree;
};

// A subgraph, a composite state or a sequence frame.
bool isContainer(const VRDrawableObject &object)
{
    // Matches on the class key kept from the picture: any class starting with cluster, or exactly
    // frame.
    const QString cls = object.stringForKey("class");
    return cls.startsWith("cluster") || cls == QLatin1String("frame");
}

// Every label of a connector: its own, and a relation's second one and name.
QStringList labelsOf(const QntConnector &connector)
{
    // Empty texts are dropped, so a connector without a label gives an empty list, and a
    // double-text connector can give up to three.
    QStringList labels;
    QList<VRTextBlock> blocks{connector.label()};
    if (connector.isKindOf<QntConnectorDoubleText>()) {
        const auto &both = static_cast<const QntConnectorDoubleText &>(connector);
        blocks += {both.secondLabel(), both.middleLabel()};
    }
    for (const VRTextBlock &block : blocks) {
        if (!block.plainText().isEmpty())
            labels.append(block.plainText());
    }
    return labels;
}

// Fills a Reading in passes over the tree. It attaches each connector to the elements its ends
// name and counts it, describes what each container holds, and counts connectors that share both
// ends with an earlier one. It then checks label and arrowhead geometry in the tree as read, in a
// drawing built and pasted elsewhere, and after moving end elements. Every move is undone, so
// later passes see the original layout.
Reading readAndAttach(const QntMermaidRenderer::Result &result)
{
    Reading reading;
    const auto image = SVGKImage::imageWithData(result.svg.toUtf8());
    EXPECT_TRUE(image.ok()) << image.errorMessage().toStdString();
    if (!image.ok())
        return reading;
    reading.tree = (*image)->newVRTree();
    // Finds the first element of any element kind whose name key matches, and gives null when none
    // does, for example for an empty from key.
    const auto named = [&](const QString &name) -> std::shared_ptr<QntElement> {
        for (const VRObjectRef &object : reading.tree->objects()) {
            if (object->isKindOf<QntElement>() && object->stringForKey("name") == name)
                return std::static_pointer_cast<QntElement>(object);
        }
        return nullptr;
    };
    for (const VRObjectRef &object : reading.tree->objects()) {
        if (object->isMemberOf<QntElement>()) {
            ++reading.elements;
            if (isContainer(*object))
                ++reading.containers;
            if (!object->stringForKey("name").isEmpty())
                reading.names.append(object->stringForKey("name"));
        }
        if (!object->isKindOf<QntConnector>())
            continue;
        const auto connector = std::static_pointer_cast<QntConnector>(object);
        const auto from = named(object->stringForKey("from"));
        const auto to = named(object->stringForKey("to"));
        if (from && to) {
            // Attachment goes through the start element. A connector counts as attached only when
            // it then reports both ends, so a failed attach shows up as a lower count.
            from->connectToTargetElement(to.get(), connector);
            if (connector->isAttachedTo(from.get()) && connector->isAttachedTo(to.get()))
                ++reading.attached;
            // A message to oneself loops out beside its lifeline.
            if (from == to) {
                // A message to oneself must span at least 20 units across, so it is not collapsed
                // onto its lifeline.
                EXPECT_GE(connector->renderingPath().boundingRect().width(), 20);
            }
        }
        for (const QString &label : labelsOf(*connector))
            reading.labels.append(label);
        // Arrowhead ids are read from the skin options. Only string values count, so an end
        // without an arrowhead adds nothing.
        for (const char *end : {"startArrowheadId", "endArrowheadId"}) {
            const QVariant head = connector->skinOptions().value(end);
            if (head.metaType() == QMetaType::fromType<QString>())
                reading.heads.append(head.toString());
        }
    }
    // Gives the readable form of a held object for the holdings text: a connector's labels or
    // from>to, an element's text or its name in brackets, and ?uid for a uid that matches nothing.
    const auto uidNamed = [&](const QString &uid) -> QString {
        for (const VRObjectRef &object : reading.tree->objects()) {
            if (object->stringForKey("uid") != uid)
                continue;
            if (object->isKindOf<QntConnector>()) {
                // A connector without a label by the names of its ends.
                const QString labels = labelsOf(static_cast<QntConnector &>(*object)).join(' ');
                return !labels.isEmpty()
                           ? labels
                           : object->stringForKey("from") + ">" + object->stringForKey("to");
            }
            if (object->isKindOf<QntElement>()) {
                // An element without a text (a start or end marker) by its name.
                const auto *text = static_cast<QntElement &>(*object).text();
                return "[" + (text ? text->textBlock().plainText() : object->stringForKey("name"))
                       + "]";
            }
        }
        return "?" + uid;
    };
    for (const VRObjectRef &object : reading.tree->objects()) {
        if (!object->isMemberOf<QntElement>() || !isContainer(*object))
            continue;
        QStringList held;
        // holds is a newline-separated list of uids, and empty parts are skipped.
        for (const QString &uid : object->stringForKey("holds").split('\n', Qt::SkipEmptyParts))
            held.append(uidNamed(uid));
        held.sort();
        // The kind and the other sections' conditions are texts of the frame's own.
        QStringList own;
        for (const VRObjectRef &part : static_cast<QntElement &>(*object).groupObjects()) {
            if (part->isKindOf<QntText>())
                own.append(static_cast<QntText &>(*part).text()->textBlock().plainText());
        }
        own.sort();
        const auto *text = static_cast<QntElement &>(*object).text();
        // Each holding reads as 'text (own texts): held'. In the first sequence case below, the
        // loop frame gives '[Every minute] (loop): Ping'.
        reading.holdings.append((text ? text->textBlock().plainText() : QString()) + " ("
                                + own.join(", ") + "): " + held.join(", "));
    }
    // Each connector's two ends are kept as (sticky spot, index) pairs in a set, so direction does
    // not matter, and a set equal to an earlier one means the connector lies on that one. A set
    // with an unattached end, a null spot with index -1, is never counted but is still recorded.
    QList<QSet<std::pair<const QntStickySpot *, int>>> ends;
    for (const VRObjectRef &object : reading.tree->objects()) {
        if (!object->isKindOf<QntConnector>())
            continue;
        const auto &connector = static_cast<QntConnector &>(*object);
        QSet<std::pair<const QntStickySpot *, int>> both;
        for (const QntConnectorEndPoint *end : {connector.startEndPoint(), connector.endEndPoint()})
            both.insert({end->targetStickySpot(), end->spotIndex()});
        if (!both.contains({nullptr, -1}) && ends.contains(both))
            ++reading.onAnother;
        ends.append(both);
    }
    // Every label's frame, by the pair of elements its connector joins.
    QHash<QString, QList<std::pair<QString, QRectF>>> labelFrames;
    // location is the element's centre, so the box extends half the size to each side of it. For
    // example, an element at (100, 50) sized 40 by 20 spans 80 to 120 across and 40 to 60 down.
    const auto boxOf = [](const QntElement &element) {
        return QRectF(element.location()
                          - QPointF(element.size().width() / 2, element.size().height() / 2),
                      element.size());
    };
    for (const VRObjectRef &object : reading.tree->objects()) {
        if (!object->isKindOf<QntConnector>())
            continue;
        const auto &connector = static_cast<QntConnector &>(*object);
        const QString from = object->stringForKey("from"), to = object->stringForKey("to");
        QList<std::pair<VRTextBlock, QPointF>> labels{
            {connector.label(), connector.labelPosition()}};
        if (connector.isKindOf<QntConnectorDoubleText>()) {
            const auto &both = static_cast<const QntConnectorDoubleText &>(connector);
            labels += {{both.secondLabel(), both.secondLabelPosition()},
                       {both.middleLabel(), both.middleLabelPosition()}};
        }
        // Keyed by the two names in sorted order, so A>B and B>A share a list, and labels on
        // connectors running both ways are compared with each other.
        auto &frames = labelFrames[std::min(from, to) + "|" + std::max(from, to)];
        for (const auto &[block, centre] : labels) {
            if (block.isEmpty())
                continue;
            // Each label's frame is its natural size centred on the label's position.
            QRectF frame(QPointF(), block.naturalSize(0));
            frame.moveCenter(centre);
            // Checked against every label already placed between the same pair, including the same
            // connector's other labels.
            for (const auto &[text, other] : std::as_const(frames)) {
                if (frame.intersects(other))
                    reading.overlappingLabels.append(text + "/" + block.plainText());
            }
            frames.append({block.plainText(), frame});
        }
        const auto start = named(from), end = named(to);
        if (!start || !end)
            continue;
        const QPainterPath path = connector.renderingPath();
        const double length = path.length();
        for (const char *which : {"startArrowheadId", "endArrowheadId"}) {
            if (connector.skinOptions().value(which).metaType() != QMetaType::fromType<QString>())
                continue;
            const bool atStart = QByteArray(which).startsWith("start");
            // Samples the path at 1-unit steps inward from the end, up to 12 units or half the
            // path, whichever is shorter; a path of length 10 gives samples at 1 to 5. A sample
            // inside either end's box, shrunk by half a unit, records the arrowhead. Setting back
            // to length ends the loop after the first hit.
            for (double back = 1; back <= std::min(12.0, length / 2); back += 1) {
                const QPointF point =
                    path.pointAtPercent(path.percentAtLength(atStart ? back : length - back));
                for (const auto &element : {start, end}) {
                    if (boxOf(*element).adjusted(0.5, 0.5, -0.5, -0.5).contains(point)) {
                        reading.headsInBoxes.append(from + ">" + to + " " + which);
                        back = length;
                        break;
                    }
                }
            }
        }
    }
    // The arrowheads as the built drawing draws them, from the notation that has them.
    const QString heads = QntPaths::bundleResourcesPath()
                          + QStringLiteral("/Notations/CommandDriven/CommandDriven.db");
    // Checks the drawn arrow shapes rather than sampled points. Each end's arrow transform maps
    // the unit square centred on the origin to the head's bounds, and any meeting with either end
    // element's shrunk box is recorded with the given prefix, the connector, which end and the
    // element.
    const auto headBoundsInBoxes = [&](const QString &when, const VRObjectList &objects) {
        const auto namedIn = [&objects](const QString &name) -> std::shared_ptr<QntElement> {
            for (const VRObjectRef &object : objects) {
                if (object->isKindOf<QntElement>() && object->stringForKey("name") == name)
                    return std::static_pointer_cast<QntElement>(object);
            }
            return nullptr;
        };
        for (const VRObjectRef &object : objects) {
            if (!object->isKindOf<QntConnector>())
                continue;
            const auto &connector = static_cast<const QntConnector &>(*object);
            const auto start = namedIn(object->stringForKey("from"));
            const auto end = namedIn(object->stringForKey("to"));
            if (!start || !end)
                continue;
            for (const QntConnectorEndPoint *tip :
                 {connector.startEndPoint(), connector.endEndPoint()}) {
                const QntConnectorArrow *arrow = tip->arrow();
                // Ends with no arrow, or with an empty arrow group, draw nothing and are skipped.
                if (!arrow || arrow->groupObjects().isEmpty())
                    continue;
                const QRectF head = arrow->transform().mapRect(QRectF(-0.5, -0.5, 1, 1));
                for (const auto &element : {start, end}) {
                    if (boxOf(*element).adjusted(0.5, 0.5, -0.5, -0.5).intersects(head))
                        reading.headBoundsInBoxes.append(
                            when + object->stringForKey("from") + ">" + object->stringForKey("to")
                            + (tip == connector.startEndPoint() ? " start" : " end") + " in "
                            + element->stringForKey("name"));
                }
            }
        }
    };
    // The skins get the notation path, so the arrows are drawn from it before the first check.
    for (const VRObjectRef &object : reading.tree->objects()) {
        if (!object->isKindOf<QntConnector>())
            continue;
        auto &connector = static_cast<QntConnector &>(*object);
        QVariantMap skin = connector.skinOptions();
        skin.insert("arrowheadNotationPath", heads);
        connector.addSkin(skin);
    }
    headBoundsInBoxes("", reading.tree->objects());
    // Built into a drawing as Build does, copied whole and pasted into a flowchart's drawing,
    // through the pasteboard's record: right after the paste the copy draws what the original
    // draws.
    {
        // The clipboard is cleared when this block ends, however it is left, so the copied drawing
        // does not remain on the system clipboard.
        const qnt::test::ScopeExit clearClipboard([] { QGuiApplication::clipboard()->clear(); });
        VRDrawingDocument source;
        source.drawing()->setCurrentNotationPath(heads, QStringLiteral("Command Driven Style"));
        // buildTree and replaceBuild put the picture into the source drawing the way the
        // application's Build does, and its connectors then get the same notation path.
        DIDizeZoziDocument::replaceBuild(*source.drawing(),
                                         *DIDizeZoziDocument::buildTree(**image));
        auto *built = source.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        for (const VRObjectRef &object : built->objects()) {
            if (!object->isKindOf<QntConnector>())
                continue;
            auto &connector = static_cast<QntConnector &>(*object);
            QVariantMap skin = connector.skinOptions();
            skin.insert("arrowheadNotationPath", heads);
            connector.addSkin(skin);
        }
        headBoundsInBoxes("built ", built->objects());
        built->selectAll();
        source.copy();
        VRDrawingDocument other;
        other.drawing()->setCurrentNotationPath(
            QntPaths::bundleResourcesPath() + QStringLiteral("/Notations/FlowChart/FlowChart.db"),
            QStringLiteral("Flow Chart"));
        other.paste();
        // Pending events are processed and the router's pending changes applied, so the pasted
        // connectors are routed before their heads are checked.
        QCoreApplication::processEvents();
        other.drawing()->avoidRouter()->processPendingChanges();
        const auto *layer = other.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        // The paste must bring every object across, or the pasted check would cover fewer heads
        // than the built one.
        EXPECT_EQ(layer->objects().size(), built->objects().size());
        headBoundsInBoxes("pasted ", layer->objects());
    }
    // Each relation's end element moves away, down and to the side, and back.
    for (const VRObjectRef &object : reading.tree->objects()) {
        if (!object->isKindOf<QntConnectorDoubleText>())
            continue;
        const auto &relation = static_cast<const QntConnectorDoubleText &>(*object);
        const auto end = named(object->stringForKey("to"));
        if (!end)
            continue;
        // Moves the end element 260 right and 180 down, far enough that a label left in its old
        // place ends up away from its end.
        end->moveBy(QPointF(260, 180));
        const QPointF a = relation.startEndPoint()->location();
        const QPointF b = relation.endEndPoint()->location();
        const std::pair<QString, std::pair<QPointF, QPointF>> labels[] = {
            {relation.label().plainText(), {relation.labelPosition(), a}},
            {relation.secondLabel().plainText(), {relation.secondLabelPosition(), b}}};
        for (const auto &[text, where] : labels) {
            const auto &[centre, own] = where;
            const QPointF other = own == a ? b : a;
            if (text.isEmpty())
                continue;
            // A label counts as away when its centre is more than 48 units from its own end, or at
            // least as close to the other end. For example, a label 30 units from its end and 200
            // from the other passes.
            if (QLineF(centre, own).length() > 48
                || QLineF(centre, own).length() >= QLineF(centre, other).length())
                reading.endLabelsAway.append(text);
        }
        // Moving back restores the layout for the next relation and for the passes that follow.
        end->moveBy(QPointF(-260, -180));
    }
    // Each connector's end element moves 260 to the right, every head in the tree is checked, and
    // the element moves back. Connectors whose end names no element are skipped.
    for (const VRObjectRef &object : reading.tree->objects()) {
        if (object->isKindOf<QntConnector>()) {
            if (const auto end = named(object->stringForKey("to"))) {
                end->moveBy(QPointF(260, 0));
                headBoundsInBoxes("moved ", reading.tree->objects());
                end->moveBy(QPointF(-260, 0));
            }
        }
    }
    // Sorted so that the expected lists need not follow the picture's order.
    reading.names.sort();
    reading.labels.sort();
    reading.heads.sort();
    reading.holdings.sort();
    return reading;
}

} // namespace

// Sequence, class and state diagrams come in as diagrams: their participants, classes and
// states elements, their messages, relations and transitions connectors attached to them.
TEST_F(WebMermaid, SequenceClassAndStateDiagramsBecomeDiagrams)
{
    // Each case gives the expected counts and sorted lists. elements counts every element,
    // containers included, while names lists only elements with a non-empty name, so elements can
    // be higher. holdings defaults to empty for cases without containers.
    const struct {
        QString text;
        int elements;
        int attached;
        int containers;
        QStringList names;
        QStringList labels;
        QStringList heads;
        QStringList holdings = {};
    } cases[] = {
        {"sequenceDiagram\n  participant A as Alice\n  actor B\n  A->>B: Hello\n"
         "  B-->>A: Hi\n  A-xB: lost\n  A-)B: later\n  A->>A: think\n  Note right of B: n\n"
         "  loop Every minute\n    A->>B: Ping\n  end\n",
         4,
         6,
         1,
         {"A", "B"},
         {"Hello", "Hi", "Ping", "later", "lost", "think"},
         {"cdHeadCross", "cdHeadFilled", "cdHeadFilled", "cdHeadFilled", "cdHeadFilled",
          "cdHeadOpen"},
         {"[Every minute] (loop): Ping"}},
        {"sequenceDiagram\n  A->B: plain\n  alt yes\n    A->>B: one\n  else no\n"
         "    B->>A: two\n  end\n  opt maybe\n    A->>B: three\n  end\n",
         4,
         4,
         2,
         {"A", "B"},
         {"one", "plain", "three", "two"},
         {"cdHeadFilled", "cdHeadFilled", "cdHeadFilled"},
         {"[maybe] (opt): three", "[yes] ([no], alt): one, two"}},
        {"sequenceDiagram\n  A->>B: a\n  loop L\n    A->>B: x\n    par P\n      B->>A: y\n"
         "    and Q\n      A->>B: z\n    end\n    A->>A: w\n  end\n",
         4,
         5,
         2,
         {"A", "B"},
         {"a", "w", "x", "y", "z"},
         {"cdHeadFilled", "cdHeadFilled", "cdHeadFilled", "cdHeadFilled", "cdHeadFilled"},
         {"[L] (loop): [[P]], w, x", "[P] ([Q], par): y, z"}},
        {"classDiagram\n  class Animal {\n    +String name\n    +eat() void\n  }\n"
         "  Animal <|-- Duck\n  Animal *-- Leg\n  Animal o-- Food\n  Duck --> Pond : swims\n"
         "  Duck ..> Water\n",
         6,
         5,
         0,
         {"Animal", "Duck", "Food", "Leg", "Pond", "Water"},
         {"swims"},
         {"cdHeadDiamondFilled", "cdHeadDiamondHollow", "cdHeadHollow", "cdHeadOpen",
          "cdHeadOpen"}},
        {"stateDiagram-v2\n  Idle --> Busy : start\n  Busy --> Idle : done\n",
         2,
         2,
         0,
         {"Busy", "Idle"},
         {"done", "start"},
         {"cdHeadFilled", "cdHeadFilled"}},
        {"classDiagram\n  Order --> Line\n  Line --> Order\n",
         2,
         2,
         0,
         {"Line", "Order"},
         {},
         {"cdHeadOpen", "cdHeadOpen"}},
        {"classDiagram\n  Customer \"1\" --> \"*\" Ticket\n",
         2,
         1,
         0,
         {"Customer", "Ticket"},
         {"*", "1"},
         {"cdHeadOpen"}},
        // A relation's name is its connector's, between the multiplicities.
        {"classDiagram\n  Owner \"1\" o-- \"*\" Animal : owns\n  Owner *-- Leg\n",
         3,
         2,
         0,
         {"Animal", "Leg", "Owner"},
         {"*", "1", "owns"},
         {"cdHeadDiamondFilled", "cdHeadDiamondHollow"}},
        {"classDiagram\n  Owner \"1\" o-- \"*\" Animal : owns\n  Owner *-- Leg\n"
         "  Animal <|-- Duck\n",
         4,
         3,
         0,
         {"Animal", "Duck", "Leg", "Owner"},
         {"*", "1", "owns"},
         {"cdHeadDiamondFilled", "cdHeadDiamondHollow", "cdHeadHollow"}},
        // Labels of transitions between the same two states, both ways and twice one way.
        {"stateDiagram-v2\n  Editing --> Saved : save\n  Editing --> Saved : autosave\n"
         "  Saved --> Editing : retry\n  Saved --> Editing : failure\n",
         2,
         4,
         0,
         {"Editing", "Saved"},
         {"autosave", "failure", "retry", "save"},
         {"cdHeadFilled", "cdHeadFilled", "cdHeadFilled", "cdHeadFilled"}},
        {"stateDiagram-v2\n  [*] --> Still\n  Still --> Moving : push\n  state Moving {\n"
         "    [*] --> Slow\n    Slow --> [*]\n  }\n  Moving --> [*]\n",
         7,
         5,
         1,
         {"Moving", "Moving_end", "Moving_start", "Slow", "Still", "root_end", "root_start"},
         {"push"},
         {"cdHeadFilled", "cdHeadFilled", "cdHeadFilled", "cdHeadFilled", "cdHeadFilled"},
         {"Moving (): Moving_start>Slow, Slow>Moving_end, [Moving_end], [Moving_start], [Slow]"}},
        // A composite holds its states, markers and transitions, and a composite inside it,
        // which holds its own.
        {"stateDiagram-v2\n  [*] --> Ordered\n  Ordered --> Shipped : ship\n  state Shipped {\n"
         "    [*] --> InTransit\n    InTransit --> Delivered : arrive\n"
         "    state Delivered {\n      [*] --> Signed\n      Signed --> Filed\n    }\n  }\n",
         9,
         6,
         2,
         {"Delivered", "Delivered_start", "Filed", "InTransit", "Ordered", "Shipped",
          "Shipped_start", "Signed", "root_start"},
         {"arrive", "ship"},
         {"cdHeadFilled", "cdHeadFilled", "cdHeadFilled", "cdHeadFilled", "cdHeadFilled",
          "cdHeadFilled"},
         {"Delivered (): Delivered_start>Signed, Signed>Filed, [Delivered_start], [Filed], "
          "[Signed]",
          "Shipped (): Shipped_start>InTransit, [Delivered], [InTransit], [Shipped_start], "
          "arrive"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto result = render(c.text);
        ASSERT_TRUE(result.ok()) << result.message.toStdString();
        const Reading reading = readAndAttach(result);
        EXPECT_EQ(reading.elements, c.elements);
        EXPECT_EQ(reading.attached, c.attached);
        EXPECT_EQ(reading.containers, c.containers);
        EXPECT_EQ(reading.names, c.names);
        EXPECT_EQ(reading.labels, c.labels);
        EXPECT_EQ(reading.heads, c.heads);
        // In every case, no connector may lie on another and no two labels between the same
        // elements may overlap.
        EXPECT_EQ(reading.onAnother, 0);
        EXPECT_EQ(reading.overlappingLabels.join(", ").toStdString(), "");
        // Arrowhead placement and the labels of relation ends are only required for class
        // diagrams.
        if (c.text.startsWith("classDiagram")) {
            EXPECT_EQ(reading.headsInBoxes.join(", ").toStdString(), "");
            EXPECT_EQ(reading.headBoundsInBoxes.join(", ").toStdString(), "");
            EXPECT_EQ(reading.endLabelsAway.join(", ").toStdString(), "");
        }
        // Joined into strings so that a mismatch prints both lists in full.
        EXPECT_EQ(reading.holdings.join(" | ").toStdString(), c.holdings.join(" | ").toStdString());
    }
}

// A frame's condition sits where Mermaid draws it, right of the frame's middle beside the
// frame's kind, not in the middle.
TEST_F(WebMermaid, AFrameConditionSitsWhereMermaidDrawsIt)
{
    const auto result = render("sequenceDiagram\n  A->>B: a\n  loop Every minute\n"
                               "    A->>B: Ping\n  end\n");
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    // Mermaid's own: the condition's anchor (its middle) against the frame's middle.
    double left = qInf(), right = -qInf(), anchor = qQNaN();
    QXmlStreamReader svg(result.svg);
    // readNextStartElement also returns false at end elements and text, so the atEnd check keeps
    // the walk going through the whole document.
    while (svg.readNextStartElement() || !svg.atEnd()) {
        if (!svg.isStartElement())
            continue;
        const QStringList classes = svg.attributes().value("class").toString().split(' ');
        if (svg.name() == u"line" && classes.contains("loopLine")) {
            for (const char *x : {"x1", "x2"}) {
                left = std::min(left, svg.attributes().value(x).toDouble());
                right = std::max(right, svg.attributes().value(x).toDouble());
            }
        }
        if (svg.name() == u"text" && classes.contains("loopText"))
            anchor = svg.attributes().value("x").toDouble();
    }
    ASSERT_TRUE(std::isfinite(anchor) && left < right);
    // lean is how far right of the frame's middle Mermaid centres the condition. It must be over
    // 10 units, or it could not be told apart from centring.
    const double lean = anchor - (left + right) / 2;
    ASSERT_GT(lean, 10);

    const Reading reading = readAndAttach(result);
    int frames = 0;
    for (const VRObjectRef &object : reading.tree->objects()) {
        if (!object->isMemberOf<QntElement>()
            || object->stringForKey("class") != QLatin1String("frame"))
            continue;
        ++frames;
        const auto &frame = static_cast<QntElement &>(*object);
        const VRTextBlock block = frame.text()->textBlock();
        const auto area = frame.text()->textFrame();
        ASSERT_TRUE(area.has_value());
        const double width = block.naturalSize().width();
        // Alignment 1 measures back from the text area's right edge, 0 forward from its left edge,
        // and any other value uses the centre. For example, with a right edge of 200 and a width
        // of 60, the middle is at 170.
        const double middle = block.alignment() == 1   ? area->right() - width / 2
                              : block.alignment() == 0 ? area->left() + width / 2
                                                       : area->center().x();
        // Measured from the frame's location, its centre, and required to be within 2 units of
        // Mermaid's lean.
        EXPECT_NEAR(middle - frame.location().x(), lean, 2);
    }
    EXPECT_EQ(frames, 1);
}

// The texts of a picture come in where the page draws them, in the widths it gives them: a pie's
// title centred over the pie, its legend beside it, its slices' shares on them, short or long.
TEST_F(WebMermaid, APiesTextsSitWhereThePageDrawsThem)
{
    const QStringList texts{
        "pie title Pets adopted by volunteers\n  \"Dogs\" : 386\n  \"Cats\" : 85\n",
        "pie showData\n  title Key elements in Product X\n  \"Calcium\" : 42.96\n"
        "  \"Potassium\" : 50.05\n  \"Iron\" : 5\n",
        "pie\n  title A title far wider than the whole pie chart it names, on and on\n"
        "  \"A\" : 1\n  \"B\" : 2\n",
    };
    // One empty page, reused for every text, measures each SVG as the browser lays it out.
    ScriptPage page;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const auto result = render(text);
        ASSERT_TRUE(result.ok()) << result.message.toStdString();
        // Each text's box in the picture's own units, from its top left corner.
        const QString script =
            QStringLiteral(
                "document.body.innerHTML = %1;"
                "const svg = document.querySelector('svg');"
                "const box = svg.viewBox.baseVal;"
                "return JSON.stringify([...svg.querySelectorAll('text')].map(t => {"
                "  const b = t.getBBox(), m = t.getCTM();"
                "  return [t.textContent, b.x + m.e - box.x, b.y + m.f - box.y, b.width, b.height];"
                "}));")
                .arg(QString::fromUtf8(
                         QJsonDocument(QJsonArray{result.svg}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1));
        const QJsonArray drawn = QJsonDocument::fromJson(page.answer(script).toUtf8()).array();
        // At least five texts, since every pie here has a title and at least two slices, each with
        // a share and a legend entry.
        ASSERT_GE(drawn.size(), 5);
        const auto tree = (*SVGKImage::imageWithData(result.svg.toUtf8()))->newVRTree();
        for (const QJsonValue &value : drawn) {
            const QJsonArray web = value.toArray();
            const QString words = web.at(0).toString();
            SCOPED_TRACE(words.toStdString());
            const QRectF there(web.at(1).toDouble(), web.at(2).toDouble(), web.at(3).toDouble(),
                               web.at(4).toDouble());
            // The last object whose plain text equals the words is the one compared.
            VRObjectRef ours;
            for (const VRObjectRef &object : tree->objects()) {
                if (object->textContent().toPlainText() == words)
                    ours = object;
            }
            ASSERT_TRUE(ours);
            // Our text boxes keep a point of room on each side.
            const QRectF here = ours->logicalBounds();
            // The left and right edges must agree within 3 units, and the vertical centres within
            // 2.
            EXPECT_NEAR(here.left(), there.left(), 3);
            EXPECT_NEAR(here.right(), there.right(), 3);
            EXPECT_NEAR(here.center().y(), there.center().y(), 2);
        }
    }
}

// A sequence's texts show whole where Mermaid draws them: actors' names on one row, frames'
// kinds and conditions over the activation bars (frames lie over the participants and under
// the messages), and each message's number on its disc at the message's start, held by the
// participant it starts from.
TEST_F(WebMermaid, ASequencesTextsShowWholeOverTheBars)
{
    const auto result = render("sequenceDiagram\n  autonumber\n  actor User\n  actor Client\n"
                               "  participant Server\n  User->>Client: open\n  activate Client\n"
                               "  loop Every minute\n    Client->>Server: ping\n"
                               "    activate Server\n    Server-->>Client: pong\n"
                               "    deactivate Server\n  end\n  Client->>Client: refresh\n"
                               "  deactivate Client\n");
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    // Mermaid's own places of the numbers: the marker lines of no length.
    // The picture's user units with the view box's corner at the origin.
    QList<QPointF> numberPlaces;
    QPointF corner;
    QXmlStreamReader svg(result.svg);
    // Takes the view box corner from the svg element, and the start of each line whose
    // marker-start names sequencenumber, shifted by that corner.
    while (!svg.atEnd()) {
        if (svg.readNext() == QXmlStreamReader::StartElement && svg.name() == u"svg") {
            const QStringList box =
                svg.attributes().value("viewBox").toString().split(' ', Qt::SkipEmptyParts);
            // A view box without four numbers leaves the corner at the origin.
            if (box.size() == 4)
                corner = QPointF(box.at(0).toDouble(), box.at(1).toDouble());
        }
        if (svg.tokenType() != QXmlStreamReader::StartElement || svg.name() != u"line"
            || !svg.attributes().value("marker-start").contains(u"sequencenumber"))
            continue;
        numberPlaces.append(QPointF(svg.attributes().value("x1").toDouble(),
                                    svg.attributes().value("y1").toDouble())
                            - corner);
    }
    // autonumber with four messages gives four numbers.
    ASSERT_EQ(numberPlaces.size(), 4);
    const Reading reading = readAndAttach(result);
    const VRObjectList objects = reading.tree->objects();
    // Indices in the tree's object order, which the checks below use as drawing order: frames
    // after the last participant and before the first connector.
    int lastParticipant = -1, firstFrame = -1, lastFrame = -1, firstMessage = -1;
    QStringList numbers;
    QHash<QString, QString> holds;
    for (int i = 0; i < objects.size(); ++i) {
        const VRObjectRef &object = objects.at(i);
        const QString cls = object->stringForKey("class");
        if (cls.startsWith("participant")) {
            lastParticipant = i;
            holds.insert(object->stringForKey("name"), object->stringForKey("holds"));
            // The name reads on one row.
            const auto &element = static_cast<const QntElement &>(*object);
            ASSERT_TRUE(element.text());
            const double width = element.text()->textBlock().naturalSize(0).width();
            // The name's natural width on one row must fit the text area that the element's own
            // size gives.
            EXPECT_LE(width, element.textAreaForSize(element.size()).width())
                << object->stringForKey("name").toStdString();
        } else if (cls == "frame") {
            if (firstFrame < 0)
                firstFrame = i;
            lastFrame = i;
        } else if (object->isKindOf<QntConnector>() && firstMessage < 0) {
            firstMessage = i;
        } else if (cls == "message number") {
            const auto &element = static_cast<const QntElement &>(*object);
            numbers.append(element.text()->textBlock().plainText());
            // The n-th number found is compared with the n-th marker Mermaid drew, and value()
            // gives a null point past the end of the list.
            const QPointF at = numberPlaces.value(numbers.size() - 1);
            EXPECT_NEAR(element.location().x(), at.x(), 2);
            EXPECT_NEAR(element.location().y(), at.y(), 2);
        }
    }
    EXPECT_GT(firstFrame, lastParticipant);
    EXPECT_LT(lastFrame, firstMessage);
    EXPECT_EQ(numbers, QStringList({"1", "2", "3", "4"}));
    // Each participant holds the numbers of the messages it starts: User holds 1 (open), Client
    // holds 2 (ping) and 4 (refresh), and Server holds 3 (pong), so the counts are one, two and
    // one.
    EXPECT_EQ(holds.value("User").split('\n').size(), 1);
    EXPECT_EQ(holds.value("Client").split('\n').size(), 2);
    EXPECT_EQ(holds.value("Server").split('\n').size(), 1);
}
