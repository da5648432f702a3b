// SVGKImage: styles: the picture's stylesheet, its selectors, and each node's style computed
// from presentation attributes, the sheet and inline declarations.

#include "framework/svg/SVGKImageDetail.h"

#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStrokeDash.h"

#include <QFontDatabase>

#include <cmath>

namespace SVGKImageDetail {

namespace {

// Splits a declaration block on semicolons into pairs of lowercase name and trimmed value. An item
// with no colon, or with a colon first (an empty name), is skipped. When important is given, it
// gains one flag per appended pair, so index i of both lists describes the same declaration.
// Example: "Fill: red !important; stroke:blue" gives ("fill", "red") flagged true and ("stroke",
// "blue") flagged false.
QList<std::pair<QString, QString>> parseDeclarations(const QString &block, QList<bool> *important)
{
    QList<std::pair<QString, QString>> result;
    for (const QString &item : block.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = item.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        QString value = item.mid(colon + 1).trimmed();
        bool isImportant = false;
        if (value.endsWith(QLatin1String("!important"))) {
            isImportant = true;
            // Ten is the length of "!important"; the trim that follows drops any space left before
            // it.
            value.chop(10);
            value = value.trimmed();
        }
        result.append({item.left(colon).trimmed().toLower(), value});
        if (important)
            important->append(isImportant);
    }
    return result;
}

// Turns a selector into compounds, leftmost first, each marked child when a '>' came before it. A
// selector with a pseudo-class, an attribute test, a universal selector or a sibling combinator is
// refused whole, so its rule is dropped rather than matched loosely. The specificity is written
// only when a selector is returned.
std::optional<QList<Compound>> parseSelector(const QString &text, int *specificity)
{
    static const QRegularExpression unsupported(QStringLiteral("[:\\[\\*+~]"));
    if (text.contains(unsupported))
        return std::nullopt;
    QString spaced = text;
    // Padding '>' with spaces lets one split on spaces give "a>b" and "a > b" the same tokens.
    spaced.replace(QLatin1Char('>'), QLatin1String(" > "));
    QList<Compound> compounds;
    bool nextIsChild = false;
    // a counts ids, b classes and c tags. They are weighted 10000, 100 and 1, so "g.node > rect"
    // gives 0, 1 and 2, which is 102, and any id outranks up to 99 classes.
    int a = 0, b = 0, c = 0;
    for (const QString &token : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (token == QLatin1String(">")) {
            nextIsChild = true;
            continue;
        }
        Compound compound;
        compound.child = nextIsChild;
        nextIsChild = false;
        // Each match is an optional '#' or '.' followed by a run up to the next '#' or '.'. So
        // "rect.node.active#n1" gives tag rect, classes node and active, and id n1.
        static const QRegularExpression part(QStringLiteral("([#.]?)([^#.]+)"));
        auto it = part.globalMatch(token);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.captured(1) == QLatin1String("#")) {
                compound.id = m.captured(2);
                ++a;
            } else if (m.captured(1) == QLatin1String(".")) {
                compound.classes.append(m.captured(2));
                ++b;
            } else {
                compound.tag = m.captured(2).toLower();
                ++c;
            }
        }
        compounds.append(compound);
    }
    // Long selectors cost a walk up the tree per compound; Mermaid's have a few.
    if (compounds.isEmpty() || compounds.first().child || compounds.size() > 8)
        return std::nullopt;
    *specificity = a * 10000 + b * 100 + c;
    return compounds;
}

// Removes comments, then reads one rule at a time. For an ordinary rule, the prelude runs up to
// the first '{' and the body up to the next '}'. Each comma-separated selector becomes its own
// Rule sharing the same declarations. order is a counter carried across calls, so rules from later
// sheets rank after earlier ones. A missing '{' or '}' ends the scan and keeps the rules found so
// far.
QList<Rule> parseStylesheet(QString css, int &order)
{
    static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"),
                                             QRegularExpression::DotMatchesEverythingOption);
    css.remove(comments);
    QList<Rule> rules;
    qsizetype i = 0;
    const qsizetype n = css.size();
    while (i < n) {
        while (i < n && css.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        if (css.at(i) == QLatin1Char('@')) {
            // At-rules (keyframes, media, font faces) say nothing about the shapes: skip them.
            qsizetype j = i;
            // A statement at-rule ends at ';' and a block at-rule at its matching brace. In both
            // cases reading resumes after that character; if neither is found, j reaches n and the
            // loop ends.
            while (j < n && css.at(j) != QLatin1Char('{') && css.at(j) != QLatin1Char(';'))
                ++j;
            if (j < n && css.at(j) == QLatin1Char('{')) {
                // Depth counts from the at-rule's own opening brace, so "@media x { a { } }" is
                // skipped up to its last brace.
                int depth = 0;
                for (; j < n; ++j) {
                    if (css.at(j) == QLatin1Char('{'))
                        ++depth;
                    else if (css.at(j) == QLatin1Char('}') && --depth == 0)
                        break;
                }
            }
            i = j + 1;
            continue;
        }
        const qsizetype open = css.indexOf(QLatin1Char('{'), i);
        if (open < 0)
            break;
        const qsizetype close = css.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        const QString prelude = css.mid(i, open - i);
        const QString body = css.mid(open + 1, close - open - 1);
        i = close + 1;
        QList<bool> important;
        const auto declarations = parseDeclarations(body, &important);
        // Selectors that parseSelector refuses are dropped one by one, so in "a:hover, .b" only
        // ".b" keeps the declarations.
        for (const QString &selectorText : prelude.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            int specificity = 0;
            auto selector = parseSelector(selectorText.trimmed(), &specificity);
            if (!selector)
                continue;
            rules.append(Rule{*selector, specificity, order++, declarations, important});
        }
    }
    return rules;
}

// An empty tag or id in the compound matches any node; every listed class must be present on the
// node.
bool matchesCompound(const Node &node, const Compound &compound)
{
    if (!compound.tag.isEmpty() && node.tag != compound.tag)
        return false;
    if (!compound.id.isEmpty() && node.attribute(QStringLiteral("id")) != compound.id)
        return false;
    for (const QString &cls : compound.classes) {
        if (!node.hasClass(cls))
            return false;
    }
    return true;
}

// Matches the compounds right to left, from index down to 0. A child compound needs its left
// neighbour to match the direct parent. Otherwise every ancestor is tried in turn, with
// backtracking, so ".a .b .c" is still found when the nearest ".b" has no ".a" above it. The cost
// grows with tree depth and with the number of compounds.
bool matchesFrom(const Node *node, const QList<Compound> &selector, int index)
{
    if (!node || !matchesCompound(*node, selector.at(index)))
        return false;
    if (index == 0)
        return true;
    if (selector.at(index).child)
        return matchesFrom(node->parent, selector, index - 1);
    for (const Node *up = node->parent; up; up = up->parent) {
        if (matchesFrom(up, selector, index - 1))
            return true;
    }
    return false;
}

// Returns an invalid QColor for empty text, none, transparent, url() paints and anything it cannot
// read; callers treat invalid as no paint. The rgb(), rgba(), hsl() and hsla() forms are read
// here, with commas, spaces or slashes between parts. Every other form goes to QColor::fromString.
QColor parseColour(QString text)
{
    text = text.trimmed();
    if (text.isEmpty() || text == QLatin1String("none") || text == QLatin1String("transparent"))
        return {};
    if (text.startsWith(QLatin1String("url(")))
        return {};
    static const QRegularExpression functional(QStringLiteral("^(rgba?|hsla?)\\(([^)]*)\\)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto m = functional.match(text);
    if (m.hasMatch()) {
        const QString kind = m.captured(1).toLower();
        static const QRegularExpression colourSeparator(QStringLiteral("[,\\s/]+"));
        QStringList parts = m.captured(2).split(colourSeparator, Qt::SkipEmptyParts);
        if (parts.size() < 3)
            return {};
        // A percentage is scaled to full. For rgb, "50%" gives 127.5 of 255; for saturation and
        // lightness full is 1, so "40%" gives 0.4. A fourth part is read as alpha even when the
        // function name has no a.
        auto number = [](QString s, double full) {
            if (s.endsWith(QLatin1Char('%'))) {
                s.chop(1);
                return s.toDouble() / 100.0 * full;
            }
            return s.toDouble();
        };
        const double alpha = parts.size() > 3 ? number(parts.at(3), 1.0) : 1.0;
        QColor colour;
        if (kind.startsWith(QLatin1String("rgb"))) {
            colour = QColor::fromRgbF(std::clamp(number(parts.at(0), 255) / 255.0, 0.0, 1.0),
                                      std::clamp(number(parts.at(1), 255) / 255.0, 0.0, 1.0),
                                      std::clamp(number(parts.at(2), 255) / 255.0, 0.0, 1.0));
        } else {
            QString hue = parts.at(0);
            hue.remove(QLatin1String("deg"));
            // The hue wraps into 0 to 360, so -30 becomes 330 and 390 becomes 30.
            double h = std::fmod(hue.toDouble(), 360.0);
            if (h < 0)
                h += 360.0;
            colour = QColor::fromHslF(float(h / 360.0),
                                      float(std::clamp(number(parts.at(1), 1.0), 0.0, 1.0)),
                                      float(std::clamp(number(parts.at(2), 1.0), 0.0, 1.0)));
        }
        colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
        return colour;
    }
    const QColor colour = QColor::fromString(text);
    return colour.isValid() ? colour : QColor();
}

} // namespace

// Treats px and pt as the same unit and multiplies em by fontSize. A percentage, or text that does
// not read as a finite number, gives fallback. Example: "1.5em" with fontSize 16 gives 24, "12"
// gives 12, and "10%" gives fallback.
double parseLength(QString text, double fontSize, double fallback)
{
    text = text.trimmed();
    if (text.isEmpty())
        return fallback;
    double scale = 1.0;
    if (text.endsWith(QLatin1String("px")) || text.endsWith(QLatin1String("pt"))) {
        text.chop(2);
    } else if (text.endsWith(QLatin1String("em"))) {
        text.chop(2);
        scale = fontSize;
    } else if (text.endsWith(QLatin1Char('%'))) {
        return fallback;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value * scale : fallback;
}

namespace {

// Families drawn in the same widths as each other: a picture asking for one that is missing is
// laid out by the web page in another of its set, and read in it too, so its texts keep the
// widths and places the page gave them.
const QList<QStringList> &metricCompatibleFamilies()
{
    // Each inner list is one set, and a set's order is the preference used when the requested
    // family is missing.
    static const QList<QStringList> sets{
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
         QStringLiteral("Tinos")},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
         QStringLiteral("Cousine")},
        {QStringLiteral("Calibri"), QStringLiteral("Carlito")},
        {QStringLiteral("Cambria"), QStringLiteral("Caladea")},
    };
    return sets;
}

// Maps a comma-separated family list to the first installed family, compared case-insensitively,
// and returns the database's own spelling of it. A missing family is replaced by an installed
// member of its set before the next list entry is tried. Reaching a "sans-serif" entry, or the end
// of the list, gives "sans-serif". Each list text's answer is kept in a function-local static
// cache.
QString installedFamily(const QString &list)
{
    static QHash<QString, QString> cache;
    const auto cached = cache.constFind(list);
    if (cached != cache.constEnd())
        return cached.value();
    const QStringList families = QFontDatabase::families();
    const auto installed = [&families](const QString &family) -> QString {
        const auto found = std::find_if(families.begin(), families.end(), [&](const QString &f) {
            return f.compare(family, Qt::CaseInsensitive) == 0;
        });
        return found != families.end() ? *found : QString();
    };
    QString chosen = QStringLiteral("sans-serif");
    for (QString family : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        family = family.trimmed();
        // Quotes are removed so a quoted name compares equal to the name in the font database.
        family.remove(QLatin1Char('"'));
        family.remove(QLatin1Char('\''));
        if (family.compare(QLatin1String("sans-serif"), Qt::CaseInsensitive) == 0)
            break;
        QString found = installed(family);
        // The search over sets stops at the first set that holds the family and has an installed
        // member. If a set holds the family but none of its members is installed, the remaining
        // sets are still tried.
        for (const QStringList &set : metricCompatibleFamilies()) {
            if (!found.isEmpty())
                break;
            if (!set.contains(family, Qt::CaseInsensitive))
                continue;
            for (const QString &other : set) {
                found = installed(other);
                if (!found.isEmpty())
                    break;
            }
        }
        if (!found.isEmpty()) {
            chosen = found;
            break;
        }
    }
    cache.insert(list, chosen);
    return chosen;
}

// Applies one property to paint. "inherit" keeps the parent's value, which is already in paint,
// and unknown names are ignored. Lengths read the current paint.fontSize, so an em stroke width
// depends on whether font-size was applied earlier. opacity multiplies rather than replaces.
void applyProperty(Paint &paint, const QString &name, const QString &value, bool &displayNone)
{
    if (value == QLatin1String("inherit"))
        return;
    if (name == QLatin1String("fill")) {
        paint.fill = parseColour(value);
    } else if (name == QLatin1String("stroke")) {
        paint.stroke = parseColour(value);
    } else if (name == QLatin1String("stroke-width")) {
        // An unreadable width keeps the current one, and a negative one becomes 0.
        paint.strokeWidth = std::max(0.0, parseLength(value, paint.fontSize, paint.strokeWidth));
    } else if (name == QLatin1String("stroke-dasharray")) {
        paint.dash.clear();
        if (value != QLatin1String("none")) {
            // Example: "5" becomes 5, 5, while "4 0" has no positive entry at an odd index and is
            // cleared to a solid line.
            for (const QString &part : value.split(separators(), Qt::SkipEmptyParts))
                paint.dash.append(std::max(0.0, parseLength(part, paint.fontSize, 0.0)));
            // One number repeats; all zeros (or "1, 0") draw a solid line.
            if (paint.dash.size() == 1)
                paint.dash.append(paint.dash.first());
            bool gaps = false;
            for (int i = 1; i < paint.dash.size(); i += 2)
                gaps = gaps || paint.dash.at(i) > 0;
            if (!gaps)
                paint.dash.clear();
        }
    } else if (name == QLatin1String("opacity")) {
        paint.opacity *= std::clamp(value.toDouble(), 0.0, 1.0);
    } else if (name == QLatin1String("fill-opacity")) {
        paint.fillOpacity = std::clamp(value.toDouble(), 0.0, 1.0);
    } else if (name == QLatin1String("stroke-opacity")) {
        paint.strokeOpacity = std::clamp(value.toDouble(), 0.0, 1.0);
    } else if (name == QLatin1String("font-size")) {
        // The size stays within 1 to 400. "2em" with an inherited 12 gives 24, because fontSize
        // still holds the inherited size at this point.
        paint.fontSize = std::clamp(parseLength(value, paint.fontSize, paint.fontSize), 1.0, 400.0);
    } else if (name == QLatin1String("font-family")) {
        paint.fontFamily = installedFamily(value);
    } else if (name == QLatin1String("font-weight")) {
        // Numeric weights of 600 and above are bold. Words such as "normal" read as 0 and so are
        // not bold.
        paint.bold = value == QLatin1String("bold") || value == QLatin1String("bolder")
                     || value.toInt() >= 600;
    } else if (name == QLatin1String("font-style")) {
        paint.italic = value == QLatin1String("italic") || value == QLatin1String("oblique");
    } else if (name == QLatin1String("text-anchor")) {
        paint.anchor = value;
    } else if (name == QLatin1String("dominant-baseline")
               || name == QLatin1String("alignment-baseline")) {
        // Either baseline property sets the flag, and whichever is applied later decides it.
        paint.centralBaseline =
            value == QLatin1String("central") || value == QLatin1String("middle");
    } else if (name == QLatin1String("display")) {
        displayNone = value == QLatin1String("none");
    } else if (name == QLatin1String("visibility")) {
        paint.hidden = value == QLatin1String("hidden") || value == QLatin1String("collapse");
    }
}

} // namespace

// Multiplies any alpha the colour already has, so alpha 0.5 times 0.5 gives 0.25. An invalid
// colour, meaning no paint, stays invalid.
QColor withAlpha(QColor colour, double alpha)
{
    if (colour.isValid())
        colour.setAlphaF(float(std::clamp(colour.alphaF() * alpha, 0.0, 1.0)));
    return colour;
}

// Gathers the text of every style element, in document order, into m_rules. The counter order
// keeps running across sheets, and the children of a style element are not searched for further
// sheets.
void Builder::collectStyles(const Node &node, int &order)
{
    if (node.tag == QLatin1String("style")) {
        QString css;
        for (const auto &child : node.children)
            css += child->text;
        m_rules += parseStylesheet(css, order);
        return;
    }
    for (const auto &child : node.children)
        collectStyles(*child, order);
}

// The style of a node given its parent's; false when the node is not displayed. A node's
// style always comes from its parent's along the picture's tree, whichever pass asks, so it
// is worked out once.
bool Builder::computeStyle(const Node &node, const Paint &parent, Paint &paint) const
{
    // The result is keyed by the node's address alone. A later call with a different parent paint
    // gets the first result.
    const auto known = m_styles.constFind(&node);
    if (known != m_styles.constEnd()) {
        paint = known->first;
        return known->second;
    }
    const bool displayed = styleOf(node, parent, paint);
    m_styles.insert(&node, {paint, displayed});
    return displayed;
}

// Cascade, lowest to highest: the parent's values, presentation attributes, matched sheet rules by
// rank, the inline style, then the sheet's important declarations. Inline declarations carry no
// important flags, so an inline "!important" is stripped and applied as a normal value. Example:
// fill="red", ".node{fill:blue}" and style="fill:green" give green; with "fill:blue !important" in
// the sheet, they give blue.
bool Builder::styleOf(const Node &node, const Paint &parent, Paint &paint) const
{
    paint = parent;
    // Opacity restarts at 1 so the node's own declarations multiply from there, and the parent's
    // opacity is multiplied in once at the end. A parent at 0.5 and an own value of 0.4 give 0.2.
    paint.opacity = 1.0;
    bool displayNone = false;
    static const QStringList presentation{QStringLiteral("fill"),
                                          QStringLiteral("stroke"),
                                          QStringLiteral("stroke-width"),
                                          QStringLiteral("stroke-dasharray"),
                                          QStringLiteral("opacity"),
                                          QStringLiteral("fill-opacity"),
                                          QStringLiteral("stroke-opacity"),
                                          QStringLiteral("font-size"),
                                          QStringLiteral("font-family"),
                                          QStringLiteral("font-weight"),
                                          QStringLiteral("font-style"),
                                          QStringLiteral("text-anchor"),
                                          QStringLiteral("display"),
                                          QStringLiteral("visibility"),
                                          QStringLiteral("dominant-baseline"),
                                          QStringLiteral("alignment-baseline")};
    for (const QString &name : presentation) {
        if (const QString *value = node.find(name))
            applyProperty(paint, name, *value, displayNone);
    }
    const QList<const Rule *> matched = matchedRules(node);
    const auto inlineDeclarations =
        parseDeclarations(node.attribute(QStringLiteral("style")), nullptr);
    // Pass 0 applies the normal sheet declarations and then the inline ones; pass 1 applies only
    // the important sheet declarations, so they win over the inline style.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Rule *rule : std::as_const(matched)) {
            for (int i = 0; i < rule->declarations.size(); ++i) {
                if (rule->important.at(i) == (pass == 1))
                    applyProperty(paint, rule->declarations.at(i).first,
                                  rule->declarations.at(i).second, displayNone);
            }
        }
        if (pass == 0) {
            for (const auto &[name, value] : inlineDeclarations)
                applyProperty(paint, name, value, displayNone);
        }
    }
    paint.opacity *= parent.opacity;
    // A later "display" value other than none clears an earlier none on the same node.
    return !displayNone;
}

// Stylesheet rules of a node by specificity, then order; important declarations are applied
// last by the caller.
QList<const Rule *> Builder::matchedRules(const Node &node) const
{
    QList<const Rule *> matched;
    for (const Rule &rule : m_rules) {
        if (matchesFrom(&node, rule.selector, int(rule.selector.size()) - 1))
            matched.append(&rule);
    }
    // Rules are applied in list order, so later ones win. Higher specificity comes later, and at
    // equal specificity the rule that appeared later in the sheets comes later.
    std::stable_sort(matched.begin(), matched.end(), [](const Rule *a, const Rule *b) {
        return a->specificity != b->specificity ? a->specificity < b->specificity
                                                : a->order < b->order;
    });
    return matched;
}

// Only a closed shape gets a fill. The fill's alpha is the colour's alpha times fill-opacity times
// opacity: 1 × 0.5 × 0.8 gives 0.4. With no stroke colour, the stroke width passed is 0. A dash is
// set only when the built style has a stroke.
VRStyleRef Builder::styleFor(const Paint &paint, bool closed) const
{
    const QColor fill =
        closed ? withAlpha(paint.fill, paint.fillOpacity * paint.opacity) : QColor();
    const QColor stroke = withAlpha(paint.stroke, paint.strokeOpacity * paint.opacity);
    VRStyleRef style =
        VRStyle::styleWithFillColour(fill, stroke, stroke.isValid() ? paint.strokeWidth : 0);
    if (!paint.dash.isEmpty() && style->stroke())
        style->stroke()->setDash(VRStrokeDash::create(paint.dash));
    return style;
}

} // namespace SVGKImageDetail
