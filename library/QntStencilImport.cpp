/*
 * Imports a stencil file into a notation database, reporting progress as a percentage and letting
 * the user cancel up to the last step. run reads the stencil, gathers its objects sheet by sheet,
 * converts them to elements and an icon, then writes the database through
 * QntNotation::importIntoDB, asking its callback at every step whether to go on. exec runs run on
 * a background worker while a modal progress dialog is shown, and m_state settles the race between
 * a cancel and the commit. After a successful import the dialog stays up until finish is called.
 */
#include "library/QntStencilImport.h"

#include "framework/notations/QntImportFromGraffle.h"
#include "framework/notations/QntNotation.h"
#include "platform/BackgroundWork.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>

QntStencilImport::QntStencilImport(QObject *parent)
    : QObject(parent)
{
}

QntStencilImport::~QntStencilImport()
{
    delete m_dialog.data();
}

QntStencilImport::Result QntStencilImport::run(const QString &path,
                                               const std::function<bool(int percent)> &progress)
{
    Result result;
    // Without a callback, every step goes on.
    auto goOn = [&](int percent) { return !progress || progress(percent); };
    // cancelled and failed set the outcome on the shared result and return a copy of it, so each
    // early exit is a single return.
    auto cancelled = [&] {
        result.outcome = Result::Outcome::Cancelled;
        return result;
    };
    auto failed = [&](const QString &why) {
        result.outcome = Result::Outcome::Failed;
        result.error = why;
        return result;
    };
    if (!goOn(0))
        return cancelled();
    QntImportFromGraffle reader;
    // The path is set on the class, not on the reader instance, before readStencil reads it.
    QntImportFromGraffle::setImportedFilepath(path);
    const VRResult<QVariantMap> stencil = reader.readStencil();
    if (!stencil)
        return failed(stencil.errorMessage());
    if (!goOn(10))
        return cancelled();

    VRObjectList objects;
    if (stencil->contains(QStringLiteral("Sheets"))) {
        const QVariantList sheets = stencil->value(QStringLiteral("Sheets")).toList();
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            objects.append(reader.all(sheets.at(i).toMap()));
            // Sheets share the range from 10 to 40. With three sheets, progress after each one is
            // 20, 30 and 40.
            if (!goOn(10 + int(30 * (i + 1) / sheets.size())))
                return cancelled();
        }
    } else {
        objects = reader.all(*stencil);
    }
    if (objects.isEmpty())
        return failed(QObject::tr("The file holds no shapes."));
    if (!goOn(40))
        return cancelled();
    const VRObjectList elements = reader.all2Elements(objects);
    if (!goOn(45))
        return cancelled();
    const QByteArray icon = reader.imageData(objects);
    if (!goOn(50))
        return cancelled();

    // The name read from the stencil also names the database file, with ".db" appended.
    result.name = stencil->value(QStringLiteral("LastImportedFilename")).toString();
    qsizetype calls = 0;
    bool stopped = false;
    const VRResult<QString> database = QntNotation::importIntoDB(
        result.name + QStringLiteral(".db"), elements, icon, QString(),
        [&](qsizetype done, qsizetype total) {
            // One call per element, then one more right before the file takes its place.
            const bool last = ++calls > total;
            // Elements map onto 50 to 99: with total 4 and done 2, 50 + 49*2/4 gives 74 in integer
            // arithmetic. The extra final call asks for 100, which the exec callback treats as the
            // commit point. std::max avoids a division by zero when there are no elements.
            const bool more =
                goOn(last ? 100 : 50 + int(49 * done / std::max<qsizetype>(total, 1)));
            stopped = !more;
            return more;
        });
    // A refusal from the callback counts as a cancel, even when importIntoDB also reports an
    // error.
    if (stopped)
        return cancelled();
    if (!database)
        return failed(database.errorMessage());
    result.database = *database;
    result.elements = elements;
    result.outcome = Result::Outcome::Imported;
    return result;
}

QntStencilImport::Result QntStencilImport::exec(const QString &path, QWidget *window)
{
    m_running = true;
    delete m_dialog.data();
    auto *dialog = new QProgressDialog(tr("Importing “%1”…").arg(QFileInfo(path).fileName()),
                                       tr("Cancel"), 0, 100, window);
    dialog->setObjectName(QStringLiteral("stencilImportProgress"));
    dialog->setWindowTitle(tr("Import Stencil"));
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // With auto close and auto reset off, the dialog stays at 100 once the work ends, so it can
    // show the message set below.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    m_dialog = dialog;
    // Cancel only changes m_state; the worker sees the change at its next progress call.
    connect(dialog, &QProgressDialog::canceled, this, &QntStencilImport::cancel);
    // progressed is emitted from inside the import. Using the dialog as the context delivers it on
    // the dialog's thread, and a value arriving after a cancel is not shown.
    connect(this, &QntStencilImport::progressed, dialog, [dialog](int percent) {
        if (!dialog->wasCanceled())
            dialog->setValue(percent);
    });
    dialog->show();

    QEventLoop loop;
    Result result;
    const auto import = [this, path, &result, &loop] {
        result = run(path, [this](int percent) {
            if (percent >= 100) {
                // The point of no return: a cancel from now on comes too late.
                int expected = Running;
                // Only a Running state moves to Committing. If a cancel got in first, this fails
                // and the import stops before its file takes its place; once it succeeds, cancel
                // can no longer change the state.
                return m_state.compare_exchange_strong(expected, Committing);
            }
            emit progressed(percent);
            return m_state.load() == Running;
        });
        // The quit is queued, so it is handled only once loop.exec is running, even when the
        // import finishes first.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    BackgroundWork worker;
    if (worker.start(import))
        loop.exec();
    else
        import(); // no thread to spare: read here, the dialog up meanwhile
    // Waits for the worker before result is read.
    worker.wait();
    m_running = false;
    if (result.outcome == Result::Outcome::Imported) {
        // The caller adds the shapes to the library next; the dialog says so until finish().
        dialog->setLabelText(
            tr("Adding the shapes of “%1” to the shape library…").arg(QFileInfo(path).fileName()));
        // Removing the cancel button leaves no cancel that could no longer take effect. repaint
        // draws the new text at once, before control returns to the caller.
        dialog->setCancelButton(nullptr);
        dialog->setValue(100);
        dialog->repaint();
    } else {
        finish();
    }
    return result;
}

void QntStencilImport::finish()
{
    // Closing and then deleting later lets the dialog finish any event it is still handling.
    if (m_dialog) {
        m_dialog->close();
        m_dialog->deleteLater();
    }
}

void QntStencilImport::cancel()
{
    int expected = Running;
    // Only a Running import can be cancelled. Once it is Committing, or after a first cancel, this
    // does nothing.
    if (m_state.compare_exchange_strong(expected, Cancelled) && m_dialog)
        m_dialog->setLabelText(tr("Cancelling…"));
}
