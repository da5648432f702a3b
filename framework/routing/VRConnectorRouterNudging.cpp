// Nudging: parallel segments sharing a channel are moved apart, and the ends leaving one side of a
// shape are spread over that side.
#include "framework/routing/VRConnectorRouter.h"

#include "framework/routing/VRConnectorRouterDetail.h"
#include "framework/routing/VRRouteSpatialIndex.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <bit>
#include <functional>
#include <limits>
#include <span>
#include <tuple>
#include <utility>

using namespace VRConnectorRouterDetail;

namespace {

// How strongly segment ka of route a wants to lie at a lower coordinate than segment kb of
// route b on a shared line, so that neither crosses the other where it turns away: an end
// inside the other's span must lie on the side it turns to; ends at one place turning apart
// take the sides they turn to; ends at one place turning alike nest, which the two routes'
// next segments decide (followed until the routes part). skip: the end (0 lo, 1 hi) the
// comparison came from.
int sidePreference(const QList<QPointF> &a, int ka, const QList<QPointF> &b, int kb, int skip = -1,
                   int depth = 0)
{
    const LineSegment s = lineSegment(a, ka), t = lineSegment(b, kb);
    int votes = 0;
    for (int e = 0; e < 2; ++e) {
        if (e == skip)
            continue;
        const double at = e == 0 ? s.lo : s.hi;
        const int turn = e == 0 ? s.turnLo : s.turnHi;
        if (turn != 0) {
            const double otherAt = e == 0 ? t.lo : t.hi;
            const int otherTurn = e == 0 ? t.turnLo : t.turnHi;
            if (at > t.lo + kEps && at < t.hi - kEps) {
                votes += turn < 0 ? 1 : -1;
            } else if (std::abs(at - otherAt) <= kEps && otherTurn == -turn) {
                votes += turn < 0 ? 1 : -1;
            } else if (std::abs(at - otherAt) <= kEps && otherTurn == turn && depth < 8) {
                // Both turn onto the same line: the inner one of the two corners is lower on
                // this line exactly when it is lower (or higher) on the next.
                const int na = e == 0 ? s.nextLo : s.nextHi, nb = e == 0 ? t.nextLo : t.nextHi;
                if (na >= 0 && nb >= 0 && na + 1 < int(a.size()) && nb + 1 < int(b.size())) {
                    const int next = sidePreference(a, na, b, nb, turn < 0 ? 1 : 0, depth + 1);
                    const int same = (e == 0 ? 1 : -1) * turn;
                    votes += (next > 0 ? 1 : (next < 0 ? -1 : 0)) * same;
                }
            }
        }
        const double otherAt = e == 0 ? t.lo : t.hi;
        const int otherTurn = e == 0 ? t.turnLo : t.turnHi;
        if (otherTurn != 0 && otherAt > s.lo + kEps && otherAt < s.hi - kEps)
            votes -= otherTurn < 0 ? 1 : -1;
    }
    return votes;
}

} // namespace

void VRConnectorRouter::addNudgeSeeds(const QList<QPointF> &raw)
{
    // Every segment: an end's segment does not move, but the channels beside it keep clear of
    // it.
    for (int k = 0; k + 1 < int(raw.size()); ++k) {
        const QPointF &a = raw[k], &b = raw[k + 1];
        const bool horizontal = std::abs(a.y() - b.y()) < kEps;
        if (horizontal == (std::abs(a.x() - b.x()) < kEps))
            continue;
        m_nudgeSeeds.push_back(
            horizontal ? NudgeSeed{true, a.y(), std::min(a.x(), b.x()), std::max(a.x(), b.x())}
                       : NudgeSeed{false, a.x(), std::min(a.y(), b.y()), std::max(a.y(), b.y())});
    }
}

template <typename Visit>
void VRConnectorRouter::forEachNeighbour(bool horizontal, double at, double lo, double hi,
                                         double reach, bool innerOnly, const Visit &visit) const
{
    const SegmentBuckets &buckets = horizontal ? m_horizontalSegments : m_verticalSegments;
    for (qint64 line = segmentBucket(at - reach); line <= segmentBucket(at + reach); ++line) {
        for (qint64 m = alongBucket(lo); m <= alongBucket(hi); ++m) {
            for (const RoutedSegment &s : buckets.find(line, m))
                if ((s.inner || !innerOnly) && std::abs(s.at - at) < reach - kEps
                    && s.lo < hi - kEps && lo < s.hi - kEps)
                    visit(s);
        }
    }
}

double VRConnectorRouter::neighbourReach() const
{
    // Two segments of different channels each move at most the largest offset toward the
    // other.
    return m_parameters.nudgeDistance + 2 * m_parameters.bufferDistance * 0.9;
}

namespace {

// A segment of a route: the route and the segment's index.
struct SegKeyHash {
    size_t operator()(const std::pair<VRRouteId, int> &k) const
    {
        return std::hash<qint64>()(k.first * 131 + k.second);
    }
};

// Where each segment (its route and index) lies in the list of segments being nudged: an
// open-addressing table, since it is asked for every neighbour of every segment.
class SegmentPositions
{
public:
    explicit SegmentPositions(size_t count)
        : m_slots(std::bit_ceil(std::max<size_t>(16, 2 * count)))
    {
    }
    // The first position given for a segment stays.
    void add(VRRouteId id, int index, size_t position)
    {
        Slot &slot = m_slots[slotOf(id, index)];
        if (slot.index < 0)
            slot = {id, index, position};
    }
    const size_t *find(VRRouteId id, int index) const
    {
        const Slot &slot = m_slots[slotOf(id, index)];
        return slot.index < 0 ? nullptr : &slot.position;
    }

private:
    struct Slot {
        VRRouteId id = 0;
        int index = -1; // -1: empty
        size_t position = 0;
    };
    size_t slotOf(VRRouteId id, int index) const
    {
        const size_t mask = m_slots.size() - 1;
        quint64 h =
            quint64(id) * 0x9E3779B97F4A7C15ULL ^ quint64(quint32(index)) * 0xC2B2AE3D27D4EB4FULL;
        h ^= h >> 29;
        size_t i = size_t(h) & mask;
        while (m_slots[i].index >= 0 && (m_slots[i].id != id || m_slots[i].index != index))
            i = (i + 1) & mask;
        return i;
    }

    std::vector<Slot> m_slots;
};

} // namespace

// A nudging under way: the segments it moves, by direction, with their channels; what it took
// from the router; and how far it has come.
struct VRConnectorRouter::NudgeJob {
    // A movable segment: an inner segment of an orthogonal route (the first and last stay on
    // their ends). Along its line it runs from lo to hi.
    struct Seg {
        VRRouteId id;
        int index; // segment k runs from point k to point k + 1
        double coord;
        double lo, hi;
        double key;
        double offset;
        bool overlaps(const Seg &b) const { return lo < b.hi - kEps && b.lo < hi - kEps; }
    };
    // The segments of one direction and their channels, spread one channel at a time.
    struct Channels {
        std::vector<Seg> segs;
        bool grouped = false; // the channels below are made
        std::unique_ptr<SegmentPositions> position;
        std::vector<size_t> parent, channelStart, byChannel;
        size_t next = 0; // the root of the next channel to spread
        size_t root(size_t k)
        {
            while (parent[k] != k)
                k = parent[k] = parent[parent[k]];
            return k;
        }
        void group(double spacing);
    };
    struct Spread;
    // A segment found in a channel of a changed place.
    struct Found {
        bool horizontal;
        RoutedSegment segment;
    };
    enum class Stage { Reach, Spread, Offsets, Ends, Paths };

    void addSeg(VRRouteId id, const QList<QPointF> &p, int k)
    {
        const bool horiz = std::abs(p[k].y() - p[k + 1].y()) < kEps;
        const auto along = [horiz](const QPointF &q) { return horiz ? q.x() : q.y(); };
        const auto across = [horiz](const QPointF &q) { return horiz ? q.y() : q.x(); };
        channels[horiz ? 0 : 1].segs.push_back(
            {id, k, across(p[k]), std::min(along(p[k]), along(p[k + 1])),
             std::max(along(p[k]), along(p[k + 1])),
             (across(p[k - 1]) + across(p[k + 2])) / 2 - across(p[k]), 0.0});
    }

    bool everything = false;
    Stage stage = Stage::Reach;
    // What it took from the router: given back when it is dropped half done.
    std::vector<NudgeSeed> seeds;
    std::vector<VRRouteId> rerouted;
    std::unordered_set<VRRouteId> spreadShapes;
    // The channels of the changed places: the segments found so far, and how far each list
    // has been followed.
    std::unordered_set<std::pair<VRRouteId, int>, SegKeyHash> seen;
    std::vector<Found> queue;
    size_t nextSeed = 0, nextFound = 0;
    std::array<Channels, 2> channels; // horizontal, vertical
    std::unordered_set<VRRouteId> touched;
    std::vector<VRRouteId> paths; // the touched, their paths made in this order
    size_t nextPath = 0;
    std::vector<VRRouteId> changed;
};

// Spreads the channels of one direction, one at a time.
struct VRConnectorRouter::NudgeJob::Spread {
    const VRConnectorRouter &router;
    Channels &ch;
    bool horizontalSegs;
    std::vector<Seg> &segs = ch.segs;
    const double spacing = router.m_parameters.nudgeDistance;
    const double maxOffset = router.m_parameters.bufferDistance * 0.9;

    // False when the time ran out first.
    bool run(const OutOfTime &out)
    {
        if (!ch.grouped) {
            if (out())
                return false;
            ch.group(spacing);
        }
        for (size_t r = ch.next; r < segs.size(); ++r) {
            const std::span<const size_t> members(ch.byChannel.data() + ch.channelStart[r],
                                                  ch.channelStart[r + 1] - ch.channelStart[r]);
            if (members.empty())
                continue;
            if (out()) {
                ch.next = r;
                return false;
            }
            if (members.size() < 2) {
                // Alone in its channel it stays on its line unless that is too near another.
                Seg &s = segs[members.front()];
                if (mayGo(members.front(), s.coord)) {
                    s.offset = 0;
                } else {
                    const auto [low, high] = band(members.front());
                    s.offset = std::clamp(s.coord, low, high) - s.coord;
                }
                continue;
            }
            place(members, orderOf(members));
        }
        ch.next = segs.size();
        return true;
    }

    // Where each segment may go: no nearer than the nudge distance to a fixed segment of another
    // channel, nor past the middle between its line and a movable one's (which keeps to its own
    // side of it in turn). Only the segments nearer than reach count (a band that may come out
    // empty).
    std::pair<double, double> bandWithin(size_t k, double reach)
    {
        const Seg &seg = segs[k];
        double low = seg.coord - maxOffset, high = seg.coord + maxOffset;
        router.forEachNeighbour(
            horizontalSegs, seg.coord, seg.lo, seg.hi, reach, false, [&](const RoutedSegment &s) {
                if (s.id == seg.id && s.index == seg.index)
                    return;
                const size_t *found = ch.position->find(s.id, s.index);
                if (found && ch.root(*found) == ch.root(k))
                    return;
                double d = s.at - seg.coord;
                if (std::abs(d) < kEps) {
                    if (s.inner)
                        return;
                    // On the very line of an end's segment: off it toward where the
                    // segment's neighbours go.
                    d = seg.key > 0 ? -kEps : kEps;
                }
                const double keep =
                    s.inner ? d / 2 - std::copysign(spacing / 2, d) : d - std::copysign(spacing, d);
                if (d > 0)
                    high = std::min(high, seg.coord + keep);
                else
                    low = std::max(low, seg.coord + keep);
            });
        return std::pair{low, high};
    }

    std::pair<double, double> band(size_t k)
    {
        const auto [low, high] = bandWithin(k, router.neighbourReach());
        return low > high ? std::pair{segs[k].coord - maxOffset, segs[k].coord + maxOffset}
                          : std::pair{low, high};
    }

    // True when the segment may go to want: only neighbours near enough to bound it there are
    // looked at (a neighbour further off keeps its own side of the middle).
    bool mayGo(size_t k, double want)
    {
        const double reach = 2 * std::abs(want - segs[k].coord) + spacing + 1e-3;
        const auto [low, high] = bandWithin(k, std::min(reach, router.neighbourReach()));
        return low <= want && want <= high;
    }

    // The members of a channel in their order: a segment that should lie below an overlapping one
    // comes before it. Segments are taken in turn among those with nothing left to wait for (lowest
    // line first); where the wishes form a cycle, the one waiting for the fewest goes first.
    std::vector<size_t> orderOf(std::span<const size_t> members) const
    {
        const size_t count = members.size();
        std::vector<std::vector<size_t>> below(count);
        std::vector<int> waiting(count, 0);
        for (size_t u = 0; u < count; ++u) {
            for (size_t v = u + 1; v < count; ++v) {
                const Seg &a = segs[members[u]], &b = segs[members[v]];
                if (!a.overlaps(b))
                    continue;
                const int pref = sidePreference(router.m_connectors.at(a.id).raw, a.index,
                                                router.m_connectors.at(b.id).raw, b.index);
                if (pref != 0) {
                    const auto [lower, higher] = pref > 0 ? std::pair{u, v} : std::pair{v, u};
                    below[lower].push_back(higher);
                    ++waiting[higher];
                }
            }
        }
        const auto earlier = [&](size_t u, size_t v) {
            const Seg &a = segs[members[u]], &b = segs[members[v]];
            return std::tie(waiting[u], a.coord, a.key, a.id, a.index)
                   < std::tie(waiting[v], b.coord, b.key, b.id, b.index);
        };
        std::vector<size_t> order;
        order.reserve(count);
        std::vector<char> placed(count, 0);
        while (order.size() < count) {
            size_t next = count;
            for (size_t u = 0; u < count; ++u)
                if (!placed[u] && (next == count || earlier(u, next)))
                    next = u;
            placed[next] = 1;
            order.push_back(next);
            for (size_t v : below[next])
                --waiting[v];
        }
        return order;
    }

    // Lays the members of a channel, in their order, on tracks around the channel's middle.
    void place(std::span<const size_t> members, const std::vector<size_t> &order)
    {
        const size_t count = members.size();
        double centre = 0;
        for (const size_t k : members)
            centre += segs[k].coord;
        centre /= double(count);
        // Tracks: each segment goes one track above every earlier overlapping one, so segments that
        // do not overlap may share a track.
        std::vector<int> track(count, 0);
        int tracks = 1;
        for (size_t u = 0; u < count; ++u) {
            for (size_t v = 0; v < u; ++v)
                if (segs[members[order[u]]].overlaps(segs[members[order[v]]]))
                    track[u] = std::max(track[u], track[v] + 1);
            tracks = std::max(tracks, track[u] + 1);
        }
        const auto rank = [&](size_t u) { return double(track[u]) - double(tracks - 1) / 2; };
        double step = spacing;
        if ((tracks - 1) * step / 2 > maxOffset)
            step = 2 * maxOffset / double(tracks - 1);
        // Never further from the line the search chose than the free space around shapes allows,
        // nor nearer to another channel than its band: the tracks close up (and the channel shifts)
        // until every member fits its band.
        bool free = true;
        for (size_t u = 0; u < count && free; ++u)
            free = mayGo(members[order[u]], centre + rank(u) * step);
        const double inf = std::numeric_limits<double>::infinity();
        std::vector<std::pair<double, double>> bands(count, {-inf, inf}); // all free: no bounds
        for (size_t u = 0; u < count && !free; ++u)
            bands[u] = band(members[order[u]]);
        double middle = centre;
        for (int attempt = 0; attempt < 6; ++attempt) {
            double low = -inf, high = inf;
            for (size_t u = 0; u < count; ++u) {
                low = std::max(low, bands[u].first - rank(u) * step);
                high = std::min(high, bands[u].second - rank(u) * step);
            }
            if (low <= high) {
                middle = std::clamp(centre, low, high);
                break;
            }
            step *= 0.6;
        }
        for (size_t u = 0; u < count; ++u) {
            Seg &s = segs[members[order[u]]];
            s.offset =
                std::clamp(middle + rank(u) * step, bands[u].first, bands[u].second) - s.coord;
        }
    }
};

void VRConnectorRouter::NudgeJobDeleter::operator()(NudgeJob *job) const
{
    delete job;
}

QList<VRRouteId> VRConnectorRouter::nudge(bool everything, const OutOfTime &outOfTime)
{
    startNudge(everything);
    return continueNudge(outOfTime);
}

void VRConnectorRouter::startNudge(bool everything)
{
    m_nudgeJob.reset(new NudgeJob);
    NudgeJob &job = *m_nudgeJob;
    job.everything = everything;
    job.seeds = std::move(m_nudgeSeeds);
    m_nudgeSeeds.clear();
    if (everything || !m_parameters.nudgeOrthogonalSegments)
        job.stage = NudgeJob::Stage::Spread;
    if (everything) {
        for (auto &[id, c] : m_connectors) {
            job.touched.insert(id);
            c.offsets.clear();
            if (!m_parameters.nudgeOrthogonalSegments || c.request.kind != VRRouteKind::Orthogonal
                || c.asItLies)
                continue;
            const QList<QPointF> &p = c.raw;
            for (int k = 1; k + 2 < int(p.size()); ++k) {
                const bool horiz = std::abs(p[k].y() - p[k + 1].y()) < kEps;
                if (horiz != (std::abs(p[k].x() - p[k + 1].x()) < kEps))
                    job.addSeg(id, p, k);
            }
        }
    }
    // Re-routed connectors start from their new route.
    for (VRRouteId id : m_rerouted) {
        auto it = m_connectors.find(id);
        if (it == m_connectors.end())
            continue;
        job.touched.insert(id);
        it->second.offsets.clear();
    }
    job.rerouted.assign(m_rerouted.begin(), m_rerouted.end());
    m_rerouted.clear();
}

void VRConnectorRouter::abandonNudge()
{
    if (!m_nudgeJob)
        return;
    NudgeJob &job = *m_nudgeJob;
    m_nudgeSeeds.insert(m_nudgeSeeds.end(), job.seeds.begin(), job.seeds.end());
    m_rerouted.insert(job.rerouted.begin(), job.rerouted.end());
    m_spreadShapes.insert(job.spreadShapes.begin(), job.spreadShapes.end());
    m_renudgeAll = m_renudgeAll || job.everything;
    m_unreportedPaths.insert(m_unreportedPaths.end(), job.changed.begin(), job.changed.end());
    m_nudgeJob.reset();
}

QList<VRRouteId> VRConnectorRouter::continueNudge(const OutOfTime &outOfTime)
{
    NudgeJob &job = *m_nudgeJob;
    using Stage = NudgeJob::Stage;
    const OutOfTime out = [&outOfTime] { return outOfTime && outOfTime(); };
    if (job.stage == Stage::Reach) {
        if (!reachNudgeChannels(job, out))
            return {};
        job.stage = Stage::Spread;
    }
    if (job.stage == Stage::Spread) {
        if (!NudgeJob::Spread{*this, job.channels[0], true}.run(out)
            || !NudgeJob::Spread{*this, job.channels[1], false}.run(out))
            return {};
        job.stage = Stage::Offsets;
    }
    if (job.stage == Stage::Offsets) {
        if (out())
            return {};
        for (const NudgeJob::Channels &ch : job.channels) {
            for (const NudgeJob::Seg &s : ch.segs) {
                Connector &c = m_connectors.at(s.id);
                if (c.offsets.empty())
                    c.offsets.assign(size_t(c.raw.size() - 1), 0.0);
                c.offsets[size_t(s.index)] = s.offset;
            }
        }
        job.stage = Stage::Ends;
    }
    if (job.stage == Stage::Ends) {
        if (out())
            return {};
        job.spreadShapes = m_spreadShapes;
        spreadEnds(job.touched);
        job.paths.assign(job.touched.begin(), job.touched.end());
        job.stage = Stage::Paths;
    }
    while (job.nextPath < job.paths.size()) {
        if (out())
            return {};
        const VRRouteId id = job.paths[job.nextPath++];
        Connector &c = m_connectors.at(id);
        if (QList<QPointF> result = nudgedPath(c); result != c.path) {
            c.path = std::move(result);
            job.changed.push_back(id);
        }
    }
    QList<VRRouteId> changed(job.changed.begin(), job.changed.end());
    changed.append(QList<VRRouteId>(m_unreportedPaths.begin(), m_unreportedPaths.end()));
    m_unreportedPaths.clear();
    m_nudgeJob.reset();
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}

// Every channel that holds a changed place, whole: the segments near the changed places, then
// their neighbours, until no segment is added.
bool VRConnectorRouter::reachNudgeChannels(NudgeJob &job, const OutOfTime &out)
{
    const auto reach = [&](bool horiz, double at, double lo, double hi, double distance) {
        forEachNeighbour(horiz, at, lo, hi, distance, true, [&](const RoutedSegment &s) {
            if (job.seen.insert({s.id, s.index}).second)
                job.queue.push_back({horiz, s});
        });
    };
    // A changed place moves the channels it shares a line with, and bounds those near enough to
    // meet it once spread.
    while (job.nextSeed < job.seeds.size()) {
        if (out())
            return false;
        const NudgeSeed &seed = job.seeds[job.nextSeed++];
        reach(seed.horizontal, seed.at, seed.lo, seed.hi, neighbourReach());
    }
    while (job.nextFound < job.queue.size()) {
        if (out())
            return false;
        const NudgeJob::Found found = job.queue[job.nextFound++];
        reach(found.horizontal, found.segment.at, found.segment.lo, found.segment.hi,
              m_parameters.nudgeDistance);
        job.addSeg(found.segment.id, m_connectors.at(found.segment.id).raw, found.segment.index);
        job.touched.insert(found.segment.id);
    }
    return true;
}

// Channels: segments whose lines are closer than the spacing and whose spans overlap,
// transitively. Neighbouring lines are nudged together so their segments never meet.
void VRConnectorRouter::NudgeJob::Channels::group(double spacing)
{
    std::sort(segs.begin(), segs.end(), [](const Seg &a, const Seg &b) {
        return std::tie(a.coord, a.lo, a.id, a.index) < std::tie(b.coord, b.lo, b.id, b.index);
    });
    position = std::make_unique<SegmentPositions>(segs.size());
    for (size_t k = 0; k < segs.size(); ++k)
        position->add(segs[k].id, segs[k].index, k);
    parent.resize(segs.size());
    for (size_t k = 0; k < segs.size(); ++k)
        parent[k] = k;
    for (size_t k = 0; k < segs.size(); ++k)
        for (size_t m = k + 1; m < segs.size() && segs[m].coord - segs[k].coord < spacing - kEps;
             ++m)
            if (segs[k].overlaps(segs[m]))
                parent[root(m)] = root(k);
    // The members of each channel, in their order in segs: the channel of root r is
    // byChannel[channelStart[r]] up to byChannel[channelStart[r + 1]].
    channelStart.assign(segs.size() + 1, 0);
    byChannel.resize(segs.size());
    for (size_t k = 0; k < segs.size(); ++k)
        ++channelStart[root(k) + 1];
    for (size_t r = 0; r < segs.size(); ++r)
        channelStart[r + 1] += channelStart[r];
    std::vector<size_t> next(channelStart.begin(), channelStart.end() - 1);
    for (size_t k = 0; k < segs.size(); ++k)
        byChannel[next[root(k)]++] = k;
    grouped = true;
}

// A connector's raw route with its segments moved by their offsets.
QList<QPointF> VRConnectorRouter::nudgedPath(const Connector &c) const
{
    QList<QPointF> p = c.raw;
    bool moved = false;
    for (size_t k = 0; k < c.offsets.size(); ++k) {
        const double offset = c.offsets[k];
        if (offset == 0)
            continue;
        moved = true;
        QPointF &a = p[qsizetype(k)], &b = p[qsizetype(k) + 1];
        const bool horizontal =
            std::abs(c.raw[qsizetype(k)].y() - c.raw[qsizetype(k) + 1].y()) < kEps;
        (horizontal ? a.ry() : a.rx()) += offset;
        (horizontal ? b.ry() : b.rx()) += offset;
    }
    // An end spread across its side also starts as far out from the middle as it was
    // moved across, so the ends of one shape lie apart and their segments inside it never
    // cross; it stays inside the shape, a hair in from the side it leaves by.
    if (!c.offsets.empty()) {
        const auto inset = [this](QPointF &end, const QPointF &next, double by, VRRouteId shape) {
            const QPointF d = next - end;
            const double length = std::abs(d.x()) + std::abs(d.y());
            if (by == 0 || length <= 1)
                return;
            double move = std::min(std::abs(by), length - 1);
            if (const auto obstacle = m_obstacles.find(shape); obstacle != m_obstacles.end()) {
                const QRectF &r = obstacle->second.rect;
                const double toSide = std::abs(d.x()) > std::abs(d.y())
                                          ? (d.x() > 0 ? r.right() - end.x() : end.x() - r.left())
                                          : (d.y() > 0 ? r.bottom() - end.y() : end.y() - r.top());
                move = std::min(move, toSide - 1);
            }
            if (move > 0)
                end += d * (move / length);
        };
        inset(p.first(), p[1], c.offsets.front(), c.request.start.shape);
        if (p.size() > 2)
            inset(p.last(), p[p.size() - 2], c.offsets.back(), c.request.end.shape);
    }
    // Segments of neighbouring lines nudged onto one line leave empty steps behind.
    return moved ? simplified(p) : c.raw;
}

void VRConnectorRouter::spreadEnds(std::unordered_set<VRRouteId> &touched)
{
    // The shapes of the connectors whose routes may have moved, and of those that came or went.
    for (VRRouteId id : touched) {
        const Connector &c = m_connectors.at(id);
        for (const VRRouteId shape : {c.request.start.shape, c.request.end.shape})
            if (shape >= 0)
                m_spreadShapes.insert(shape);
    }
    struct End {
        VRRouteId id;
        int leg;      // the index of its segment inside the shape
        int turn;     // where the route goes past that segment: -1 lower, +1 higher, 0 nowhere
        double reach; // how far from the end it turns
        double room;  // how far across the segment may move before it passes its next turn
        // How far across it may move either way and stay inside the shape (a hair in from its
        // outline): a spot of a turned element may lie near a side the end does not leave by.
        double inLow, inHigh;
    };
    const double spacing = 2 * m_parameters.nudgeDistance;
    std::vector<VRRouteId> shapes(m_spreadShapes.begin(), m_spreadShapes.end());
    m_spreadShapes.clear();
    std::sort(shapes.begin(), shapes.end());
    for (const VRRouteId shape : shapes) {
        const auto obstacle = m_obstacles.find(shape);
        const auto ids = m_endsAtShape.find(shape);
        if (obstacle == m_obstacles.end() || ids == m_endsAtShape.end())
            continue;
        const QRectF &rect = obstacle->second.rect;
        // By side: 0 right, 1 left, 2 bottom, 3 top (the way the end leaves).
        std::array<std::vector<End>, 4> sides;
        std::vector<VRRouteId> members = ids->second;
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        for (const VRRouteId id : members) {
            Connector &c = m_connectors.at(id);
            const QList<QPointF> &raw = c.raw;
            if (c.request.kind != VRRouteKind::Orthogonal || !c.routed || raw.size() < 2
                || c.asItLies)
                continue;
            for (int which = 0; which < 2; ++which) {
                const VRRouteEnd &end = which == 0 ? c.request.start : c.request.end;
                if (end.shape != shape || end.side != VRRouteSide::Any
                    || !strictlyInside(rect, end.point.x(), end.point.y()))
                    continue;
                const int n = int(raw.size());
                const int leg = which == 0 ? 0 : n - 2;
                const QPointF spot = raw[which == 0 ? 0 : n - 1];
                const QPointF far = raw[which == 0 ? 1 : n - 2];
                if (spot != end.point)
                    continue;
                const bool horizontal = std::abs(spot.y() - far.y()) < kEps;
                const double out = horizontal ? far.x() - spot.x() : far.y() - spot.y();
                if (std::abs(out) < kEps)
                    continue;
                const int side = (horizontal ? 0 : 2) + (out > 0 ? 0 : 1);
                if (c.offsets.empty())
                    c.offsets.assign(size_t(n - 1), 0.0);
                c.offsets[size_t(leg)] = 0;
                touched.insert(id);
                const double across = horizontal ? spot.y() : spot.x();
                const double inLow = (horizontal ? rect.top() : rect.left()) + 1 - across;
                const double inHigh = (horizontal ? rect.bottom() : rect.right()) - 1 - across;
                End e{id, leg, 0, std::abs(out), 0, std::min(inLow, 0.0), std::max(inHigh, 0.0)};
                if (n > 2) {
                    const int next = which == 0 ? 1 : n - 3;
                    const QPointF beyond = raw[which == 0 ? 2 : n - 3];
                    const double turn = horizontal ? beyond.y() - far.y() : beyond.x() - far.x();
                    e.turn = turn < 0 ? -1 : 1;
                    // Nudging moves the next segment along this one, and the one after it
                    // across (an end's segment of another shape is left out: that shape may
                    // not be spread yet).
                    const bool nextInner = n > 3;
                    const int after = which == 0 ? next + 1 : next - 1;
                    e.reach = std::abs(out + (nextInner ? c.offsets[size_t(next)] : 0.0));
                    e.room = std::abs(turn);
                    if (after > 0 && after < n - 2)
                        e.room = std::abs(turn + c.offsets[size_t(after)]);
                }
                sides[size_t(side)].push_back(e);
            }
        }
        for (int side = 0; side < 4; ++side) {
            std::vector<End> &ends = sides[size_t(side)];
            if (ends.size() < 2)
                continue;
            // Lower first: those turning lower, the soonest first; the straight ones; those
            // turning higher, the soonest last.
            std::sort(ends.begin(), ends.end(), [](const End &a, const End &b) {
                if (a.turn != b.turn)
                    return a.turn < b.turn;
                if (std::abs(a.reach - b.reach) > kEps)
                    return a.turn < 0 ? a.reach < b.reach : a.reach > b.reach;
                return a.id != b.id ? a.id < b.id : a.leg < b.leg;
            });
            const auto lows =
                std::count_if(ends.begin(), ends.end(), [](const End &e) { return e.turn < 0; });
            const auto straights =
                std::count_if(ends.begin(), ends.end(), [](const End &e) { return e.turn == 0; });
            std::vector<double> rank(ends.size());
            for (size_t k = 0; k < ends.size(); ++k) {
                if (straights == 0)
                    rank[k] = double(k) - double(ends.size() - 1) / 2;
                else if (ends[k].turn < 0)
                    rank[k] = double(qsizetype(k) - lows);
                else if (ends[k].turn == 0)
                    rank[k] = 0;
                else
                    rank[k] = double(qsizetype(k) - lows - straights + 1);
            }
            double widest = 0;
            for (double r : rank)
                widest = std::max(widest, std::abs(r));
            const double half = (side < 2 ? rect.height() : rect.width()) / 2;
            const double limit = half * 0.8;
            // Where each end may lie: within the side, never past the place where its route
            // turns next, and a straight route in the middle. The straight ones share one place.
            struct Place {
                double rank, low, high;
            };
            std::vector<Place> places;
            std::vector<size_t> placeOf(ends.size());
            for (size_t k = 0; k < ends.size(); ++k) {
                const End &e = ends[k];
                if (e.turn == 0 && k > 0 && ends[k - 1].turn == 0) {
                    placeOf[k] = places.size() - 1;
                    continue;
                }
                Place place{rank[k], std::max(-limit, e.inLow), std::min(limit, e.inHigh)};
                const double room = std::min(limit, std::max(0.0, e.room - 1));
                if (e.turn == 0)
                    place.low = place.high = 0;
                else if (e.turn < 0)
                    place.low = std::max(place.low, -room);
                else
                    place.high = std::min(place.high, room);
                placeOf[k] = places.size();
                places.push_back(place);
            }
            // The ends keep their order at least a gap apart, each as near its rank's place as
            // its room allows: one that cannot move far pushes its neighbours aside rather than
            // lying on one of them. Where they do not fit, the gap closes up.
            const size_t count = places.size();
            std::vector<double> at(count, 0.0), lowest(count), highest(count);
            bool fits = false;
            for (double gap = std::min(spacing, limit / std::max(widest, 1.0)); gap >= 1;
                 gap *= 0.5) {
                for (size_t k = 0; k < count; ++k)
                    lowest[k] = std::max(places[k].low, k ? lowest[k - 1] + gap : -limit);
                for (size_t k = count; k-- > 0;)
                    highest[k] =
                        std::min(places[k].high, k + 1 < count ? highest[k + 1] - gap : limit);
                fits = true;
                for (size_t k = 0; k < count && fits; ++k)
                    fits = lowest[k] <= highest[k] + kEps;
                if (!fits)
                    continue;
                for (size_t k = 0; k < count; ++k)
                    at[k] = std::clamp(places[k].rank * gap, lowest[k], highest[k]);
                break;
            }
            if (!fits) {
                const double gap = std::min(spacing, limit / std::max(widest, 1.0));
                for (size_t k = 0; k < count; ++k)
                    at[k] = std::clamp(places[k].rank * gap, places[k].low, places[k].high);
            }
            for (size_t k = 0; k < ends.size(); ++k)
                m_connectors.at(ends[k].id).offsets[size_t(ends[k].leg)] = at[placeOf[k]];
        }
    }
}
