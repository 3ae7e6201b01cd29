#pragma once

#include <QByteArrayList>

// Small maps whose searches the tests work out by hand.
inline const QByteArrayList goalBesideStart = {"XXXXX", "X...X", "X.SCX", "X...X", "XXXXX"};
inline const QByteArrayList startWalledIn = {"XXXXX", "XXXXX", "XXSXX", "XXXXX", "XXXXX"};
inline const QByteArrayList roomWithoutGoal = {"XXXXX", "X...X", "X.S.X", "X...X", "XXXXX"};
inline const QByteArrayList deadEndLane = {"XXXXX", "XS.XX", "XXXXX", "XXXXX", "XXXXX"};
inline const QByteArrayList startOnWall = {"X..", "C..", "..."};
