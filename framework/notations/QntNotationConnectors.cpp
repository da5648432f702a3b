// QntNotation: connector bodies and their arrowheads.
#include "framework/notations/QntNotation.h"

#include "framework/notations/FMDatabase.h"

// ---------------------------------------------------------------- connectors

QList<QntConnectorRecord> QntNotation::connectorsList(int kind) const
{
    QList<QntConnectorRecord> result;
    std::optional<FMResultSet> rs;
    // Kind 0 returns every connector, with higher kinds first, then by OrderNumber, with ID
    // breaking ties. Any other kind returns only the connectors of that kind, in the same
    // OrderNumber and ID order.
    if (kind == 0)
        rs = query(QStringLiteral(
            "SELECT ID, Title, Thickness FROM Connectors ORDER BY Kind DESC, OrderNumber, ID"));
    else
        rs = query(QStringLiteral("SELECT ID, Title, Thickness FROM Connectors WHERE "
                                  "Kind = ? ORDER BY OrderNumber, ID"),
                   {kind});
    // rs is empty when the query cannot run, so a failed query gives an empty list and no error.
    while (rs && rs->next())
        result.append({rs->stringForColumnIndex(0), rs->stringForColumnIndex(1),
                       rs->doubleForColumnIndex(2)});
    return result;
}

QList<QntArrowheadRecord> QntNotation::arrowheadsList(const QString &connectorId) const
{
    QList<QntArrowheadRecord> result;
    auto rs = query(QStringLiteral("SELECT ElementID, Present, Placement FROM Arrowheads "
                                   "WHERE ConnectorID = ? ORDER BY OrderNumber, ElementID"),
                    {connectorId});
    while (rs && rs->next())
        result.append({rs->stringForColumnIndex(0), rs->intForColumnIndex(1) != 0,
                       rs->stringForColumnIndex(2)});
    return result;
}

QString QntNotation::defaultArrowIdAsStart(bool asStart, const QString &forConnectorWithId) const
{
    // asStart chooses which flag column is tested. Among the flagged rows, the one with the lowest
    // OrderNumber wins. An empty QString means that no row is flagged, the connector is unknown,
    // or the query failed.
    auto rs =
        query(asStart ? QStringLiteral("SELECT ElementID FROM Arrowheads WHERE ConnectorID = ? AND "
                                       "IsDefaultStart <> 0 ORDER BY OrderNumber LIMIT 1")
                      : QStringLiteral("SELECT ElementID FROM Arrowheads WHERE ConnectorID = ? AND "
                                       "IsDefaultEnd <> 0 ORDER BY OrderNumber LIMIT 1"),
              {forConnectorWithId});
    return rs && rs->next() ? rs->stringForColumnIndex(0) : QString();
}

QString QntNotation::defaultConnectorId() const
{
    // Only kind-2 connectors are candidates. One with IsDefault set sorts first because of the
    // DESC order; if none is set, the lowest OrderNumber is taken.
    auto rs = query(QStringLiteral(
        "SELECT ID FROM Connectors WHERE Kind = 2 ORDER BY IsDefault DESC, OrderNumber LIMIT 1"));
    return rs && rs->next() ? rs->stringForColumnIndex(0) : QString();
}

int QntNotation::lengthKindForArrowId(const QString &arrowId) const
{
    auto rs = query(QStringLiteral("SELECT LengthKind FROM Arrowheads WHERE ElementID = ? LIMIT 1"),
                    {arrowId});
    // An unknown arrow id or a failed query falls back to length kind 1.
    return rs && rs->next() ? int(rs->intForColumnIndex(0)) : 1;
}

bool QntNotation::existConnectorWithId(const QString &connectorId) const
{
    auto rs = query(QStringLiteral("SELECT 1 FROM Connectors WHERE ID = ?"), {connectorId});
    return rs && rs->next();
}

double QntNotation::connectorThickness(const QString &connectorId) const
{
    auto rs = query(QStringLiteral("SELECT Thickness FROM Connectors WHERE ID = ?"), {connectorId});
    // An unknown connector gives a thickness of 0.0, which looks the same as a stored zero.
    return rs && rs->next() ? rs->doubleForColumnIndex(0) : 0.0;
}
