#include "framework/model/VRStripedPNG.h"

#include "framework/base/VRParkedWorkers.h"

#include <QImage>
#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Rows per strip at least: fewer would cost more in priming and flushing than they save.
constexpr int kMinimumRowsPerStrip = 32;
// What a strip's stream is primed with: the compressor's whole window.
constexpr qsizetype kWindow = 32768;

// Runs work(i) for every i below count on up to `threads` threads: this one, and the program's
// workers where they are free. An i whose work threw on a worker is left undone.
void forEachOnThreads(int count, int threads, const std::function<void(int)> &work)
{
    std::atomic<int> next{0};
    const auto share = [&] {
        for (int i = next++; i < count; i = next++)
            work(i);
    };
    const int helpers = std::min(threads, count) - 1;
    if (helpers <= 0
        || VRParkedWorkers::shared().run(
               [&](int k) {
                   if (k < helpers)
                       share();
               },
               share)
               == VRParkedWorkers::Outcome::NotRun)
        share();
}

// One row of the image (RGB32 or ARGB32) as the file's samples: R G B (A).
void samplesOf(const QImage &image, int y, bool alpha, quint8 *out)
{
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    const int width = image.width();
    for (int x = 0; x < width; ++x) {
        const QRgb pixel = line[x];
        *out++ = quint8(qRed(pixel));
        *out++ = quint8(qGreen(pixel));
        *out++ = quint8(qBlue(pixel));
        if (alpha)
            *out++ = quint8(qAlpha(pixel));
    }
}

// The five filtered forms of a row, and what each costs: the sum of its bytes' sizes read as
// signed, the measure the PNG library picks a row's filter by.
struct FilterRows {
    explicit FilterRows(qsizetype length)
    {
        for (std::vector<quint8> &row : rows)
            row.resize(static_cast<size_t>(length));
    }
    std::array<std::vector<quint8>, 5> rows;
};

quint64 costOf(const std::vector<quint8> &row)
{
    quint64 sum = 0;
    for (const quint8 v : row)
        sum += quint64(std::abs(int(qint8(v))));
    return sum;
}

// Filters a row of `length` samples against the one above (zeros for the first row) into out:
// its filter's number, then the filtered bytes, by the filter whose bytes cost least.
void filterRow(const quint8 *row, const quint8 *above, qsizetype length, int bpp, quint8 *out,
               FilterRows &filters)
{
    quint8 *none = filters.rows[0].data(), *sub = filters.rows[1].data(),
           *up = filters.rows[2].data(), *average = filters.rows[3].data(),
           *paeth = filters.rows[4].data();
    for (qsizetype i = 0; i < bpp && i < length; ++i) {
        none[i] = row[i];
        sub[i] = row[i];
        up[i] = quint8(row[i] - above[i]);
        average[i] = quint8(row[i] - above[i] / 2);
        paeth[i] = quint8(row[i] - above[i]);
    }
    for (qsizetype i = bpp; i < length; ++i) {
        const int x = row[i], a = row[i - bpp], b = above[i], c = above[i - bpp];
        none[i] = quint8(x);
        sub[i] = quint8(x - a);
        up[i] = quint8(x - b);
        average[i] = quint8(x - ((a + b) >> 1));
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        paeth[i] = quint8(x - predicted);
    }
    int best = 0;
    quint64 least = costOf(filters.rows[0]);
    for (int f = 1; f < 5; ++f) {
        const quint64 cost = costOf(filters.rows[size_t(f)]);
        if (cost < least) {
            least = cost;
            best = f;
        }
    }
    out[0] = quint8(best);
    std::memcpy(out + 1, filters.rows[size_t(best)].data(), size_t(length));
}

// How many bytes `input` compresses to with that strategy on its own, at the default level.
uLong compressedSize(const Bytef *input, uLong length, int strategy)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK)
        return ~uLong(0);
    std::vector<Bytef> out(deflateBound(&stream, length));
    stream.next_in = const_cast<Bytef *>(input);
    stream.avail_in = uInt(length);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    const uLong size = stream.total_out;
    deflateEnd(&stream);
    return done ? size : ~uLong(0);
}

// The strategy the rows are compressed with. A drawing's picture (flat colours, lines, text)
// filters into runs of equal bytes: matched as runs, it compresses in a third of the time of
// the full search and comes out no larger. A photograph's does not, and gets the full search.
// Told by a sample of filtered rows compressed both ways.
int strategyFor(const quint8 *sample, qsizetype length)
{
    const uLong runs = compressedSize(sample, uLong(length), Z_RLE);
    const uLong searched = compressedSize(sample, uLong(length), Z_FILTERED);
    return double(runs) <= double(searched) * 1.01 ? Z_RLE : Z_FILTERED;
}

void appendChunk(QByteArray &file, const char *type, const char *data, qsizetype length)
{
    quint8 word[4];
    qToBigEndian(quint32(length), word);
    file.append(reinterpret_cast<const char *>(word), 4);
    const qsizetype start = file.size();
    file.append(type, 4);
    file.append(data, length);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(file.constData() + start),
                            uInt(file.size() - start));
    qToBigEndian(quint32(crc), word);
    file.append(reinterpret_cast<const char *>(word), 4);
}

} // namespace

QByteArray VRStripedPNGData(const QImage &image, int threads)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    QImage source = image;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32
        && source.format() != QImage::Format_ARGB32_Premultiplied)
        source = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (source.isNull())
        return {};
    const int width = source.width(), height = source.height();
    const int bpp = alpha ? 4 : 3;
    const qsizetype length = qsizetype(width) * bpp;
    const qsizetype rowBytes = length + 1;
    if (threads <= 0)
        threads = std::max(1, QThread::idealThreadCount());
    const int strips =
        std::clamp(std::min(threads * 2, height / kMinimumRowsPerStrip), 1, std::max(1, height));
    const auto firstRow = [&](int strip) { return int(qint64(height) * strip / strips); };

    // Filters rows from..to-1, handing each on as it is made: nothing the size of the picture
    // is made beside it.
    const auto filterRows = [&](int from, int to, const std::function<void(const quint8 *)> &take) {
        std::vector<quint8> above(static_cast<size_t>(length)), row(static_cast<size_t>(length));
        std::vector<quint8> filtered(static_cast<size_t>(rowBytes));
        FilterRows filters(length);
        // The rows and the one above, premultiplied alpha made straight as Qt makes it.
        int top = 0;
        QImage part = source;
        if (part.format() == QImage::Format_ARGB32_Premultiplied) {
            top = std::max(0, from - 1);
            part = source.copy(0, top, width, to - top).convertToFormat(QImage::Format_ARGB32);
        }
        if (part.isNull())
            return false;
        if (from > 0)
            samplesOf(part, from - 1 - top, alpha, above.data());
        for (int y = from; y < to; ++y) {
            samplesOf(part, y - top, alpha, row.data());
            filterRow(row.data(), above.data(), length, bpp, filtered.data(), filters);
            take(filtered.data());
            std::swap(row, above);
        }
        return true;
    };
    // The rows of `count` bytes at most, at least one, about the middle of rows from..to-1.
    const auto filteredAround = [&](int from, int to, qsizetype count, bool end) {
        const int rows =
            int(std::clamp<qsizetype>((count + rowBytes - 1) / rowBytes, 1, to - from));
        const int first = end ? to - rows : from + (to - from - rows) / 2;
        std::vector<quint8> bytes;
        bytes.reserve(size_t(rows * rowBytes));
        const bool made = filterRows(first, first + rows, [&](const quint8 *row) {
            bytes.insert(bytes.end(), row, row + rowBytes);
        });
        return made ? bytes : std::vector<quint8>();
    };

    const std::vector<quint8> sample = filteredAround(0, height, qsizetype(256) << 10, false);
    if (sample.empty())
        return {};
    const int strategy = strategyFor(sample.data(), qsizetype(sample.size()));

    // Each strip compressed on its own as its rows are filtered, primed with the end of the
    // strip before it; all but the last end on a byte's edge so that they join into one stream.
    struct Piece {
        QByteArray data;
        uLong adler = 1;
        qsizetype length = 0;
        bool ok = false;
    };
    std::vector<Piece> pieces(static_cast<size_t>(strips));
    forEachOnThreads(strips, threads, [&](int strip) {
        Piece &piece = pieces[size_t(strip)];
        const int from = firstRow(strip), to = firstRow(strip + 1);
        z_stream stream{};
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, strategy)
            != Z_OK)
            return;
        bool ok = true;
        if (from > 0) {
            const std::vector<quint8> before = filteredAround(0, from, kWindow, true);
            const qsizetype primed = std::min(kWindow, qsizetype(before.size()));
            ok = !before.empty()
                 && deflateSetDictionary(&stream, before.data() + before.size() - primed,
                                         uInt(primed))
                        == Z_OK;
        }
        // Compresses what is handed in, the output growing as it fills.
        const auto pump = [&](const quint8 *input, qsizetype size, int flush) {
            stream.next_in = const_cast<Bytef *>(input);
            stream.avail_in = uInt(size);
            int result = Z_OK;
            do {
                if (piece.data.size() - qsizetype(stream.total_out) < 4096)
                    piece.data.resize(std::max<qsizetype>(64 << 10, piece.data.size() * 2));
                stream.next_out = reinterpret_cast<Bytef *>(piece.data.data()) + stream.total_out;
                stream.avail_out = uInt(piece.data.size() - qsizetype(stream.total_out));
                result = deflate(&stream, flush);
            } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
            return flush == Z_FINISH ? result == Z_STREAM_END
                                     : result == Z_OK || result == Z_BUF_ERROR;
        };
        bool pumped = true;
        ok = ok && filterRows(from, to, [&](const quint8 *row) {
                 piece.adler = adler32(piece.adler, row, uInt(rowBytes));
                 piece.length += rowBytes;
                 pumped = pumped && pump(row, rowBytes, Z_NO_FLUSH);
             });
        ok = ok && pumped;
        const bool last = strip == strips - 1;
        ok = ok && pump(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
        piece.data.resize(qsizetype(stream.total_out));
        deflateEnd(&stream);
        piece.ok = ok;
    });

    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    quint8 header[13];
    qToBigEndian(quint32(width), header);
    qToBigEndian(quint32(height), header + 4);
    header[8] = 8;               // bits per sample
    header[9] = alpha ? 6 : 2;   // RGBA or RGB
    header[10] = header[11] = 0; // deflate, adaptive filtering
    header[12] = 0;              // not interlaced
    appendChunk(file, "IHDR", reinterpret_cast<const char *>(header), 13);
    if (source.dotsPerMeterX() > 0 && source.dotsPerMeterY() > 0) {
        quint8 physical[9];
        qToBigEndian(quint32(source.dotsPerMeterX()), physical);
        qToBigEndian(quint32(source.dotsPerMeterY()), physical + 4);
        physical[8] = 1; // per metre
        appendChunk(file, "pHYs", reinterpret_cast<const char *>(physical), 9);
    }
    // The stream's header (a 32 KiB window, default compression), the strips, the checksum of
    // all the filtered rows.
    appendChunk(file, "IDAT", "\x78\x9c", 2);
    uLong adler = 1;
    for (const Piece &piece : pieces) {
        if (!piece.ok)
            return {};
        appendChunk(file, "IDAT", piece.data.constData(), piece.data.size());
        adler = adler32_combine(adler, piece.adler, z_off_t(piece.length));
    }
    quint8 checksum[4];
    qToBigEndian(quint32(adler), checksum);
    appendChunk(file, "IDAT", reinterpret_cast<const char *>(checksum), 4);
    appendChunk(file, "IEND", nullptr, 0);
    return file;
}
