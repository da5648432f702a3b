#pragma once

#include "framework/styles/VRStyle.h"
#include "platform/BackgroundWork.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What a parsing thread made of a run of records ahead of the reader (see
// VRArchiveParser::startDecoding): handed to the reader with the run, and freed on its thread.
class VRDecodedRun
{
public:
    virtual ~VRDecodedRun() = default;
};

// Records handed out one at a time, in order: a parsed array, or runs of a long array that
// other threads parse while the reader works through the runs before them.
class VRRecordSource
{
public:
    virtual ~VRRecordSource() = default;
    virtual qsizetype size() const = 0;
    // The record at i; an empty object when its run could not be parsed (see
    // VRArchiveParser::broken()).
    virtual QJsonValue at(qsizetype i) = 0;
    // The style of the record at i, made from what was learned of it ahead of the reader (see
    // VRStyle::prepare); null when there is none, and the record is read as at(i) gives it.
    virtual VRStyleRef preparedStyle(qsizetype i)
    {
        Q_UNUSED(i);
        return nullptr;
    }
    // What was made ahead of the reader of the run holding the record at i; null when nothing
    // was. The source keeps it until the reader asks for a record of another run.
    virtual VRDecodedRun *decodedRun(qsizetype i)
    {
        Q_UNUSED(i);
        return nullptr;
    }
};

class VRArraySource final : public VRRecordSource
{
public:
    explicit VRArraySource(QJsonArray array)
        : m_array(std::move(array))
    {
    }
    qsizetype size() const override { return m_array.size(); }
    QJsonValue at(qsizetype i) override { return m_array.at(i); }

private:
    QJsonArray m_array;
};

// Parses a native document in parts. The style table and each layer's object list are cut
// into runs of records that worker threads parse, while the caller reads the document (what
// is left once those lists are taken out) and then the records in order. Only the plain shape
// of a document is cut: anything unusual (duplicate keys on the way, escapes in those keys,
// a list that is not an array) makes start() decline, and a run that does not parse marks the
// parser broken; either way the caller parses the whole text as one, which also gives the
// error message. The parsing workers also tell which records of the style table are plain and
// which are written alike (VRStyle::prepare). Threads of their own, the decoders, make of the
// parsed runs what the document keeps: the styles of the style table's plain records, and,
// once the reader has the style table, the objects of the layers' runs (startDecoding).
class VRArchiveParser
{
public:
    VRArchiveParser();
    ~VRArchiveParser();
    VRArchiveParser(const VRArchiveParser &) = delete;
    VRArchiveParser &operator=(const VRArchiveParser &) = delete;

    // Told that the text in [begin, end) is read and no longer needed; answers up to where it
    // gave the text back (`begin` when it gave back nothing). Text given back may read as
    // anything afterwards.
    using Release = std::function<qsizetype(qsizetype begin, qsizetype end)>;

    // Cuts the text and starts the workers; false when the text is not cut or no worker could
    // be started (nothing runs).
    // `data` must outlive the parser. With `release`, the text of the records is given back
    // as the reader gets past them, in stretches of kReleaseEvery bytes or more.
    bool start(const QByteArray &data, int maximumNesting, Release release = {});
    // The document with empty lists where the cut ones were; null when it does not parse.
    const QJsonObject &root() const { return m_root; }
    bool rootParsed() const { return m_rootParsed; }
    // The style table and the object list of layer `layer` (null when that list was not cut).
    VRRecordSource *styles();
    VRRecordSource *objectsOfLayer(qsizetype layer);
    // Makes the objects of a run of a layer's object list, on a decoder: `records` are those of
    // `layer`'s list from its record `first` on.
    using Decode = std::function<std::unique_ptr<VRDecodedRun>(const QJsonArray &records,
                                                               qsizetype layer, qsizetype first)>;
    // From now on the decoders decode the parsed runs of the layers' lists that the reader has
    // not read yet, until stopDecoding(); the reader waits for a decoder to decode the run it
    // comes to. (Runs of the style table are decoded from the start.)
    void startDecoding(Decode decode);
    // Ends the decoding, of the style table's runs too, and the decoders, once the runs being
    // decoded are done (`decode` is not called again). The reader's thread.
    void stopDecoding();
    // Some run did not parse: the parts do not make the document.
    bool broken() const { return m_broken.load(); }
    // Some of the text was given back: it no longer reads as it did.
    bool releasedText() const { return m_releasedText; }
    // Makes the parsers started from now on use this many decoders at most, whatever the
    // machine's cores (0: as many as they give). For tests.
    static void setDecodersForTesting(size_t decoders);

    // How many records a run holds at most.
    static constexpr qsizetype kRecordsPerRun = 64;
    // How many runs the workers parse ahead of the reader at most: about 3 KB a record ahead,
    // so a thousand records ahead is the reading of some 20 ms.
    static constexpr size_t kRunsAhead = 16;
    // Parsing workers at most, and decoders at most (with the reader, which mostly waits for
    // them, a thread a core of eight). Five workers read no faster than four, and hold more
    // parse trees at once; the decoders are the slower part of a document's
    // objects, and a third reads a 10,000-object document some 15 % sooner.
    static constexpr size_t kMostWorkers = 4;
    static constexpr size_t kMostDecoders = 3;
    // Workers waiting for the reader are woken once every this many runs it reads.
    static constexpr size_t kWakeEvery = 4;
    // Text is given back in stretches of at least this many bytes: each giving back changes the
    // process's page tables, which interrupts every core it runs on.
    static constexpr qsizetype kReleaseEvery = 4 * 1024 * 1024;

private:
    struct Run;
    class RunSource;
    // What a worker made of a run: freed by a worker once read.
    struct Parsed {
        QJsonArray records;
        std::vector<VRPreparedStyle> styles;
    };
    struct Cut {
        qsizetype open = 0;                                   // the list's '['
        qsizetype close = 0;                                  // its ']'
        std::vector<std::pair<qsizetype, qsizetype>> records; // [begin, end) of each record
    };

    bool cutAll(int maximumNesting);
    // Starts `count` threads doing `work` into `threads`, which then holds those that started:
    // how many did.
    static size_t startThreads(std::vector<BackgroundWork> &threads, size_t count,
                               const std::function<void()> &work);
    void work();
    bool waitForReader(size_t index);
    void parse(Run &run);
    // What a decoder does: decodes the runs it can claim until the parser stops.
    void decodeRuns();
    // Whether a decoder is to decode the run (once parsed): a run of the style table, or, while
    // decoding, of a layer's list. Called with m_mutex held.
    bool decodableLocked(const Run &run) const;
    // A parsed run the reader has come to or not yet, to be decoded, marked as being decoded;
    // null when there is none. Called with m_mutex held.
    Run *claimDecodingLocked();
    // The renderer lists of styles written alike that a thread knows to be settled (null: not
    // shared), by their number: it looks them up there first, without a lock.
    using AlikeKnown = QHash<qsizetype, VRStyleCoding::SharedRenderers>;
    // The style of a plain record (VRStyle::fromPrepared), sharing the renderer lists of the
    // styles made before it from renderers written alike, on any thread.
    VRStyleRef makeStyle(const QJsonObject &record, const VRPreparedStyle &prepared,
                         AlikeKnown *known = nullptr);
    // Decodes a claimed run; called and returns with `lock` held, which it lets go meanwhile.
    void decode(Run &run, std::unique_lock<std::mutex> &lock);

    const QByteArray *m_data = nullptr;
    QJsonObject m_root;
    bool m_rootParsed = false;
    std::vector<Cut> m_cuts; // the style table first (when present), then the layers' lists
    bool m_stylesCut = false;
    std::vector<qsizetype> m_layerCut; // layer index -> index in m_cuts, or -1
    std::vector<std::unique_ptr<Run>> m_runs;
    std::unique_ptr<RunSource> m_styles;
    std::vector<std::unique_ptr<RunSource>> m_layerSources;
    std::mutex m_mutex;
    std::condition_variable m_parsed;
    std::condition_variable m_work;            // garbage to free, or stop
    std::condition_variable m_decodable;       // a run to decode, or stop
    std::vector<Parsed> m_garbage;             // runs read, for a worker to free
    VRRenderersReadAlike m_renderersReadAlike; // of the style records the workers see
    int m_waitingWorkers = 0;                  // workers asleep on m_work
    size_t m_reading = 0;                      // the furthest run the reader has asked for
    std::atomic<size_t> m_nextRun{0};
    std::atomic<bool> m_broken{false};
    std::atomic<bool> m_stop{false};
    std::vector<BackgroundWork> m_workers;
    std::vector<BackgroundWork> m_decoders; // the reader's own
    size_t m_decoderCount = 0;              // of m_decoders, set before they start; m_mutex
    // The renderer lists of the styles made, by the number of their text (see
    // VRRenderersReadAlike).
    struct Alike {
        VRStyleCoding::SharedRenderers renderers;
        bool making = false;  // the first style is being made
        bool settled = false; // the first is made: its renderers are shared, or none are
    };
    std::mutex m_alikeMutex;
    std::condition_variable m_alikeMade;
    std::vector<Alike> m_renderersAlike;
    Decode m_decode;                // set while the decoders decode objects
    bool m_decodingStopped = false; // nothing more is decoded, styles included
    Release m_release;
    bool m_releasedText = false; // the reader's own
};
