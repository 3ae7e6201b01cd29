#pragma once

#include <QByteArrayList>
#include <QString>

#include <random>

// A random square map of 2 to `largest` cells a side: walls (up to the share `mostWalls`), free cells of
// every kind, up to `mostGoals` goals, mostly one start.
inline QByteArrayList RandomMap(std::mt19937& random, int largest = 9, double mostWalls = 0.6,
                                int mostGoals = 3)
{
    const int side = std::uniform_int_distribution<int>(2, largest)(random);
    const double walls = std::uniform_real_distribution<double>(0.0, mostWalls)(random);
    const int goals = std::uniform_int_distribution<int>(0, mostGoals)(random);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> cell(0, side - 1);
    QByteArrayList rows;
    for (int row = 0; row < side; ++row) {
        QByteArray line(side, '.');
        for (char& c : line) {
            const double u = unit(random);
            c = u < walls ? 'X' : u < walls + 0.05 ? ':' : u < walls + 0.08 ? 'x' : '.';
        }
        rows.append(line);
    }
    for (int i = 0; i < goals; ++i)
        rows[cell(random)][cell(random)] = 'C';
    if (unit(random) < 0.9)
        rows[cell(random)][cell(random)] = 'S';
    return rows;
}

inline QString Describe(const QByteArrayList& rows)
{
    return QString::fromLatin1(rows.join('\n'));
}
