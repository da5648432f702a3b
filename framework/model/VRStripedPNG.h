#pragma once

#include <QByteArray>

class QImage;

// Writes an image as a PNG file, its rows cut into strips that are filtered and compressed on
// several threads at once: the strips' compressed data follow one another in one compressed
// stream, each primed with the end of the strip before it, so the file reads as any PNG and is
// about the size one thread would make. Rows are filtered as the PNG library does by default
// (each row by the filter whose bytes sum smallest) and compressed at the default level,
// matching runs of bytes where that does as well as the full search (a drawing's flat colours,
// lines and text) and with the full search elsewhere (a photograph). Each strip is filtered and
// compressed a row at a time: nothing the size of the picture is made beside it. Keeps the
// alpha channel when the image has one (straight, not premultiplied) and records the image's
// resolution. The threads are the caller and the program's parked workers (VRParkedWorkers),
// `threads` at most, 0 for one a core; the caller alone when the workers are busy. Empty when
// the image is null or cannot be encoded. Any thread.
QByteArray VRStripedPNGData(const QImage &image, int threads = 0);
