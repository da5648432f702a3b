#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

class VRDrawingDocument;

namespace qnt::fuzz {

// Where two pictures of one window differ: pixels more than a blend's rounding apart in a
// channel (-1 when their sizes or formats differ), and the rectangle round them.
struct PictureDifference {
    int pixels = 0;
    QRect where;
};
PictureDifference comparePictures(const QImage &shown, const QImage &fresh);

// Plays the edits users make most on a document shown in a window at 100 %: adding shapes,
// elements and connectors, deleting, moving, resizing, turning, grouping and ungrouping,
// restacking, typing text, restyling, pasting and duplicating, with undo and redo in between.
// After each edit it checks that
//   - the window shows what a fresh paint of the drawing shows, pixel for pixel up to the
//     rounding of blends (see comparePictures());
//   - the layer's spatial index holds every object at (or, before its text is laid out, a
//     little round) its bounds;
//   - the drawing's saved text, read back, saves as the same text and draws the same picture;
// and now and then that undoing every step since a mark gives back the saved text of the mark,
// and redoing them all the text before the undoing.
class EditSequenceCheck
{
public:
    // Answers a number below `bound` (bound ≥ 1): a seeded generator or the fuzzer's bytes.
    using Pick = std::function<std::uint32_t(std::uint32_t bound)>;

    explicit EditSequenceCheck(Pick pick);
    ~EditSequenceCheck();
    EditSequenceCheck(const EditSequenceCheck &) = delete;
    EditSequenceCheck &operator=(const EditSequenceCheck &) = delete;

    // Plays one edit and checks; false when a check failed (see failure()).
    bool step();
    // Undoes every step since the last mark, checks the text, redoes them and checks again,
    // then marks anew; false when a check failed.
    bool undoToMarkAndBack();
    // What the last failing check found, with the edits played so far.
    QString failure() const { return m_failure; }
    // The edits played so far, one a line (the last ones when there were many).
    QString history() const;
    int steps() const { return m_steps; }

    // The two pictures of the last failing picture check, for a look.
    QImage shownPicture() const { return m_shown; }
    QImage freshPicture() const { return m_fresh; }
    // The two saved texts of the last failing text check: the one expected and the one found.
    QByteArray expectedText() const { return m_expectedText; }
    QByteArray foundText() const { return m_foundText; }

    // Whether the edits include connectors routed round the shapes, and shapes moved and
    // resized across their routes (off unless turned on).
    void setPlaysRoutes(bool plays);
    // Whether each edit's picture is checked (on unless turned off).
    void setChecksPictures(bool checks) { m_checksPictures = checks; }
    // The saved text is checked after every so many edits (after each one unless told), and
    // always at a mark; the index and the picture after each edit.
    void setSavedTextEvery(int steps) { m_savedTextEvery = std::max(1, steps); }

    // Edits between marks: fewer than the undo steps a document keeps.
    static constexpr int kStepsBetweenMarks = 40;

private:
    class Session;
    bool fail(const QString &what);
    // Every check, or the saved text only when its turn has come.
    bool check(bool full = true);
    bool checkPicture();
    bool checkIndex();
    bool checkSavedText();
    void mark();

    Pick m_pick;
    std::unique_ptr<Session> m_session;
    QString m_failure;
    QStringList m_history;
    int m_steps = 0;
    int m_sinceMark = 0;
    // Where the checks stand when not right after an edit (the steps since the mark undone or
    // redone), for the failure's text.
    QString m_when;
    bool m_checksPictures = true;
    int m_savedTextEvery = 1;
    QByteArray m_markText;
    QImage m_shown;
    QImage m_fresh;
    QByteArray m_expectedText;
    QByteArray m_foundText;
};

} // namespace qnt::fuzz
